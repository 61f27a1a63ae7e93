// What the sidebar lists, worked out from the process store and the preferences: pinned processes, saved
// snapshots and saved filters, each section with its rows or its note.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "Model/ProcessIdentity.h"

namespace quillmoor::core {
struct AppPreferences;
class ProcessStore;
}  // namespace quillmoor::core

namespace quillmoor::appkit {

struct SidebarRow {
    enum class Kind {
        note,           // a plain text: empty section, or a pinned process not in the current rows
        pinnedProcess,  // title: name, detail: pid
        returnToLive,
        savedSnapshot,  // title: name, detail: process count; index into the saved snapshots
        liveQuery,      // title: label, detail: the search text
        savedFilter,    // title: name; index into the saved filters
    };
    Kind kind = Kind::note;
    QString title;
    QString detail;
    bool highlighted = false;
    std::optional<core::ProcessIdentity> identity;
    int index = -1;

    bool operator==(const SidebarRow &) const = default;
};

struct SidebarSection {
    enum class Kind { pinned, snapshots, filters };
    Kind kind = Kind::pinned;
    QString title;
    QString symbol;
    std::vector<SidebarRow> rows;

    bool operator==(const SidebarSection &) const = default;
};

// The three sections, always in this order.
std::vector<SidebarSection> sidebarContent(const core::ProcessStore &store, const core::AppPreferences &preferences);

// Pinned identities by name (localised, case-insensitive); equal names by pid, then start time. An identity
// without a current row sorts with the empty name.
std::vector<core::ProcessIdentity> sortedPinnedIdentities(const core::ProcessStore &store);

}  // namespace quillmoor::appkit
