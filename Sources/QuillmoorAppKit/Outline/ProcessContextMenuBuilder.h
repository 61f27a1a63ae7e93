// The process context menu: five sections of the sixteen process actions, each item shown, hidden, enabled
// or disabled as the action policy says for that process, with the policy's reason as a disabled item's
// tool tip. The outline's secondary click and the sidebar's pinned rows build their menus from it.
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "Control/ProcessActionAvailability.h"
#include "Control/ProcessActionContext.h"
#include "Control/ProcessTreeActionPolicy.h"
#include "Model/ProcessSummary.h"

class QMenu;
class QWidget;

namespace quillmoor::appkit {

struct ProcessContextMenuItem {
    QString title;  // localised
    core::ProcessContextAction action = core::ProcessContextAction::togglePin;
    core::ProcessActionItemState state;
    QKeySequence shortcut;  // shown in the menu only

    bool operator==(const ProcessContextMenuItem &) const = default;
};

struct ProcessContextMenuSection {
    std::optional<QString> title;  // none for the first section, whose items stand at the top level
    std::vector<ProcessContextMenuItem> items;  // hidden ones included

    bool operator==(const ProcessContextMenuSection &) const = default;
};

namespace ProcessContextMenuBuilder {

// The sections with at least one visible item, in menu order; titles in the current language.
std::vector<ProcessContextMenuSection> sections(const core::ProcessActionAvailability &availability, bool isPinned);
std::vector<ProcessContextMenuSection> sections(
    const core::ProcessSummary &summary, const core::ProcessActionContext &context,
    const core::ProcessTreeActionPolicy::Environment &environment = core::ProcessTreeActionPolicy::Environment::current());

// A menu of the visible items (the first section at the top level, the others as submenus after a
// separator). Choosing an enabled item calls `perform` with its action. Owned by `parent` when one is given.
QMenu *buildMenu(const std::vector<ProcessContextMenuSection> &sections,
                 std::function<void(core::ProcessContextAction)> perform, QWidget *parent = nullptr);

// Brings the items of a menu made by buildMenu to newer sections of the same process, also while it is open:
// whether each is enabled, and its tool tip.
void revalidate(QMenu &menu, const std::vector<ProcessContextMenuSection> &sections);

}  // namespace ProcessContextMenuBuilder
}  // namespace quillmoor::appkit
