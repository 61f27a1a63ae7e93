// What the toolbar shows besides its controls, worked out from the process store alone.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmoor::core {
class ProcessStore;
}

namespace quillmoor::appkit {

// At most one chip: the browsed snapshot compared with the live tree wins over paused polling, which wins
// over the frozen count.
struct ToolbarStatusChip {
    enum class Kind { none, snapshot, pollingPaused, frozen };
    Kind kind = Kind::none;
    QString snapshotName;
    int64_t spawnedCount = 0;
    int64_t endedCount = 0;
    int64_t pendingCount = 0;

    bool operator==(const ToolbarStatusChip &) const = default;
};

// `pollingPaused`: polling was asked for and rests (the pause preference, the window out of sight).
ToolbarStatusChip toolbarStatusChip(const core::ProcessStore &store, bool pollingPaused = false);

// The focused subtree's root name, when a subtree is focused and its root has a name.
std::optional<QString> subtreeFocusChipName(const core::ProcessStore &store);

struct PollingChoice {
    int64_t milliseconds;
    const char *textKey;
};
// The intervals the toolbar offers, shortest first.
const std::vector<PollingChoice> &pollingChoices();

}  // namespace quillmoor::appkit
