#include "enumeration/PidListing.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <string>
#include <unistd.h>

namespace quillmoor::native {

namespace {

struct ListedPid {
    int32_t pid;
    long nextPosition;
};

// True when every entry's following position names a pid above it and at most the next listed one:
// what seeking to `pid + offset` relies on. Only the last entry's position (the end) is not checked.
bool positionsFollowPids(const std::vector<ListedPid> &listed, int64_t offset) noexcept {
    for (size_t i = 0; i + 1 < listed.size(); ++i) {
        const int64_t named = static_cast<int64_t>(listed[i].nextPosition) - offset;
        if (named <= listed[i].pid || named > listed[i + 1].pid) {
            return false;
        }
    }
    return true;
}

}  // namespace

PidListing::PidListing(const ProcFs &fs) : fs_(fs) {
    // loadavg counts the pids of the reader's namespace; /proc/self names the reader in the root's.
    std::string self;
    countsOurPids_ = fs_.readLink("self", self) == 0 && self == std::to_string(::getpid());
}

PidListing::Kind PidListing::plan(std::optional<int32_t> before, std::optional<int32_t> now, bool positionsKnown,
                                  uint64_t pollsSinceFull) noexcept {
    if (!before || !now || pollsSinceFull + 1 >= kFullListingPolls) {
        return Kind::full;
    }
    if (*now == *before) {
        return Kind::unchanged;
    }
    return *now > *before && positionsKnown ? Kind::above : Kind::full;
}

std::optional<int32_t> PidListing::parseLastPid(std::string_view loadavg) noexcept {
    while (!loadavg.empty() && (loadavg.back() == '\n' || loadavg.back() == ' ')) {
        loadavg.remove_suffix(1);
    }
    const size_t space = loadavg.rfind(' ');
    if (space == std::string_view::npos || loadavg.find('/') == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view field = loadavg.substr(space + 1);
    int32_t pid = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), pid);
    if (ec != std::errc() || end != field.data() + field.size() || pid < 0) {
        return std::nullopt;
    }
    return pid;
}

std::optional<int32_t> PidListing::readLastPid() const {
    std::string text;
    return fs_.readFile("loadavg", text, 256) == 0 ? parseLastPid(text) : std::nullopt;
}

int PidListing::list(const std::vector<int32_t> &previous, std::vector<int32_t> &out) {
    // Read before listing: a process created in between then has a pid above it and is listed now
    // or by the next poll.
    const std::optional<int32_t> now = countsOurPids_ ? readLastPid() : std::nullopt;
    Kind kind = plan(lastPid_, now, positionOffset_.has_value(), pollsSinceFull_);
    if (kind == Kind::above) {
        scratch_.clear();
        if (listAbove(*lastPid_, scratch_) == 0) {
            out.clear();
            std::set_union(previous.begin(), previous.end(), scratch_.begin(), scratch_.end(), std::back_inserter(out));
        } else {
            kind = Kind::full;
        }
    } else if (kind == Kind::unchanged) {
        out = previous;
    }
    if (kind == Kind::full) {
        if (const int err = listFull(out); err != 0) {
            return err;
        }
        pollsSinceFull_ = 0;
    } else {
        ++pollsSinceFull_;
    }
    lastPid_ = now;
    lastKind_ = kind;
    return 0;
}

int PidListing::listFull(std::vector<int32_t> &out) {
    std::vector<ListedPid> listed;
    listed.reserve(out.capacity() > 0 ? out.capacity() : 1024);
    if (const int err = fs_.forEachPidFrom(0, [&](int32_t pid, long next) { listed.push_back({pid, next}); });
        err != 0) {
        return err;
    }
    positionOffset_.reset();
    if (listed.size() >= 2 && countsOurPids_) {
        const int64_t offset = static_cast<int64_t>(listed[0].nextPosition) - listed[1].pid;
        if (offset > 0 && positionsFollowPids(listed, offset)) {
            positionOffset_ = offset;
        }
    }
    out.clear();
    for (const ListedPid &entry : listed) {
        out.push_back(entry.pid);
    }
    // /proc lists in ascending pid order; other roots (fake trees) are put in the same order.
    if (!std::is_sorted(out.begin(), out.end())) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return 0;
}

int PidListing::listAbove(int32_t after, std::vector<int32_t> &out) const {
    std::vector<ListedPid> listed;
    const long start = static_cast<long>(static_cast<int64_t>(after) + 1 + *positionOffset_);
    if (const int err = fs_.forEachPidFrom(start, [&](int32_t pid, long next) { listed.push_back({pid, next}); });
        err != 0) {
        return err;
    }
    // Anything at or below `after`, or positions that no longer follow the pids, and the part cannot
    // be trusted: the caller lists everything instead.
    if ((!listed.empty() && listed.front().pid <= after) || !positionsFollowPids(listed, *positionOffset_)) {
        return EPROTO;
    }
    for (const ListedPid &entry : listed) {
        out.push_back(entry.pid);
    }
    return 0;
}

}  // namespace quillmoor::native
