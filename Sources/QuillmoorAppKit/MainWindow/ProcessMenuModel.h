// The process context menu as the sidebar shows it: sections of items whose states come from the action
// availability policy, built by whoever owns that policy.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "Control/ProcessContextAction.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

struct ProcessMenuEntry {
    QString title;  // already localised
    core::ProcessContextAction action = core::ProcessContextAction::togglePin;
    bool visible = true;
    bool enabled = true;

    bool operator==(const ProcessMenuEntry &) const = default;
};

struct ProcessMenuSection {
    std::optional<QString> title;  // none: the items go straight into the menu
    std::vector<ProcessMenuEntry> entries;

    bool operator==(const ProcessMenuSection &) const = default;
};

class ProcessMenuModel {
public:
    virtual ~ProcessMenuModel() = default;
    // Sections in menu order; a section without a visible item may be left out or kept.
    virtual std::vector<ProcessMenuSection> sections(const core::ProcessSummary &summary) const = 0;
};

}  // namespace quillmoor::appkit
