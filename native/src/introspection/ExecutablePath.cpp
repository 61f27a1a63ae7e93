#include "introspection/ExecutablePath.h"

#include <string_view>

#include "introspection/Utf8Text.h"

namespace quillmoor::native {

std::string executablePath(const ProcFs &procFs, int32_t pid) {
    std::string target;
    if (pid < 1 || procFs.readLink(std::to_string(pid) + "/exe", target) != 0) {
        return {};
    }
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && std::string_view(target).substr(target.size() - kDeleted.size()) == kDeleted) {
        target.resize(target.size() - kDeleted.size());
    }
    return repairUtf8(target);
}

}  // namespace quillmoor::native
