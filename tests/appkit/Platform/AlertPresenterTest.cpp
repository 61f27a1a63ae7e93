// Alerts are as wide as their text: a sentence under a short title stands on a line or two, not in a
// column a few words wide, and a long title is not cut. Rendered in light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "../../design/DesignTestSupport.h"
#include "Actions/ProcessActionAlerts.h"
#include "Platform/AlertPresenter.h"

namespace quillmoor::appkit {
namespace {

using design::testing::appearances;
using design::testing::renderFolder;
using design::testing::saveRender;

TEST(AlertTextWidth, FollowsTheLongestParagraphBetweenBoundsAndNeverCutsTheTitle) {
    constexpr int unit = 7;  // average character width
    const struct {
        const char *name;
        int message, paragraph, width;
    } cases[] = {
        {"a word under a short title: the narrowest column", 70, 60, 42 * unit},
        {"a sentence fits on one line", 90, 400, 400},
        {"a long sentence wraps at a comfortable width", 90, 1400, 68 * unit},
        {"a title wider than the text sets the width", 600, 300, 600},
        {"a title beyond the widest column wraps there", 2000, 300, 96 * unit},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MessageBoxAlertPresenter::textWidth(c.message, c.paragraph, unit), c.width) << c.name;
    }
}

// The alert the user sees before quitting a process, as the coordinator asks for it.
AlertRequest quitConfirmation(bool throughHelper) {
    struct Capture final : AlertPresenter {
        int present(const AlertRequest &request) override {
            captured = request;
            return 1;
        }
        AlertRequest captured;
    } capture;
    ProcessActionAlerts(capture).confirm(core::ProcessContextAction::quit, QStringLiteral("Firefox Web Browser"), 4242,
                                         throughHelper ? core::ProcessControlElevationHint::willUseHelper
                                                       : core::ProcessControlElevationHint::localExpected,
                                         true);
    return capture.captured;
}

// Presents `request` and, while it is open, renders it and reads the sizes of its texts; then closes it.
struct Seen {
    int boxWidth = 0;
    int informativeWidth = 0;
    int informativeLines = 0;
    bool titleFits = false;
};
Seen presentAndLook(const AlertRequest &request, const QString &renderName) {
    Seen seen;
    bool looked = false;
    MessageBoxAlertPresenter presenter;
    // The look is owned here: should the alert's loop end before it comes, it goes with this frame.
    QObject lookScope;
    QTimer::singleShot(0, &lookScope, [&] {
        looked = true;
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no alert open";
            return;
        }
        auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        seen.boxWidth = box->width();
        if (message != nullptr) {
            seen.titleFits = message->width() >= QFontMetrics(message->font()).horizontalAdvance(request.messageText);
        }
        if (informative != nullptr) {
            seen.informativeWidth = informative->width();
            // The lines the body wraps into at the width it was given.
            const QRect bounds = QFontMetrics(informative->font())
                                     .boundingRect(QRect(0, 0, informative->width(), 100000), Qt::TextWordWrap,
                                                   informative->text());
            seen.informativeLines = bounds.height() / std::max(QFontMetrics(informative->font()).lineSpacing(), 1);
        }
        EXPECT_TRUE(saveRender(*box, renderFolder("alert-gallery"), renderName));
        box->done(0);
    });
    presenter.present(request);
    EXPECT_TRUE(looked) << "the alert ended before it was looked at";
    return seen;
}

TEST(AlertPresenterRender, AConfirmationIsAsWideAsItsSentence) {
    const QPalette original = QApplication::palette();
    for (const auto &appearance : appearances()) {
        QApplication::setPalette(appearance.palette);
        for (const bool throughHelper : {false, true}) {
            const AlertRequest request = quitConfirmation(throughHelper);
            ASSERT_FALSE(request.informativeText.isEmpty());
            const QString name = QStringLiteral("confirm-quit%1-%2")
                                     .arg(throughHelper ? QStringLiteral("-helper") : QString(),
                                          QLatin1String(appearance.name));
            const Seen seen = presentAndLook(request, name);
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(seen.titleFits);
            const int average = QFontMetrics(QApplication::font()).averageCharWidth();
            EXPECT_GE(seen.informativeWidth, 42 * average);
            // Each paragraph of the body stands on at most two lines (the blank line between counts too).
            const int paragraphs = static_cast<int>(request.informativeText.count(QLatin1Char('\n'))) + 1;
            EXPECT_LE(seen.informativeLines, 2 * paragraphs) << qPrintable(request.informativeText);
        }
        const Seen failure = presentAndLook(
            ProcessActionAlerts::outcomeFailure(QStringLiteral("The process no longer exists."), 40),
            QStringLiteral("failure-repeated-%1").arg(QLatin1String(appearance.name)));
        EXPECT_LE(failure.informativeLines, 4);
    }
    QApplication::setPalette(original);
}

TEST(AlertPresenter, OnceTheProgramEndsAnAlertIsAnsweredAtOnceWithItsCancellingAnswerAndNeverShown) {
    struct Case {
        QStringList buttons;
        int answer;
    };
    const Case cases[] = {{{}, 0}, {{QStringLiteral("Quit"), QStringLiteral("Cancel")}, 1}};
    MessageBoxAlertPresenter presenter;
    MessageBoxAlertPresenter::setProgramEnding(true);
    // Were a box shown, it would run an event loop that nothing here ends; this one would say so first.
    bool shown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = true;
            box->reject();
        }
    });
    look.start(10);
    for (const Case &c : cases) {
        int revisers = 0;
        EXPECT_EQ(presenter.presentRevisable({AlertRequest::Style::warning, QStringLiteral("Sample failed"), {}, c.buttons},
                                             [&](const AlertPresenter::Revise &) { ++revisers; }),
                  c.answer);
        EXPECT_EQ(revisers, 1) << "whoever waits for the alert's reviser still gets one";
    }
    MessageBoxAlertPresenter::setProgramEnding(false);
    EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace quillmoor::appkit
