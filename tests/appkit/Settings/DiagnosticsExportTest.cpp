/*
 * Drives copying and saving of the diagnostics report through the real settings window, with the
 * session, the helper registration and the dialogs replaced by fakes. A copy has two steps: the
 * click only asks for the report, and the clipboard and the notes change once the test delivers
 * it. A save takes its path from the fake dialog's answer and writes apart from the click; a
 * failure comes back later as a warning recorded by the same fake. The tests therefore wait for
 * outcomes with a time limit, and pass a barrier for the path where they must show that nothing
 * more arrives.
 */
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Settings/DiagnosticsExport.h"
#include "Settings/PreferencesWindow.h"
#include "SettingsFakes.h"
#include "StuckFifo.h"
#include "../support/FileLaneBarrier.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

// The window is built on the three fakes, so they must stay declared before it: members are
// destroyed in reverse order, and the fakes then outlive the window.
struct ExportFixture {
    FakeSettingsSession session;
    FakeHelperRegistration helper;
    FakeSettingsDialogs dialogs;
    PreferencesWindow window{session, helper, dialogs, QLocale(QLocale::English)};
    QTemporaryDir dir;

    ExportFixture() {
        session.announcesTo = &window;
        window.show();
    }
    template <typename T>
    T *find(const char *name) const {
        return findNamed<T>(window, name);
    }
    // Asks isHidden() rather than isVisible(), because a label on a tab that is not selected is
    // never visible, even when nobody hid it. If the tabs disagree, the test fails here and the
    // answer is false.
    bool copiedNotesShown() const {
        const bool helperNote = !find<QLabel>("qlm.settings.helper.copiedNote")->isHidden();
        const bool privacyNote = !find<QLabel>("qlm.settings.privacy.copiedNote")->isHidden();
        EXPECT_EQ(helperNote, privacyNote);
        return helperNote && privacyNote;
    }
};

// qWaitFor returns as soon as its condition holds, so the full five seconds pass only when a wait
// fails.
constexpr int kBoundedWaitMs = 5000;

// A file that cannot be opened reads as empty, so this can be polled before the file exists; an
// empty result does not tell a missing file from an empty one.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DiagnosticsExportTest, CopyPutsTheReportOnTheClipboardAndBothTabsShowTheNote) {
    ExportFixture f;
    // A known text to start from, so that an untouched clipboard can be recognised after the
    // click.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    f.find<QPushButton>("qlm.settings.privacy.copyDiagnostics")->click();
    // Nothing changes until the report has been gathered.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(f.copiedNotesShown());
    f.session.deliverDiagnostics();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.session.diagnosticsText);
    EXPECT_TRUE(f.copiedNotesShown());

    // The note outlives tab switches and the window's hiding; a second copy replaces the text.
    f.window.hide();
    f.window.show();
    EXPECT_TRUE(f.copiedNotesShown());
    f.session.diagnosticsText = QStringLiteral("second report");
    // The first copy came from the privacy tab, this one comes from the helper tab: both buttons
    // must lead to the same clipboard.
    f.find<QPushButton>("qlm.settings.helper.copyDiagnostics")->click();
    f.session.deliverDiagnostics();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second report"));
    EXPECT_TRUE(f.copiedNotesShown());
}

TEST(DiagnosticsExportTest, SaveWritesTheHelperReportInUtf8AndReplacesAnExistingFile) {
    ExportFixture f;
    const QString path = f.dir.filePath(DiagnosticsExport::proposedFileName);
    {
        // The inner scope closes the file, and so flushes the old text, before the save begins.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer report that must not survive in part");
    }
    f.dialogs.answer = path;
    f.find<QPushButton>("qlm.settings.helper.saveDiagnostics")->click();
    EXPECT_EQ(f.dialogs.proposedNames, QStringList{DiagnosticsExport::proposedFileName});
    EXPECT_EQ(f.dialogs.titles, QStringList{QStringLiteral("Save Helper Report…")});
    // The write may end after the click has returned, so the content is polled. Comparing the
    // whole file also catches a tail left over from the old text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contents(path) == f.helper.report.toUtf8(); }, kBoundedWaitMs));
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_FALSE(contents(path).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(f.dialogs.warnings.isEmpty());
}

TEST(DiagnosticsExportTest, CancellingWritesNothing) {
    ExportFixture f;
    f.dialogs.answer = std::nullopt;
    f.find<QPushButton>("qlm.settings.helper.saveDiagnostics")->click();
    EXPECT_EQ(f.dialogs.proposedNames.size(), 1);
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());
    EXPECT_TRUE(f.dialogs.warnings.isEmpty());
}

TEST(DiagnosticsExportTest, SavingWhereNothingCanBeWrittenShowsTheErrorAndLeavesNoFile) {
    // Tests may run as root, which writes into read-only folders: these places refuse everyone.
    ExportFixture f;
    // The first path fails because the folder "gone" was never created, the second because procfs
    // lets nobody create files in it.
    const QString missingFolder = f.dir.filePath(QStringLiteral("gone/") + DiagnosticsExport::proposedFileName);
    const QString procFolder = QStringLiteral("/proc/self/") + DiagnosticsExport::proposedFileName;
    for (const QString &path : {missingFolder, procFolder}) {
        SCOPED_TRACE(path.toStdString());
        f.dialogs.warnings.clear();
        f.dialogs.answer = path;
        f.find<QPushButton>("qlm.settings.helper.saveDiagnostics")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs.warnings.isEmpty(); }, kBoundedWaitMs));
        ASSERT_TRUE(passFileLaneBarrier(path));  // no second warning follows
        ASSERT_EQ(f.dialogs.warnings.size(), 1);
        // The fake keeps each warning as one string, the message and the reason joined by a bar,
        // hence exactly two parts.
        const QStringList parts = f.dialogs.warnings.front().split(QStringLiteral(" | "));
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0], QStringLiteral("The helper report could not be saved."));
        EXPECT_FALSE(parts[1].isEmpty());
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(QDir(f.dir.path()).isEmpty());
}

TEST(DiagnosticsExportTest, ASaveStuckInItsWriteHoldsUpNeitherTheWindowNorItsClosing) {
    const auto fifo = quillmoor::testing::StuckFifo::make(DiagnosticsExport::proposedFileName);
    FakeSettingsSession session;
    FakeHelperRegistration helper;
    FakeSettingsDialogs dialogs;
    // On the heap, so that the test can destroy the window in the middle of a write while the
    // fakes live on.
    auto window = std::make_unique<PreferencesWindow>(session, helper, dialogs, QLocale(QLocale::English));
    window->show();
    // The fifo handle is captured by copy, since this writer is still running after the window is
    // gone. The text it returns is the reason for the failure.
    window->diagnostics().setWriter([fifo](const QString &path, const QString &) {
        EXPECT_EQ(path, fifo->path());
        fifo->openForWriting();
        return std::optional<QString>(QStringLiteral("the share went away"));
    });
    dialogs.answer = fifo->path();
    findNamed<QPushButton>(*window, "qlm.settings.helper.saveDiagnostics")->click();
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the save waited for the write";

    bool answered = false;
    // Queued to the window's own thread: it can run only if the event loop still turns while the
    // write hangs.
    QMetaObject::invokeMethod(window.get(), [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kBoundedWaitMs));
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    // The window closes while the write is stuck; the failure arriving later finds nothing to warn in.
    window.reset();
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "closing the window waited for the write";
    fifo->release();
    ASSERT_TRUE(passFileLaneBarrier(fifo->path()));  // the write has returned and what it posted is delivered
    // The writer did run and did return its failure, so the missing warning below is not due to a
    // write that never happened.
    EXPECT_EQ(fifo->opensReturned(), 1);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST(DiagnosticsExportTest, AFailedWriteShowsItsReasonWhenItReturns) {
    ExportFixture f;
    const auto fifo = quillmoor::testing::StuckFifo::make(DiagnosticsExport::proposedFileName);
    // Set by the writer while the test's thread goes on, hence atomic; shared, so that the
    // writer's copy keeps it alive.
    auto writing = std::make_shared<std::atomic<bool>>(false);
    f.window.diagnostics().setWriter([fifo, writing](const QString &, const QString &) {
        writing->store(true);
        fifo->openForWriting();
        return std::optional<QString>(QStringLiteral("the share went away"));
    });
    f.dialogs.answer = fifo->path();
    f.find<QPushButton>("qlm.settings.helper.saveDiagnostics")->click();
    // Waits until the writer has started, so that the next check is made during the write and not
    // before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writing->load(); }, kBoundedWaitMs));
    EXPECT_TRUE(f.dialogs.warnings.isEmpty());  // still writing
    fifo->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs.warnings.isEmpty(); }, kBoundedWaitMs));
    EXPECT_EQ(f.dialogs.warnings,
              QStringList{QStringLiteral("The helper report could not be saved. | the share went away")});
}

}  // namespace
