// Finds rows by pid, which is all a poll's mutations name. Where several identities share a pid (an ended row
// beside the process that reused it) the choice is made by identity, never by hash order.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Tree/TreeTypes.h"

namespace quillmoor::core {

class PidIndex {
public:
    explicit PidIndex(const ProcessMap &rows);

    void add(const ProcessIdentity &identity);
    void remove(const ProcessIdentity &identity);

    // The newest holder of the pid (largest start time) that `accept` takes, if any.
    std::optional<ProcessIdentity> newest(
        int32_t pid, const std::function<bool(const ProcessIdentity &)> &accept = nullptr) const;

    // The identity itself when it is indexed, else the newest holder of its pid.
    std::optional<ProcessIdentity> resolve(const ProcessIdentity &identity) const;

    // One-off lookup without building an index.
    static std::optional<ProcessIdentity> newestIn(const ProcessMap &rows, int32_t pid);

private:
    // Sorted by pid, then start time: one allocation for a whole poll, and a pid's holders sit together.
    std::vector<ProcessIdentity> sorted_;
};

}  // namespace quillmoor::core
