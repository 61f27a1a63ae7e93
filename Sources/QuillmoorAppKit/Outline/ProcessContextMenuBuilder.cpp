/*
 * Turns the action policy's verdict on a process into menu sections, and those into a QMenu. A
 * fixed table gives order, title keys and shortcuts; sections() joins it with the availability,
 * and buildMenu() makes actions of the visible items only. Each action carries its enum value as
 * data, by which revalidate() later finds the matching item in newer sections and updates it in
 * place.
 */
#include "Outline/ProcessContextMenuBuilder.h"

#include <QLocale>
#include <QMenu>

#include <algorithm>

#include "Localization/LocalizedText.h"

namespace quillmoor::appkit::ProcessContextMenuBuilder {
namespace {

using Action = core::ProcessContextAction;

using core::text;

struct Row {
    const char *titleKey;
    Action action;
    QKeySequence shortcut;
};

struct Group {
    const char *titleKey;  // null: no title
    std::vector<Row> rows;
};

// Built once, on first use. It holds keys and not translated titles, so that each call of
// sections() looks the titles up anew.
const std::vector<Group> &groups() {
    static const std::vector<Group> table = {
        {nullptr, {{"processMenu.pin", Action::togglePin, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}}},
        {"processMenu.group.tree",
         {{"processMenu.focusSubtree", Action::focusSubtree, {}},
          {"processMenu.expandSubtree", Action::expandSubtree, QKeySequence(Qt::ALT | Qt::Key_Right)},
          {"processMenu.collapseSubtree", Action::collapseSubtree, QKeySequence(Qt::ALT | Qt::Key_Left)}}},
        {"processMenu.group.copy",
         {{"processMenu.copyPID", Action::copyPID, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
          {"processMenu.copyName", Action::copyName, {}},
          {"processMenu.copyExecutablePath", Action::copyExecutablePath, {}},
          {"processMenu.copySigningIdentity", Action::copySigningIdentity, {}},
          {"processMenu.copySnapshotReference", Action::copySnapshotReference, {}}}},
        {"processMenu.group.open",
         {{"processMenu.revealExecutable", Action::revealExecutable, {}},
          {"processMenu.goToWindow", Action::goToWindow, {}},
          {"processMenu.sample", Action::sample, {}}}},
        {"processMenu.group.control",
         {{"processMenu.quit", Action::quit, QKeySequence(Qt::Key_Backspace)},
          {"processMenu.forceQuit", Action::forceQuit, {}},
          {"processMenu.suspend", Action::suspend, {}},
          {"processMenu.resume", Action::resume, {}}}},
    };
    return table;
}

}  // namespace

std::vector<ProcessContextMenuSection> sections(const core::ProcessActionAvailability &availability, bool isPinned) {
    std::vector<ProcessContextMenuSection> result;
    for (const Group &group : groups()) {
        ProcessContextMenuSection section;
        if (group.titleKey) section.title = text(group.titleKey);
        for (const Row &row : group.rows) {
            // Pinning and unpinning are one action, togglePin; only the title depends on the
            // present state.
            const char *titleKey = row.action == Action::togglePin && isPinned ? "processMenu.unpin" : row.titleKey;
            section.items.push_back({text(titleKey), row.action, availability.state(row.action), row.shortcut});
        }
        const bool anyVisible = std::any_of(section.items.begin(), section.items.end(),
                                            [](const ProcessContextMenuItem &item) { return item.state.visible; });
        // A section is dropped only when none of its items is visible. With just one of the four
        // control items visible, the section is kept and still lists all four, and buildMenu()
        // leaves out the hidden three.
        if (anyVisible) result.push_back(std::move(section));
    }
    return result;
}

std::vector<ProcessContextMenuSection> sections(const core::ProcessSummary &summary,
                                                const core::ProcessActionContext &context,
                                                const core::ProcessTreeActionPolicy::Environment &environment) {
    // The pin title and the item states come from the same context, so they cannot disagree.
    return sections(core::ProcessTreeActionPolicy::availability(summary, context, environment), context.isPinned);
}

QMenu *buildMenu(const std::vector<ProcessContextMenuSection> &sections,
                 std::function<void(core::ProcessContextAction)> perform, QWidget *parent) {
    auto *menu = new QMenu(parent);
    // QMenu shows no tool tips of its actions by default, and a submenu does not take the setting
    // over from its parent, so it is set on each.
    menu->setToolTipsVisible(true);
    // The actions share one copy of the callback, which lives until the last of their connections
    // is gone.
    auto shared = std::make_shared<std::function<void(core::ProcessContextAction)>>(std::move(perform));
    for (const ProcessContextMenuSection &section : sections) {
        std::vector<const ProcessContextMenuItem *> shown;
        for (const auto &item : section.items) {
            if (item.state.visible) shown.push_back(&item);
        }
        if (shown.empty()) continue;
        // Tests what the menu holds so far, not the section's index. With all five sections shown
        // there are four separators; if the pin item is hidden, the first submenu stands at the
        // top without one.
        if (!menu->isEmpty()) menu->addSeparator();
        QMenu *target = menu;
        if (section.title) {
            target = menu->addMenu(*section.title);
            target->setToolTipsVisible(true);
        }
        for (const ProcessContextMenuItem *item : shown) {
            QAction *action = target->addAction(item->title);
            // Shown as a hint only: the outline's own keys carry these actions.
            action->setShortcut(item->shortcut);
            action->setShortcutContext(Qt::WidgetShortcut);
            // revalidate() identifies the action by this number, so an action added without it is
            // left as it is.
            action->setData(static_cast<int>(item->action));
            action->setEnabled(item->state.enabled);
            if (item->state.toolTip) action->setToolTip(*item->state.toolTip);
            const core::ProcessContextAction which = item->action;
            QObject::connect(action, &QAction::triggered, menu, [shared, which, action] {
                // The enabled state is read when the item is chosen, since revalidate() may have
                // changed it after the menu was built. An empty callback makes the choice do
                // nothing.
                if (action->isEnabled() && *shared) (*shared)(which);
            });
        }
    }
    return menu;
}

void revalidate(QMenu &menu, const std::vector<ProcessContextMenuSection> &sections) {
    for (QAction *action : menu.actions()) {
        // Submenus come first because their own actions carry no data and would be skipped by the
        // test below.
        if (QMenu *submenu = action->menu()) {
            revalidate(*submenu, sections);
            continue;
        }
        // Validity is tested, not the number, since an action whose enum value is 0 is a real one.
        if (action->isSeparator() || !action->data().isValid()) continue;
        const auto which = static_cast<core::ProcessContextAction>(action->data().toInt());
        for (const ProcessContextMenuSection &section : sections) {
            for (const ProcessContextMenuItem &item : section.items) {
                if (item.action != which) continue;
                action->setEnabled(item.state.enabled);
                // Without a reason the tool tip is emptied, so that an item enabled again does not
                // keep the old reason; QAction then falls back to its text.
                action->setToolTip(item.state.toolTip.value_or(QString()));
            }
        }
    }
}

}  // namespace quillmoor::appkit::ProcessContextMenuBuilder
