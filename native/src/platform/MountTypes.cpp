#include "platform/MountTypes.h"

#include <charconv>
#include <fcntl.h>
#include <poll.h>

namespace quillmoor::native {
namespace {

template <typename Number>
bool parseNumber(std::string_view text, Number &out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The next space-separated field of `rest`, taken off its front; mountinfo escapes spaces inside a field.
std::string_view nextField(std::string_view &rest) {
    const size_t space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return field;
}

bool parseLine(std::string_view line, MountInfoEntry &entry) {
    uint64_t id = 0;
    if (!parseNumber(nextField(line), id)) return false;
    nextField(line);  // parent
    const std::string_view device = nextField(line);
    const size_t colon = device.find(':');
    if (colon == std::string_view::npos ||
        !parseNumber(device.substr(0, colon), entry.major) || !parseNumber(device.substr(colon + 1), entry.minor)) {
        return false;
    }
    for (int field = 0; field < 3; ++field) nextField(line);  // root, mount point, options
    // Tags ("shared:1", "master:2", …) up to the lone "-".
    while (!line.empty() && nextField(line) != "-") {
    }
    entry.fsType = std::string(nextField(line));
    return !entry.fsType.empty();
}

uint64_t deviceKey(uint32_t major, uint32_t minor) { return static_cast<uint64_t>(major) << 32 | minor; }

}  // namespace

std::vector<MountInfoEntry> parseMountInfo(std::string_view text) {
    std::vector<MountInfoEntry> entries;
    for (size_t eol = text.find('\n'); eol != std::string_view::npos; eol = text.find('\n')) {
        MountInfoEntry entry;
        if (parseLine(text.substr(0, eol), entry)) entries.push_back(std::move(entry));
        text.remove_prefix(eol + 1);
    }
    return entries;
}

MountTypes::MountTypes(std::string procRoot) : procRoot_(std::move(procRoot)) {}

MountTypes &MountTypes::shared() {
    static MountTypes *const types = new MountTypes;
    return *types;
}

bool MountTypes::changedSinceRead() const {
    pollfd marked{table_.get(), POLLPRI, 0};
    return ::poll(&marked, 1, 0) > 0 && (marked.revents & (POLLPRI | POLLERR)) != 0;
}

std::string MountTypes::typeOf(uint32_t major, uint32_t minor) {
    std::lock_guard lock(mutex_);
    // Read again only once the kernel marked the table changed: a device no mount of ours holds is missed
    // every time, and must not cost a read every time. A device whose file system went away is then no
    // longer listed before another can be given its number.
    if (!table_.valid() || changedSinceRead()) {
        if (!table_.valid()) {
            table_ = UniqueFd(::open((procRoot_ + "/self/mountinfo").c_str(), O_RDONLY | O_CLOEXEC));
        }
        typeByDevice_.clear();
        std::string text;
        if (table_.valid() && ProcFs::rereadFile(table_.get(), text, kMaxTableBytes) == 0) {
            for (MountInfoEntry &entry : parseMountInfo(text)) {
                typeByDevice_.emplace(deviceKey(entry.major, entry.minor), std::move(entry.fsType));
            }
        }
    }
    const auto it = typeByDevice_.find(deviceKey(major, minor));
    return it != typeByDevice_.end() ? it->second : std::string();
}

}  // namespace quillmoor::native
