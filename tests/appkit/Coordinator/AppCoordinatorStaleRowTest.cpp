// Actions chosen on a row that a menu kept on screen while polls went on: once the row's exact identity is
// gone (ended, or its pid taken by a newer process), nothing is raised or sampled under that pid.
#include "../Actions/ActionTestSupport.h"

namespace quillmoor::appkit::testing {
namespace {

using Action = core::ProcessContextAction;

class AppCoordinatorStaleRowTest : public ActionFixture {};

TEST_F(AppCoordinatorStaleRowTest, WindowAndSampleActOnlyOnTheRowsOwnIdentity) {
    const struct {
        const char *what;
        std::vector<core::ProcessSummary> after;  // the live rows when the action is chosen
    } cases[] = {
        {"ended", {ownRow(1, 0, "init"), ownRow(10, 1, "shell")}},
        {"pid reused", {ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "newcomer", 9000)}},
    };
    for (const auto &k : cases) {
        AppCoordinator &c = makeReady({ownRow(1, 0, "init"), ownRow(10, 1, "shell"), ownRow(11, 10, "editor")});
        const core::ProcessSummary editor = c.processStore().liveProcessesByIdentity().at(id(11));
        deliver(k.after);
        windows->activated.clear();
        sampled.clear();
        alerts->shown.clear();

        c.performProcessAction(Action::goToWindow, editor);
        EXPECT_TRUE(windows->activated.empty()) << k.what;
        EXPECT_TRUE(alerts->shown.empty()) << k.what;

        c.performProcessAction(Action::sample, editor);
        executor->runPosted();
        EXPECT_TRUE(sampled.empty()) << k.what;
        ASSERT_EQ(alerts->shown.size(), 1u) << k.what;
        EXPECT_EQ(alerts->shown[0].informativeText,
                  core::ProcessControlOutcome::processNotFound().localizedErrorMessage())
            << k.what;
    }
}

}  // namespace
}  // namespace quillmoor::appkit::testing
