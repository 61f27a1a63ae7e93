// The process context menu follows the action policy for own, other users', zombie and browsed rows, and
// the outline's secondary click builds it for the row's own process.
#include <QMenu>

#include "../Actions/ActionTestSupport.h"
#include "Menu/CoordinatorProcessMenu.h"
#include "Outline/ProcessContextMenuBuilder.h"

namespace quillmoor::appkit::testing {
namespace {

using Action = core::ProcessContextAction;

// What a menu item shows, used both for the expected values in the table and for those read from
// the sections.
struct Shown {
    bool visible;
    bool enabled;
};

// Flattens the sections into a lookup by action, dropping their grouping and order. If an action
// occurred twice, the later item would replace the earlier one.
std::map<Action, Shown> itemsOf(const std::vector<ProcessContextMenuSection> &sections) {
    std::map<Action, Shown> items;
    for (const auto &section : sections) {
        for (const auto &item : section.items) items[item.action] = {item.state.visible, item.state.enabled};
    }
    return items;
}

class ProcessContextMenuTest : public ActionFixture {};

TEST_F(ProcessContextMenuTest, ItemsFollowThePolicyForEachKindOfRow) {
    // Installed but unreachable: under this state the table expects quit, suspend and sample on
    // another user's process to stay visible but disabled, while pinning remains enabled.
    helper.installed = true;
    helper.reachable = false;
    AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor"),
                                   row(20, 1, "daemon", 1000, 0),
                                   ownRow(21, 10, "zombie", 1000, core::ProcessStatus::zombie)});
    const CoordinatorProcessMenu menu(c);
    // Returns a copy of the store's current row, so a case does not hold a reference into the
    // store.
    const auto live = [&](int32_t pid) { return c.processStore().liveProcessesByIdentity().at(id(pid)); };
    // The summary is a function, so each row is looked up when its case runs and not when the
    // table is built.
    const struct {
        const char *name;
        std::function<core::ProcessSummary()> summary;
        bool browse;
        Shown quit, suspend, sample, pin;
    } cases[] = {
        {"own", [&] { return live(11); }, false, {true, true}, {true, true}, {true, true}, {true, true}},
        {"other user", [&] { return live(20); }, false, {true, false}, {true, false}, {true, false}, {true, true}},
        {"zombie", [&] { return live(21); }, false, {true, false}, {true, false}, {true, false}, {true, true}},
        {"browsed", [&] { return live(11); }, true, {true, false}, {true, false}, {true, false}, {true, false}},
    };
    for (const auto &k : cases) {
        // Browsing is never ended within the test, so this case has to stay last; a case after it
        // would be judged as browsed too. Pid 11 is still looked up among the live processes
        // afterwards.
        if (k.browse) c.snapshotLibrary().browseSnapshot({QUuid::createUuid(), QStringLiteral("s"), clock.now(), {live(11)}});
        const auto items = itemsOf(ProcessContextMenuBuilder::sections(c.processActions().availability(k.summary()), false));
        for (const auto &[action, expected] : {std::pair{Action::quit, k.quit}, std::pair{Action::suspend, k.suspend},
                                               std::pair{Action::sample, k.sample}, std::pair{Action::togglePin, k.pin}}) {
            // Stops here with the case's name if an action is missing, before the lookups below
            // would throw.
            ASSERT_TRUE(items.contains(action)) << k.name;
            EXPECT_EQ(items.at(action).visible, expected.visible) << k.name << " " << static_cast<int>(action);
            EXPECT_EQ(items.at(action).enabled, expected.enabled) << k.name << " " << static_cast<int>(action);
        }
        // The sidebar's model says the same as the sections it is made from.
        for (const auto &section : menu.sections(k.summary())) {
            // Only enabled states are compared. An entry whose action is not among the items makes
            // the lookup throw, which also fails the test.
            for (const auto &entry : section.entries) {
                EXPECT_EQ(entry.enabled, items.at(entry.action).enabled) << k.name;
            }
        }
    }
}

TEST_F(ProcessContextMenuTest, TheMenuPutsThePinOnTopAndTheGroupsInSubmenus) {
    AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
    // Pinned before the menu is built, so the top item has to offer unpinning.
    c.processActions().togglePin(id(11));
    const auto editor = c.processStore().liveProcessesByIdentity().at(id(11));
    std::vector<Action> chosen;
    // The test owns the returned menu. The callback only records the action, so choosing an item
    // here changes nothing in the store.
    std::unique_ptr<QMenu> menu(ProcessContextMenuBuilder::buildMenu(
        ProcessContextMenuBuilder::sections(editor, c.processActionContext(editor)),
        [&](Action action) { chosen.push_back(action); }));
    const QList<QAction *> top = menu->actions();
    // One pin item and four pairs of separator and submenu make 1 + 4 × 2 = 9. The check also
    // guards the fixed indexes below, which go up to 8.
    ASSERT_EQ(top.size(), 9);  // pin, then a separator before each of four submenus
    EXPECT_EQ(top[0]->text(), l10n("processMenu.unpin"));
    for (int i : {1, 3, 5, 7}) EXPECT_TRUE(top[i]->isSeparator()) << i;
    const QStringList groups{l10n("processMenu.group.tree"), l10n("processMenu.group.copy"),
                             l10n("processMenu.group.open"), l10n("processMenu.group.control")};
    for (int g = 0; g < 4; ++g) {
        // Submenus sit at the even places after the pin: group 0 at 2, group 3 at 8.
        ASSERT_NE(top[2 * g + 2]->menu(), nullptr);
        EXPECT_EQ(top[2 * g + 2]->text(), groups[g]);
    }
    // A leaf has nothing to expand: its item shows, disabled with the reason, and choosing it does nothing.
    QAction *expand = top[2]->menu()->actions()[1];
    EXPECT_FALSE(expand->isEnabled());
    EXPECT_EQ(expand->toolTip(), l10n("processMenu.disabled.noChildren"));
    expand->trigger();
    top[0]->trigger();
    // Both items were triggered, but only the pin arrives, so the disabled one was not reported.
    EXPECT_EQ(chosen, std::vector<Action>{Action::togglePin});
    // Not stopped: suspend is offered, resume is not.
    const QStringList control = [&] {
        QStringList titles;
        for (QAction *a : top[8]->menu()->actions()) titles << a->text();
        return titles;
    }();
    EXPECT_TRUE(control.contains(l10n("processMenu.suspend")));
    // The item that does not apply is left out of the submenu altogether, unlike the expand item
    // above, which stays visible but disabled.
    EXPECT_FALSE(control.contains(l10n("processMenu.resume")));
}

TEST_F(ProcessContextMenuTest, AnInvalidPidListsEveryItemDisabledWithTheReason) {
    // Needs no coordinator: the sections are built from a summary with pid 0 and a default context
    // alone.
    const auto sections = ProcessContextMenuBuilder::sections(ownRow(0, 0, "kernel"), core::ProcessActionContext{});
    size_t count = 0;
    for (const auto &section : sections) {
        for (const auto &item : section.items) {
            ++count;
            EXPECT_TRUE(item.state.visible && !item.state.enabled);
            // The invalid pid is the reason on every item, even on expanding, which names the
            // missing children for a valid leaf.
            EXPECT_EQ(item.state.toolTip, l10n("processMenu.disabled.invalidProcess"));
        }
    }
    // Without the count, an empty list would pass, because the checks in the loop would never run.
    EXPECT_EQ(count, 16u);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
