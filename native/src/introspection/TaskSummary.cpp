#include "introspection/TaskSummary.h"

#include <charconv>

#include "enumeration/BinaryTranslation.h"
#include "platform/SystemFacts.h"
#include "security/ElfHeader.h"

namespace quillmoor::native {
namespace {

int64_t statusNumber(std::string_view status, std::string_view key) noexcept {
    std::string_view text = statusField(status, key);
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::string_view statusField(std::string_view status, std::string_view key) noexcept {
    size_t pos = 0;
    while (pos < status.size()) {
        size_t end = status.find('\n', pos);
        if (end == std::string_view::npos) {
            end = status.size();
        }
        std::string_view line = status.substr(pos, end - pos);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            std::string_view value = line.substr(key.size() + 1);
            const size_t first = value.find_first_not_of(" \t");
            return first == std::string_view::npos ? std::string_view() : value.substr(first);
        }
        pos = end + 1;
    }
    return {};
}

bool runsTranslated(const ProcFs &procFs, int32_t pid) {
    std::string header;
    if (procFs.readFile(std::to_string(pid) + "/exe", header, 64) != 0) {
        return false;
    }
    const auto machine = elfMachineOf(header);
    return machine && isForeignMachine(*machine, hostElfMachine());
}

TaskSummaryResult queryTaskSummary(const ProcFs &procFs, int32_t pid) {
    TaskSummaryResult result;
    std::string status;
    if (int err = procFs.readFile(std::to_string(pid) + "/status", status, 64 * 1024); err != 0) {
        result.state = mapProcErrno(err, pid);
        return result;
    }
    result.summary.threads = static_cast<int32_t>(statusNumber(status, "Threads"));
    result.summary.contextSwitches =
        statusNumber(status, "voluntary_ctxt_switches") + statusNumber(status, "nonvoluntary_ctxt_switches");
    result.summary.translated = runsTranslated(procFs, pid);
    return result;
}

std::string taskSummaryText(const TaskSummary &summary) {
    if (summary.threads <= 0 && summary.contextSwitches <= 0) {
        return "\xE2\x80\x94";
    }
    const int64_t threads = summary.threads < 0 ? 0 : summary.threads;
    const int64_t switches = summary.contextSwitches < 0 ? 0 : summary.contextSwitches;
    return "~" + std::to_string(threads) + " threads \xC2\xB7 ~" + std::to_string(switches) + " context switches";
}

}  // namespace quillmoor::native
