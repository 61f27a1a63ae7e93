// Renders every settings tab and every welcome page, light and dark, to look at after a run.
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "../../design/DesignTestSupport.h"
#include "Settings/PreferencesWindow.h"
#include "SettingsFakes.h"
#include "Welcome/WelcomePageArea.h"
#include "Welcome/WelcomeSession.h"
#include "Welcome/WelcomeSheet.h"
#include "Welcome/WelcomeTour.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;

namespace {

// A picture that fails to save does not stop the run: the failure names it and the remaining ones
// are still rendered.
void save(QWidget &widget, const QString &name) {
    EXPECT_TRUE(saveRender(widget, renderFolder("settings-gallery"), name)) << name.toStdString();
}

struct NoSession final : WelcomeSession {
    void completeOnboarding() override {}
};

TEST(SettingsGalleryTest, EveryTabLightAndDark) {
    WarningRecorder recorder;
    for (const Appearance &appearance : appearances()) {
        // Each appearance gets its own fakes, declared before the window so that they are
        // destroyed after it.
        FakeSettingsSession session;
        // Written straight into the record before the window exists, so the window starts out with
        // these values and nothing is announced or saved.
        session.record.updateChannel = quillmoor::core::AppUpdateChannel::beta;
        session.record.networkThroughputEnabled = true;
        session.status = quillmoor::core::NetworkThroughputStatus::unavailableMissingNettop;
        FakeHelperRegistration helper;
        FakeSettingsDialogs dialogs;
        PreferencesWindow window(session, helper, dialogs, QLocale(QLocale::English));
        session.announcesTo = &window;
        window.setPalette(appearance.palette);
        window.show();
        for (const PreferencesTabItem &item : preferencesTabs) {
            window.selectTab(item.tab);
            // The part of the label key after its last dot names the picture: a key ending in
            // ".helper" gives "settings-helper-" followed by the appearance's name. Both texts go
            // into one arg() call, so a percent sign in the first could not be taken for a
            // placeholder.
            save(window, QStringLiteral("settings-%1-%2").arg(QString::fromUtf8(item.labelKey).section('.', -1),
                                                              QString::fromLatin1(appearance.name)));
        }
        // The helper tab in its busiest state: registered but silent, a failure shown, an operation running.
        window.selectTab(PreferencesTab::helper);
        // Set while the window is showing, so the picture depends on the window following
        // stateChanged, not only on what it read when it was built.
        helper.setState({true, false, std::nullopt, QStringLiteral("Registered but not answering"),
                         QStringLiteral("Enabled"),
                         QStringLiteral("Authorization was refused: the administrator password was not given."), true});
        save(window, QStringLiteral("settings-helper-troubleshoot-%1").arg(QString::fromLatin1(appearance.name)));
        // Also clears the error and the running operation, so nothing of the previous picture's
        // state carries over.
        helper.setState({true, true, QStringLiteral("2"), QStringLiteral("Active"), QStringLiteral("Enabled"),
                         std::nullopt, false});
        save(window, QStringLiteral("settings-helper-active-%1").arg(QString::fromLatin1(appearance.name)));
    }
    // Checked once after both appearances; a failure prints all the recorded messages, one to a
    // line.
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

TEST(SettingsGalleryTest, EveryWelcomePageLightAndDark) {
    WarningRecorder recorder;
    for (const Appearance &appearance : appearances()) {
        NoSession session;
        WelcomeSheet sheet(session, false, QLocale(QLocale::English));
        sheet.setPalette(appearance.palette);
        sheet.show();
        for (int page = 0; page < WelcomeTour::pageCount; ++page) {
            // The sheet opens on its first page, so that one is rendered without a click and each
            // later page takes one.
            if (page > 0) sheet.nextButton()->click();
            // Jumps a running page change to its end, so the picture shows the settled page and no
            // time is spent waiting. The pointer is null when there is no transition.
            if (QVariantAnimation *t = sheet.pageArea()->transition()) t->setCurrentTime(t->duration());
            // Let the brand mark's entrance finish too.
            for (QVariantAnimation *a : sheet.findChildren<QVariantAnimation *>()) a->setCurrentTime(a->duration());
            // Pages count from zero in the loop and from one in the names: page 0 first gives
            // "welcome-page1-%2", then the appearance's name fills the rest.
            save(sheet, QStringLiteral("welcome-page%1-%2").arg(page + 1).arg(QString::fromLatin1(appearance.name)));
        }
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
