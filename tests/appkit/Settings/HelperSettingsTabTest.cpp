/*
 * Checks how the helper tab follows the helper's registration state and what its buttons ask of
 * the helper. A state set on the fake is turned by HelperTabLayout::of into flags, and one table
 * gives the expected values for both the flags and the real widgets. In the other direction,
 * clicks and the Return key are logged by the fake as calls such as "install". An operation then
 * stays busy until the test ends it, with an error text for a failure or with nullopt for a
 * success.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Settings/HelperTabLayout.h"
#include "Settings/PreferencesErrorBanner.h"
#include "Settings/PreferencesWindow.h"
#include "SettingsFakes.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

// The values are matched to the struct's fields by position, so their order matters: busy is
// passed before the error here but comes last in the state. The two fixed texts are fillers that
// the table does not vary.
HelperRegistrationState stateOf(bool installed, bool reachable, std::optional<QString> version, bool busy,
                                std::optional<QString> error) {
    return {installed, reachable, std::move(version), QStringLiteral("status"), QStringLiteral("label"),
            std::move(error), busy};
}

struct HelperFixture {
    FakeSettingsSession session;
    FakeHelperRegistration helper;
    FakeSettingsDialogs dialogs;
    PreferencesWindow window{session, helper, dialogs, QLocale(QLocale::English)};

    HelperFixture() {
        session.announcesTo = &window;
        window.show();
        // Must come after show(), because opening the window goes back to the polling tab.
        window.selectTab(PreferencesTab::helper);
    }
    template <typename T>
    T *find(const char *name) const {
        return findNamed<T>(window, name);
    }
    // isVisible() is true only if every parent is shown too, so this answers for the helper tab
    // only while that tab is selected.
    bool shown(const char *name) const { return find<QWidget>(name)->isVisible(); }
};

TEST(HelperSettingsTabTest, SectionsFollowTheHelperState) {
    // Troubleshooting needs a helper that is installed but silent, and the version row needs a
    // version, not just an answer. Busy adds the progress row and disables the buttons but does
    // not change which of them are shown: "unregistering" keeps re-register and unregister on
    // show. An error that is present but empty still opens the error section, as the last row has
    // it.
    const struct {
        const char *name;
        HelperRegistrationState state;
        HelperTabLayout expected;
    } cases[] = {
        // version, troubleshooting, error, progress, register, re-register+unregister, enabled
        {"not installed", stateOf(false, false, std::nullopt, false, std::nullopt),
         {false, false, false, false, true, false, true}},
        {"registered, silent", stateOf(true, false, std::nullopt, false, std::nullopt),
         {false, true, false, false, false, true, true}},
        {"registered, answering", stateOf(true, true, QStringLiteral("2"), false, std::nullopt),
         {true, false, false, false, false, true, true}},
        {"answering without a version", stateOf(true, true, std::nullopt, false, std::nullopt),
         {false, false, false, false, false, true, true}},
        {"registering", stateOf(false, false, std::nullopt, true, std::nullopt),
         {false, false, false, true, true, false, false}},
        {"unregistering", stateOf(true, true, QStringLiteral("2"), true, std::nullopt),
         {true, false, false, true, false, true, false}},
        {"failed", stateOf(false, false, std::nullopt, false, QStringLiteral("Access denied")),
         {false, false, true, false, true, false, true}},
        {"empty error text", stateOf(true, false, std::nullopt, false, QString()),
         {false, true, true, false, false, true, true}},
    };
    // One window serves all rows, so each state must also undo what the row before it left in the
    // widgets.
    HelperFixture f;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HelperTabLayout::of(c.state), c.expected);
        f.helper.setState(c.state);
        EXPECT_EQ(f.shown("qlm.settings.helper.version"), c.expected.versionRow);
        EXPECT_EQ(f.shown("qlm.settings.helper.troubleshoot"), c.expected.troubleshooting);
        EXPECT_EQ(f.shown("qlm.settings.helper.errorSection"), c.expected.errorSection);
        EXPECT_EQ(f.shown("qlm.settings.helper.progress"), c.expected.progressRow);
        EXPECT_EQ(f.shown("qlm.settings.helper.register"), c.expected.registerButton);
        EXPECT_EQ(f.shown("qlm.settings.helper.reregister"), c.expected.reregisterAndUnregister);
        EXPECT_EQ(f.shown("qlm.settings.helper.unregister"), c.expected.reregisterAndUnregister);
        // Refresh and the two diagnostics buttons are disabled along with the registration
        // buttons. Hidden buttons are checked as well, since being enabled does not depend on
        // being shown.
        for (const char *button : {"qlm.settings.helper.register", "qlm.settings.helper.reregister",
                                   "qlm.settings.helper.unregister", "qlm.settings.helper.refresh",
                                   "qlm.settings.helper.copyDiagnostics", "qlm.settings.helper.saveDiagnostics"}) {
            EXPECT_EQ(f.find<QPushButton>(button)->isEnabled(), c.expected.buttonsEnabled) << button;
        }
        EXPECT_EQ(f.find<PreferencesErrorBanner>("qlm.settings.helper.error")->message(),
                  c.state.lastError.value_or(QString()));
        EXPECT_EQ(f.find<QLabel>("qlm.settings.helper.reachable")->text(),
                  c.state.isReachable ? QStringLiteral("Yes") : QStringLiteral("No"));
        // Checked even where the row is hidden: "answering without a version" follows a row with
        // version "2", and that text must be gone.
        EXPECT_EQ(f.find<QLabel>("qlm.settings.helper.version")->text(), c.state.installedVersion.value_or(QString()));
    }
}

TEST(HelperSettingsTabTest, AFailedRegistrationShowsTheClientsTextAndRefreshesTheStatus) {
    HelperFixture f;
    // Opening the window has already logged a refresh, which would spoil the exact lists below.
    f.helper.calls.clear();
    f.find<QPushButton>("qlm.settings.helper.register")->click();
    // Busy while it runs; the window is not blocked and nothing else is asked.
    EXPECT_EQ(f.helper.calls, QStringList{"install"});
    EXPECT_TRUE(f.shown("qlm.settings.helper.progress"));
    EXPECT_FALSE(f.find<QPushButton>("qlm.settings.helper.refresh")->isEnabled());

    f.helper.endOperation(QStringLiteral("The helper comes with the installed package."));
    // The failure makes the tab ask for the status again, and the error text must still be on show
    // after that.
    EXPECT_EQ(f.helper.calls, (QStringList{"install", "refresh"}));
    EXPECT_FALSE(f.shown("qlm.settings.helper.progress"));
    EXPECT_TRUE(f.shown("qlm.settings.helper.errorSection"));
    EXPECT_EQ(f.find<PreferencesErrorBanner>("qlm.settings.helper.error")->text(),
              QStringLiteral("The helper comes with the installed package."));

    // A success is followed by nothing.
    f.helper.setState(stateOf(true, true, QStringLiteral("2"), false, std::nullopt));
    f.helper.calls.clear();
    f.find<QPushButton>("qlm.settings.helper.unregister")->click();
    f.helper.endOperation(std::nullopt);
    EXPECT_EQ(f.helper.calls, QStringList{"uninstall"});
}

TEST(HelperSettingsTabTest, ReturnRegistersOnlyWhileTheRegisterButtonIsShownAndEnabled) {
    HelperFixture f;
    f.helper.calls.clear();
    // The key goes to the window and not to the button, so the button has to be found without
    // having been focused by the test.
    QTest::keyClick(&f.window, Qt::Key_Return);
    EXPECT_EQ(f.helper.calls, QStringList{"install"});
    // Busy now: Return does nothing.
    QTest::keyClick(&f.window, Qt::Key_Return);
    EXPECT_EQ(f.helper.calls, QStringList{"install"});
    // The operation must be over before the next step; otherwise a busy tab, and not the change of
    // tab, could explain why nothing is called.
    f.helper.endOperation(std::nullopt);

    // On another tab Return does not reach the helper tab's button.
    f.helper.calls.clear();
    f.window.selectTab(PreferencesTab::polling);
    QTest::keyClick(&f.window, Qt::Key_Return);
    EXPECT_TRUE(f.helper.calls.isEmpty());
    // Return must not close the window either.
    EXPECT_TRUE(f.window.isVisible());
}

TEST(HelperSettingsTabTest, ShowsTheInstalledLocations) {
    HelperFixture f;
    EXPECT_EQ(f.find<QLabel>("qlm.settings.helper.toolPath")->text(), f.helper.toolPath());
    // Both unit names share one label, one to a line.
    EXPECT_EQ(f.find<QLabel>("qlm.settings.helper.units")->text(),
              QStringLiteral("quillmoor-helper.socket\nquillmoor-helper.service"));
}

}  // namespace
