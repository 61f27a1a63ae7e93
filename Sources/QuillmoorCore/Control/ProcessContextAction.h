// The sixteen actions a user can take on one process, in menu order; the raw values index tables.
#pragma once

#include <array>
#include <cstdint>

namespace quillmoor::core {

// The values run from 0 to 15 without a gap, so they can index a table of sixteen entries
// directly. Renumbering or inserting an action means changing such tables, the list below and the
// switch in ProcessActionAvailability::state together.
enum class ProcessContextAction : uint8_t {
    togglePin = 0,
    focusSubtree = 1,
    expandSubtree = 2,
    copyPID = 3,
    copyName = 4,
    copyExecutablePath = 5,
    copySigningIdentity = 6,
    copySnapshotReference = 7,
    revealExecutable = 8,
    goToWindow = 9,
    sample = 10,
    collapseSubtree = 11,
    quit = 12,
    forceQuit = 13,
    suspend = 14,
    resume = 15,
};

// Entry i holds the action with raw value i: index 9 is goToWindow. A seventeenth entry would not
// compile, but a missing one would be filled with value 0 without an error and so repeat
// togglePin.
inline constexpr std::array<ProcessContextAction, 16> kAllProcessContextActions = {
    ProcessContextAction::togglePin,          ProcessContextAction::focusSubtree,
    ProcessContextAction::expandSubtree,      ProcessContextAction::copyPID,
    ProcessContextAction::copyName,           ProcessContextAction::copyExecutablePath,
    ProcessContextAction::copySigningIdentity, ProcessContextAction::copySnapshotReference,
    ProcessContextAction::revealExecutable,   ProcessContextAction::goToWindow,
    ProcessContextAction::sample,             ProcessContextAction::collapseSubtree,
    ProcessContextAction::quit,               ProcessContextAction::forceQuit,
    ProcessContextAction::suspend,            ProcessContextAction::resume,
};

}  // namespace quillmoor::core
