// The pids one poll reads, in ascending order: those the previous poll read and any new ones. Listing
// /proc costs about as much per process as reading a kept stat file, so it is skipped or made in part
// when that is safe. /proc/loadavg names the last pid the kernel handed out: while it stays put, no
// process was created. When it has moved up, the new pids lie above its previous value, and procfs
// places each pid's entry at a directory position that is the pid plus a constant, so the listing can
// start there; the constant is learned from, and checked against, every full listing.
// A full listing is made on the first poll, when the counter went down (it wrapped or was set), when
// loadavg or the positions cannot be trusted (a /proc of another pid namespace, a fake tree), and every
// kFullListingPolls polls, which bounds what a miss could cost.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ProcFs.h"

namespace quillmoor::native {

class PidListing {
public:
    enum class Kind { full, above, unchanged };
    static constexpr uint64_t kFullListingPolls = 32;

    // `fs` must outlive this.
    explicit PidListing(const ProcFs &fs);

    // `previous`: the ascending pids the previous poll read. Fills `out` with this poll's pids,
    // ascending and without repeats. Returns 0 or the errno of a listing that failed.
    int list(const std::vector<int32_t> &previous, std::vector<int32_t> &out);
    // How the last call found its pids (for tests and benchmarks).
    Kind lastKind() const noexcept { return lastKind_; }

    // What a poll must do, given the last pid handed out at the previous listing and now (nullopt:
    // unknown), whether directory positions are known, and the polls since the last full listing.
    static Kind plan(std::optional<int32_t> before, std::optional<int32_t> now, bool positionsKnown,
                     uint64_t pollsSinceFull) noexcept;
    // The last pid handed out, from the text of /proc/loadavg ("0.10 0.20 0.30 1/234 5678").
    static std::optional<int32_t> parseLastPid(std::string_view loadavg) noexcept;

private:
    std::optional<int32_t> readLastPid() const;
    int listFull(std::vector<int32_t> &out);
    int listAbove(int32_t after, std::vector<int32_t> &out) const;

    const ProcFs &fs_;
    bool countsOurPids_ = false;               // the root is /proc of our own pid namespace
    std::optional<int32_t> lastPid_;           // at the previous listing
    std::optional<int64_t> positionOffset_;    // directory position of pid p = p + this
    uint64_t pollsSinceFull_ = 0;
    Kind lastKind_ = Kind::full;
    std::vector<int32_t> scratch_;
};

}  // namespace quillmoor::native
