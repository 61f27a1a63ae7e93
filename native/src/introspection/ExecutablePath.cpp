/*
 * Turns the exe link of a process folder into text fit to show: both lookups end in
 * executablePathFromLink, which strips the kernel's mark and repairs the bytes.
 */
#include "introspection/ExecutablePath.h"

#include <string_view>

#include "text/Utf8.h"

namespace quillmoor::native {

std::string executablePathFromLink(std::string_view link) {
    constexpr std::string_view kDeleted = " (deleted)";
    // The link must be longer than the mark, so a text of just " (deleted)" is kept and never
    // becomes empty.
    if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted) {
        link.remove_suffix(kDeleted.size());
    }
    return repairUtf8(link);
}

std::string executablePath(const ProcFs &procFs, int32_t pid) {
    return pid < 1 ? std::string() : executablePathIn(procFs, std::to_string(pid));
}

std::string executablePathIn(const ProcFs &procFs, const std::string &folder) {
    std::string target;
    if (procFs.readLink(folder + "/exe", target) != 0) {
        return {};
    }
    return executablePathFromLink(target);
}

}  // namespace quillmoor::native
