// The export panel's proposed file name, and what a write, a failed write, a cancel and a write that never
// returns leave behind.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../Coordinator/CoordinatorTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "SnapshotWindowTestSupport.h"
#include "StuckFifo.h"
#include "../support/FileLaneBarrier.h"

namespace quillmoor::appkit::testing {
namespace {

// Follows a snapshot export from the proposed file name to the outcome its caller hears. The
// fixture runs a FileDialogSnapshotExportPanel whose dialog is a function returning a path, or
// nullopt for a cancel, and records alerts and recent documents. A write finishes later, so
// exportTo turns the event loop until the completion has run. One test blocks the writer on a FIFO
// to show that neither the GUI thread nor the panel's destruction waits for it. Documents get a
// fixed capture time and a process count taken from their own list, so a file read back can be
// compared with what was written.
core::QlmSnapshotDocument documentNamed(const QString &captureName) {
    core::QlmSnapshotDocument document;
    document.capturedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
    document.appVersion = QStringLiteral("1.0");
    document.capture.name = captureName;
    document.capture.processes = capturedTree().processes;
    document.capture.processCount = static_cast<int64_t>(document.capture.processes.size());
    return document;
}

TEST(SnapshotExportPanelTest, ProposedFileNames) {
    // A suggestion that is present replaces the capture name even when blank: an empty QString
    // gives Snapshot, not lunch. The capture name is used when the suggestion is nullopt.
    const struct {
        const char *capture;
        std::optional<QString> suggested;
        QString expected;
    } cases[] = {
        {"lunch", QStringLiteral("  Before the update \n"), QStringLiteral("Before the update.qlmsnapshot")},
        {"Capture 1/2", std::nullopt, QStringLiteral("Capture 1-2.qlmsnapshot")},
        {"lunch", QStringLiteral(" \t\n "), QStringLiteral("Snapshot.qlmsnapshot")},
        {"lunch", QString(), QStringLiteral("Snapshot.qlmsnapshot")},
        {"", std::nullopt, QStringLiteral("Snapshot.qlmsnapshot")},
        {"lunch", QStringLiteral("done.qlmsnapshot"), QStringLiteral("done.qlmsnapshot")},
        {"lunch", QStringLiteral("done.QLMSNAPSHOT"), QStringLiteral("done.QLMSNAPSHOT.qlmsnapshot")},
        {"lunch", QStringLiteral("done.qlmsnapshot.bak"), QStringLiteral("done.qlmsnapshot.bak.qlmsnapshot")},
        {"lunch", QStringLiteral("../../etc/passwd"), QStringLiteral("-..-etc-passwd.qlmsnapshot")},
        {"lunch", QStringLiteral(".hidden"), QStringLiteral("hidden.qlmsnapshot")},
        {"lunch", QStringLiteral(" ... "), QStringLiteral("Snapshot.qlmsnapshot")},
        {"lunch", QStringLiteral("a\u0007b\u001bc\u0000d\u007f"), QStringLiteral("abcd.qlmsnapshot")},
        {"lunch", QStringLiteral("\u0001.profile"), QStringLiteral("profile.qlmsnapshot")},
        {"/", std::nullopt, QStringLiteral("-.qlmsnapshot")},
        {"Grüße %1 %n", std::nullopt, QStringLiteral("Grüße %1 %n.qlmsnapshot")},
    };
    for (const auto &c : cases) {
        // The names are plain char literals, and reading them as UTF-8 keeps the umlauts intact.
        EXPECT_EQ(SnapshotExportPanel::suggestedFileName(documentNamed(QString::fromUtf8(c.capture)), c.suggested), c.expected)
            << c.capture << " / " << c.suggested.value_or(QStringLiteral("(none)")).toStdString();
    }
}

constexpr int kBoundedWaitMs = 5000;

// The alerts and recent documents live in the fixture and are shared by the panels a test creates,
// so their records add up over several exports. A test that loops has to clear them itself.
class SnapshotExportPanelWriteTest : public ::testing::Test {
protected:
    // The outcome the panel reported on the GUI thread, waited for.
    std::optional<QString> exportTo(std::optional<QString> chosen, const core::QlmSnapshotDocument &document) {
        FileDialogSnapshotExportPanel panel(alerts, recent, nullptr, [&](const QString &proposed) {
            proposals.push_back(proposed);
            return chosen;
        });
        // The outer optional says whether the completion has run, the inner one holds the path or
        // nullopt for an export that saved nothing. A single optional could not tell "not yet"
        // from "not saved".
        std::optional<std::optional<QString>> outcome;
        panel.exportDocument(document, std::nullopt, [&](const std::optional<QString> &path) { outcome = path; });
        // The wait has to happen while the local panel is alive: as the stuck write below shows, a
        // panel destroyed during its write never calls back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kBoundedWaitMs));
        return outcome.value_or(std::nullopt);
    }
    QString pathIn(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }

    ScriptedAlerts alerts;
    MemoryRecentDocuments recent;
    std::vector<QString> proposals;
    QTemporaryDir folder;
};

TEST_F(SnapshotExportPanelWriteTest, ASuccessfulWriteIsReadableAndListedAmongRecentDocuments) {
    const core::QlmSnapshotDocument document = documentNamed(QStringLiteral("lunch"));
    // The chosen path has no extension; the panel adds it, and the completion and the recent list
    // both get the final path.
    const auto written = exportTo(pathIn("lunch"), document);
    ASSERT_EQ(written, pathIn("lunch.qlmsnapshot"));
    EXPECT_EQ(proposals, std::vector<QString>{QStringLiteral("lunch.qlmsnapshot")});
    EXPECT_EQ(recent.noted, QStringList{*written});
    EXPECT_TRUE(alerts.shown.empty());
    const auto reread = core::SnapshotDocumentCodec::decodeFile(*written);
    ASSERT_TRUE(std::holds_alternative<core::QlmSnapshotDocument>(reread));
    EXPECT_EQ(std::get<core::QlmSnapshotDocument>(reread), document);
}

TEST_F(SnapshotExportPanelWriteTest, AFailedWriteWarnsKeepsTheEarlierFileAndListsNothing) {
    const core::QlmSnapshotDocument document = documentNamed(QStringLiteral("lunch"));
    const QString existing = pathIn("kept.qlmsnapshot");
    // The codec returns an optional error, so nullopt means the file was written.
    ASSERT_EQ(core::SnapshotDocumentCodec::write(document, existing), std::nullopt);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    core::QlmSnapshotDocument unencodable = document;
    // One infinite value is enough to make the whole document unencodable.
    unencodable.capture.processes[0].cpuPercent = std::numeric_limits<double>::infinity();
    // The two cases fail for different reasons: in the first the target folder does not exist, in
    // the second the path is fine but the contents cannot be written over the existing file.
    const struct {
        const char *name;
        QString chosen;
        core::QlmSnapshotDocument document;
    } failures[] = {
        {"no such folder", pathIn("missing/folder/x.qlmsnapshot"), document},
        {"not encodable", existing, unencodable},
    };
    for (const auto &f : failures) {
        // Earlier alerts would otherwise count towards the single one expected from this case.
        alerts.shown.clear();
        EXPECT_EQ(exportTo(f.chosen, f.document), std::nullopt) << f.name;
        ASSERT_EQ(alerts.shown.size(), 1u) << f.name;
        EXPECT_EQ(alerts.shown[0].style, AlertRequest::Style::warning) << f.name;
        EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("The snapshot could not be exported.")) << f.name;
        EXPECT_FALSE(alerts.shown[0].informativeText.isEmpty()) << f.name;
    }
    EXPECT_TRUE(recent.noted.isEmpty());
    // Had the export emptied the file before finding out that the document cannot be encoded, the
    // bytes read here would differ from those kept above.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(SnapshotExportPanelWriteTest, CancellingWritesAndShowsNothing) {
    // A cancel still runs the completion, with nullopt; otherwise exportTo would hit its time
    // limit and fail.
    EXPECT_EQ(exportTo(std::nullopt, documentNamed(QStringLiteral("lunch"))), std::nullopt);
    EXPECT_EQ(proposals.size(), 1u);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(recent.noted.isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(SnapshotExportPanelWriteTest, AWriteThatNeverReturnsHoldsUpNeitherTheGuiThreadNorThePanelsEnd) {
    const auto fifo = quillmoor::testing::StuckFifo::make(QStringLiteral("stuck.qlmsnapshot"));
    // Opening a FIFO for writing blocks until something opens it for reading. The writer keeps its
    // own copy of the handle because it is still running after the panel has gone.
    const auto stuckWriter = [fifo](const core::QlmSnapshotDocument &, const QString &path) {
        EXPECT_EQ(path, fifo->path());
        fifo->openForWriting();
        return std::optional<core::SnapshotFileError>();
    };
    auto panel = std::make_unique<FileDialogSnapshotExportPanel>(
        alerts, recent, nullptr, [&](const QString &) { return std::optional<QString>(fifo->path()); }, stuckWriter);
    int finished = 0;
    panel->exportDocument(documentNamed(QStringLiteral("lunch")), std::nullopt,
                          [&](const std::optional<QString> &) { ++finished; });
    // Had exportDocument waited for the write, this line would be reached only after the watchdog
    // had freed the FIFO.
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the save waited for the write";

    // The GUI thread goes on answering while the write is stuck.
    bool answered = false;
    // The call has to be queued: a direct one would run at once on this thread and prove nothing
    // about the event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kBoundedWaitMs));
    EXPECT_EQ(finished, 0);

    // The panel goes while its write is stuck; the write ending later shows, lists and calls back nothing.
    panel.reset();
    // Released only after the panel has been destroyed, so the write is certain to end without it.
    fifo->release();
    ASSERT_TRUE(passFileLaneBarrier(fifo->path()));  // the write has returned and what it posted is delivered
    // Shows that the writer really ran to its end; otherwise the empty records below could simply
    // mean that it never started.
    EXPECT_EQ(fifo->opensReturned(), 1);
    EXPECT_FALSE(fifo->releasedByWatchdog());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(recent.noted.isEmpty());
}

TEST_F(SnapshotExportPanelWriteTest, AskedAgainWhileItAsksWhereToSaveItBringsThatQuestionForward) {
    const core::QlmSnapshotDocument document = documentNamed(QStringLiteral("lunch"));
    int asked = 0;
    int raised = 0;
    std::optional<std::optional<QString>> second;
    // Declared empty first, because the dialog function captures it by reference and calls back
    // into the same panel.
    std::unique_ptr<FileDialogSnapshotExportPanel> panel;
    panel = std::make_unique<FileDialogSnapshotExportPanel>(alerts, recent, nullptr, [&](const QString &) {
        // Counted before the comparison, so only the first question starts a nested request; the
        // one asked at the end of the test is number 2 and does not.
        ++asked;
        // The question runs an event loop of its own, in which another export request is carried out.
        if (asked == 1) panel->exportDocument(document, std::nullopt, [&](const std::optional<QString> &path) {
            second = path;
        });
        return std::optional<QString>();
    });
    panel->setRaiser([&] { ++raised; });
    std::optional<std::optional<QString>> first;
    panel->exportDocument(document, std::nullopt, [&](const std::optional<QString> &path) { first = path; });
    // Read without turning the event loop: a cancelled export has reported by the time
    // exportDocument returns.
    EXPECT_EQ(asked, 1) << "one question, not one per request";
    EXPECT_EQ(raised, 1);
    // The expected value is a filled outer optional around an empty inner one. A bare nullopt
    // would instead describe a completion that never ran.
    EXPECT_EQ(second, std::optional<std::optional<QString>>(std::in_place, std::nullopt)) << "the second request finished, unsaved";
    EXPECT_EQ(first, std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    // Once the question is answered, the next request asks again.
    panel->exportDocument(document, std::nullopt);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
