// Which empty state a tab shows for a result it cannot show as data. A failure reads as a failure with
// its message, never as "no process".
#pragma once

#include <QString>

#include <optional>

#include "Control/HelperReachability.h"
#include "Inspection/CapabilityState.h"

namespace quillmoor::appkit {

struct InspectorEmptyState {
    enum class Action { none, install, reinstall };

    QString symbol;
    QString title;  // already localised
    std::optional<QString> body;
    Action action = Action::none;
    QString actionTitle;
    bool actionEnabled = true;

    bool operator==(const InspectorEmptyState &) const = default;

    // The helper's install task as the pane last saw it.
    struct HelperTask {
        core::HelperReachability reachability;
        bool canInstall = false;  // false for a read-only helper (snapshot windows)
        bool running = false;
        std::optional<QString> lastError;
    };

    static InspectorEmptyState helperRequired(const HelperTask &helper);
    // A tab with no data to show. A process that ended says so, never "no process".
    static InspectorEmptyState forState(const core::CapabilityState &state, const HelperTask &helper);
    static InspectorEmptyState ended();
};

}  // namespace quillmoor::appkit
