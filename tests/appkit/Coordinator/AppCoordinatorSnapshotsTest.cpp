// Saved filters and snapshots in the preferences, document export and opening.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <latch>

#include "Coordinator/SavedFilterNaming.h"
#include "CoordinatorTestSupport.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Localization/LocalizedText.h"
#include "StuckFifo.h"
#include "../support/FileLaneBarrier.h"
#include "Support/SystemErrorText.h"

namespace quillmoor::appkit::testing {
namespace {

using Access = AppCoordinatorTestAccess;

// Checks how filter names are cut, how filters and process-tree snapshots are kept in the
// preferences, and how snapshot documents are exported and opened. The fixture tests set up fakes,
// call make(), deliver poll results by hand where a tree is needed, and then read the outcome from
// the recorded saves, alerts, offered documents and noted paths. Exports go to the recording
// panel, which answers at once, unless writingPanel was set before make(). Opening reads on a
// worker and takes effect only when the test runs what was posted to the executor, so those tests
// wait for the post first.
class AppCoordinatorSnapshotsTest : public CoordinatorFixture {};

// The limit is 28 characters as a reader sees them, not 28 code units: 29 letters give 28 and an
// ellipsis, while 28 family emoji, 224 UTF-16 units, stay whole. The cut must not fall inside a
// sequence. After 27 letters the family emoji is the 28th character and is kept entire, and of two
// adjacent flags only the first fits, although nothing but the pairing of their code points
// separates them.
TEST(SavedFilterNamingTest, NamesCountUserPerceivedCharacters) {
    const QString combining = QStringLiteral("e\u0301");                           // é as two code points
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // one emoji sequence
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const struct {
        QString query;
        QString name;
    } cases[] = {
        {QStringLiteral("short"), QStringLiteral("short")},
        {QString(28, QLatin1Char('a')), QString(28, QLatin1Char('a'))},
        {QString(29, QLatin1Char('a')), QString(28, QLatin1Char('a')) + QChar(0x2026)},
        {combining.repeated(28), combining.repeated(28)},
        {combining.repeated(29), combining.repeated(28) + QChar(0x2026)},
        {family.repeated(28), family.repeated(28)},
        {QString(27, QLatin1Char('x')) + family + QStringLiteral("tail"), QString(27, QLatin1Char('x')) + family + QChar(0x2026)},
        {QString(27, QLatin1Char('x')) + flag + flag, QString(27, QLatin1Char('x')) + flag + QChar(0x2026)},
    };
    for (const auto &c : cases) EXPECT_EQ(SavedFilterNaming::nameForQuery(c.query), c.name) << c.query.toStdString();
}

TEST_F(AppCoordinatorSnapshotsTest, SavingAFilterTrimsAndRefusesBlanksAndDuplicates) {
    AppCoordinator &c = make();
    const QString composed = QStringLiteral("caf\u00E9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    // The counts are running totals, because one coordinator goes through all the steps. A refused
    // search leaves both numbers where they were, so a blank or duplicate must not even cause a
    // write of unchanged preferences.
    const struct {
        QString search;
        std::size_t filtersAfter;
        std::size_t savesAfter;
    } steps[] = {
        {QStringLiteral(" \n\t "), 0, 0},
        {QStringLiteral("  nginx  "), 1, 1},
        {QStringLiteral("nginx"), 1, 1},       // already saved
        {QStringLiteral("NGINX"), 2, 2},       // case counts
        {composed, 3, 3},
        {decomposed, 3, 3},                    // canonically equal
    };
    for (const auto &s : steps) {
        c.processStore().setSearchQuery(s.search);
        c.snapshotLibrary().saveCurrentFilter();
        EXPECT_EQ(c.preferences().savedFilters.size(), s.filtersAfter) << s.search.toStdString();
        EXPECT_EQ(preferences->saves.size(), s.savesAfter) << s.search.toStdString();
    }
    // Copied, because the deletions below change the list it comes from. The front entry is the
    // first one saved: filters keep the order of saving, unlike snapshots, which put the newest
    // first.
    const core::SavedFilter first = c.preferences().savedFilters.front();
    EXPECT_EQ(first.query, QStringLiteral("nginx"));
    EXPECT_EQ(first.name, QStringLiteral("nginx"));

    // Trimming belongs to saving only. Applying a filter puts its query into the search as it
    // stands, and the filter need not be among the saved ones.
    c.snapshotLibrary().applyFilter({QUuid::createUuid(), QStringLiteral("x"), QStringLiteral(" spaced ")});
    EXPECT_EQ(c.processStore().searchQuery(), QStringLiteral(" spaced "));

    // Three saves came from the steps above, and each deletion adds one, whether or not it finds
    // the filter: 3 + 2 = 5, while the list shrinks only once, from 3 to 2.
    c.deleteFilter(first);
    c.deleteFilter(first);  // gone already: still saved
    EXPECT_EQ(c.preferences().savedFilters.size(), 2u);
    EXPECT_EQ(preferences->saves.size(), 5u);
}

TEST_F(AppCoordinatorSnapshotsTest, SnapshotsAreSavedNewestFirstAndDeletingTheBrowsedOneReturnsToLive) {
    AppCoordinator &c = make();
    // Without a delivered poll there is no tree to keep, so the call must leave the preferences
    // unwritten instead of storing an empty snapshot.
    c.snapshotLibrary().saveCurrentSnapshot();  // before the first poll
    EXPECT_TRUE(preferences->saves.empty());

    Access::deliver(c, snapshot(1, smallTree()));
    c.snapshotLibrary().saveCurrentSnapshot();
    // The clock is fixed and moves only here. Without this step both snapshots would carry the
    // same capture time and the order check below could not tell them apart.
    clock.advanceMs(1000);
    c.snapshotLibrary().saveCurrentSnapshot();
    const auto &saved = c.preferences().savedTreeSnapshots;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0].id, saved[1].id);
    EXPECT_GT(saved[0].capturedAt, saved[1].capturedAt);
    EXPECT_EQ(saved[0].processes.size(), smallTree().size());

    // Both are copied before anything is deleted, since saved refers to the live list and its
    // elements shift or vanish with each deletion.
    const core::SavedTreeSnapshot older = saved[1];
    const core::SavedTreeSnapshot newer = saved[0];
    c.snapshotLibrary().browseSnapshot(older);
    c.deleteSnapshot(newer);  // another one: browsing stays
    EXPECT_TRUE(c.processStore().isBrowsingSavedSnapshot());
    c.deleteSnapshot(older);
    EXPECT_FALSE(c.processStore().isBrowsingSavedSnapshot());
    EXPECT_TRUE(c.preferences().savedTreeSnapshots.empty());
}

TEST_F(AppCoordinatorSnapshotsTest, ExportOffersTheTreeOnScreen) {
    AppCoordinator &c = make();
    c.snapshotLibrary().exportCurrentTreeSnapshot();  // before the first poll: no panel, but the reason
    EXPECT_TRUE(exportPanel->offered.empty());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText, core::text("snapshot.export.empty.loading"));

    Access::deliver(c, snapshot(1, smallTree()));
    // The focused subtree and the selection are set to different processes, so the export shows
    // which one feeds which field: 10 becomes the capture's root and 11 its focus.
    c.focusSubtree(row(10, 1));
    c.selectProcess(id(11));
    c.snapshotLibrary().exportCurrentTreeSnapshot();
    ASSERT_EQ(exportPanel->offered.size(), 1u);
    // This reference points into the panel's vector, which the second export below may reallocate,
    // so it must not be used after that call.
    const core::QlmSnapshotDocument &document = exportPanel->offered[0].document;
    EXPECT_EQ(document.capture.rootIdentities, (std::vector<core::ProcessIdentity>{id(10)}));
    EXPECT_EQ(document.capture.focusIdentity, id(11));
    EXPECT_EQ(document.appVersion, SnapshotLibrary::appVersionString());
    EXPECT_FALSE(exportPanel->offered[0].suggestedName);

    // A saved snapshot brings its own name as the suggestion. It must carry no focus, even though
    // process 11 is still selected in the live tree.
    core::SavedTreeSnapshot saved{QUuid::createUuid(), QStringLiteral("before the update"), clock.now(), smallTree()};
    c.exportSavedSnapshot(saved);
    EXPECT_EQ(exportPanel->offered.back().suggestedName, saved.name);
    EXPECT_FALSE(exportPanel->offered.back().document.capture.focusIdentity);
}

// The recording panel reports its outcome from inside exportDocument, so by the time
// freezeAndExportSnapshot returns the coordinator has already heard of the cancel or the saved
// path. The four cases cross both outcomes with a tree that was or was not frozen beforehand.
TEST_F(AppCoordinatorSnapshotsTest, FreezeAndExportLeavesTheTreeFrozenWhateverThePanelsOutcome) {
    const struct {
        bool frozenBefore;
        std::optional<QString> saved;
    } cases[] = {
        {false, std::nullopt},  // cancelled
        {false, QStringLiteral("/tmp/t.qlmsnapshot")},
        {true, std::nullopt},
        {true, QStringLiteral("/tmp/t.qlmsnapshot")},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.frozenBefore << " " << k.saved.has_value());
        // make() hands the current panel to the coordinator it builds, so the new panel has to be
        // in place before that call. A fresh panel for each case also makes the count of one offer
        // below belong to that case alone.
        built.reset();
        exportPanel = std::make_shared<RecordingExportPanel>();
        exportPanel->savedPath = k.saved;
        AppCoordinator &c = make();
        Access::deliver(c, snapshot(1, smallTree()));
        c.processStore().setFrozen(k.frozenBefore);
        c.freezeAndExportSnapshot();
        ASSERT_EQ(exportPanel->offered.size(), 1u);
        EXPECT_TRUE(c.processStore().isFrozen());
        // Runs whatever the export may have queued on the event loop, so that a thaw arriving late
        // would be caught by the second check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.processStore().isFrozen());
    }
}

TEST_F(AppCoordinatorSnapshotsTest, FreezeAndExportStaysFrozenWhenTheWriteFailsLater) {
    QTemporaryDir folder;
    // The parent folders are never created, so choosing this path succeeds and only the write
    // itself can fail.
    const QString unwritable = folder.filePath(QStringLiteral("missing/folder/t.qlmsnapshot"));
    writingPanel = std::make_shared<FileDialogSnapshotExportPanel>(
        *alerts, *recent, nullptr, [&](const QString &) { return std::optional<QString>(unwritable); });
    AppCoordinator &c = make();
    Access::deliver(c, snapshot(1, smallTree()));
    c.freezeAndExportSnapshot();
    EXPECT_TRUE(c.processStore().isFrozen());
    // The failure arrives after the export call has returned. Waiting here turns the event loop
    // until the alert appears, or gives up after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts->shown.empty(); }, 5000));
    EXPECT_TRUE(c.processStore().isFrozen());  // only the user ends this freeze
    EXPECT_TRUE(recent->noted.isEmpty());
}

TEST_F(AppCoordinatorSnapshotsTest, AnExportStuckInItsWriteHoldsUpNeitherTheCoordinatorNorItsEnd) {
    const auto fifo = quillmoor::testing::StuckFifo::make(QStringLiteral("stuck.qlmsnapshot"));
    // The writer captures the fifo by value, and so shares its ownership: the write may still be
    // blocked in it when the coordinator and the panel are gone.
    writingPanel = std::make_shared<FileDialogSnapshotExportPanel>(
        *alerts, *recent, nullptr, [&](const QString &) { return std::optional<QString>(fifo->path()); },
        [fifo](const core::QlmSnapshotDocument &, const QString &) {
            fifo->openForWriting();
            return std::optional<core::SnapshotFileError>();
        });
    AppCoordinator &c = make();
    Access::deliver(c, snapshot(1, smallTree()));
    c.freezeAndExportSnapshot();
    // Had the export waited for the write, this line would be reached only after the watchdog had
    // opened the fifo. A false answer therefore shows that the call returned while the write was
    // still stuck.
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the export waited for the write";
    EXPECT_TRUE(c.processStore().isFrozen());

    bool answered = false;
    // A queued call runs only when the event loop reaches the coordinator, so an answer shows that
    // its thread still serves events during the stuck write.
    QMetaObject::invokeMethod(&c, [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));

    // The coordinator goes first and the fixture's own share of the panel second, so neither is
    // kept alive by the test when the write ends. The watchdog is asked again before release(), as
    // afterwards the answer would say nothing about waiting.
    built.reset();
    writingPanel.reset();
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the coordinator's end waited for the write";
    fifo->release();
    ASSERT_TRUE(passFileLaneBarrier(fifo->path()));  // the write has returned and what it posted is delivered
    // The write did run and come back, which gives the two checks below their meaning: its late
    // outcome reached neither the alerts nor the recent documents.
    EXPECT_EQ(fifo->opensReturned(), 1);
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_TRUE(recent->noted.isEmpty());
}

// The capture's name serves only when no suggestion is given. A blank suggestion still counts as
// given and ends up as the plain "Snapshot", not as the capture's name. Surrounding spaces are
// dropped, slashes become hyphens so that the result is a single path component, and an extension
// already present is not added twice.
TEST(SnapshotExportPanelTest, SuggestedFileNames) {
    core::QlmSnapshotDocument document;
    document.capture.name = QStringLiteral("  Capture 1/2  ");
    const struct {
        std::optional<QString> suggested;
        QString expected;
    } cases[] = {
        {std::nullopt, QStringLiteral("Capture 1-2.qlmsnapshot")},
        {QStringLiteral("   "), QStringLiteral("Snapshot.qlmsnapshot")},
        {QStringLiteral("done.qlmsnapshot"), QStringLiteral("done.qlmsnapshot")},
        {QStringLiteral("a/b/c"), QStringLiteral("a-b-c.qlmsnapshot")},
    };
    for (const auto &c : cases) EXPECT_EQ(SnapshotExportPanel::suggestedFileName(document, c.suggested), c.expected);
}

// Adds a temporary folder, and helpers that write documents into it and carry one opening through
// to its end. The folder is removed with the fixture, after the test body is done.
class AppCoordinatorDocumentTest : public CoordinatorFixture {
protected:
    QString writeFile(const char *name, const QByteArray &bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        // The file is closed, and its buffer written out, when this object goes out of scope on
        // return, so the caller gets the path of a complete file.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QByteArray documentBytes(int64_t schemaVersion, std::vector<core::ProcessSummary> rows) {
        core::QlmSnapshotDocument document;
        document.schemaVersion = schemaVersion;
        document.capturedAt = clock.now();
        document.appVersion = QStringLiteral("1.0");
        document.capture.name = QStringLiteral("lunch");
        // The count has to be taken before the rows are moved away on the next line.
        document.capture.processCount = static_cast<int64_t>(rows.size());
        document.capture.processes = std::move(rows);
        document.capture.focusIdentity = id(10);
        // If encoding yields an error instead of bytes, std::get throws and the test fails here
        // rather than on a misleading later check.
        return std::get<QByteArray>(core::SnapshotDocumentCodec::encode(document));
    }
    // The document is read on a worker; its outcome is handed back through the executor.
    void openAndSettle(AppCoordinator &c, const QString &path) {
        // Waits for one post more than are already queued, so an earlier result still waiting is
        // not taken for this one. Running the queue then delivers all of them, the earlier ones
        // included.
        const std::size_t before = executor->postedCount();
        c.openSnapshotDocument(path);
        ASSERT_TRUE(executor->waitForPosted(before + 1));
        executor->runPosted();
    }
    QString folderNamed(const char *name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(AppCoordinatorDocumentTest, OpeningErrorsShowTheMatchingAlertAndQueueNothing) {
    AppCoordinator &c = make();
    const QString unsupported = QStringLiteral("The snapshot was written by a newer version of Quillmoor Explorer.");
    const QString invalid = QStringLiteral("The file is not a valid Quillmoor snapshot.");
    const QString unreadable = QStringLiteral("The file could not be opened.");
    const struct {
        const char *name;
        QString path;
        QString message;
        QString informative;
    } cases[] = {
        {"newer schema", writeFile("newer.qlmsnapshot", documentBytes(7, smallTree())), unsupported, QStringLiteral("7")},
        {"malformed", writeFile("broken.qlmsnapshot", "{ not json"), invalid, {}},
        {"empty capture", writeFile("empty.qlmsnapshot", documentBytes(1, {})), invalid, {}},
        // A file that could not be read is not judged: the alert says it could not be opened, and why.
        {"missing file", folder.filePath(QStringLiteral("absent.qlmsnapshot")), unreadable,
         core::systemErrorText(ENOENT)},
        {"a folder", folderNamed("folder.qlmsnapshot"), unreadable,
         QStringLiteral("\u201C%1\u201D is a folder, not a file.").arg(folder.filePath(QStringLiteral("folder.qlmsnapshot")))},
        {"a device", QStringLiteral("/dev/zero"), unreadable,
         QStringLiteral("\u201C/dev/zero\u201D is not a file but a device, pipe or socket.")},
    };
    for (const auto &k : cases) {
        // Cleared for each case, so that exactly one alert is counted against the path just
        // opened.
        alerts->shown.clear();
        openAndSettle(c, k.path);
        ASSERT_EQ(alerts->shown.size(), 1u) << k.name;
        EXPECT_EQ(alerts->shown[0].style, AlertRequest::Style::warning) << k.name;
        EXPECT_EQ(alerts->shown[0].messageText, k.message) << k.name;
        EXPECT_EQ(alerts->shown[0].informativeText, k.informative) << k.name;
    }
    EXPECT_TRUE(c.snapshotLibrary().pendingSnapshotWindowRequests().empty());
    EXPECT_TRUE(recent->noted.isEmpty());
}

TEST_F(AppCoordinatorDocumentTest, OpeningADocumentTwiceQueuesTwoWindows) {
    AppCoordinator &c = make();
    const QString path = writeFile("lunch.qlmsnapshot", documentBytes(1, smallTree()));
    c.openSnapshotDocument(path);
    EXPECT_TRUE(c.snapshotLibrary().pendingSnapshotWindowRequests().empty());  // nothing is read on this thread
    // The first result is left in the queue on purpose. With it known to be there, openAndSettle
    // starts from a count of 1, waits for 2 and runs both, which gives the two requests below.
    ASSERT_TRUE(executor->waitForPosted(1));
    openAndSettle(c, path);
    const auto &requests = c.snapshotLibrary().pendingSnapshotWindowRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].snapshot.id, requests[1].snapshot.id);
    EXPECT_NE(requests[0].id, requests[1].id);
    for (const auto &request : requests) {
        EXPECT_EQ(request.documentPath, path);
        EXPECT_EQ(request.snapshot.name, QStringLiteral("lunch"));
        EXPECT_EQ(request.focusIdentity, id(10));
        EXPECT_EQ(request.snapshot.processes.size(), smallTree().size());
    }
    EXPECT_EQ(recent->noted, QStringList({path, path}));
    EXPECT_TRUE(alerts->shown.empty());
}

// A document is read on the file worker, not on Qt's global pool: with every thread of that pool held by jobs
// stuck on a hung file system, the document still opens.
TEST_F(AppCoordinatorDocumentTest, OpeningDoesNotWaitForTheGlobalPool) {
    AppCoordinator &c = make();
    const QString path = writeFile("lunch.qlmsnapshot", documentBytes(1, smallTree()));
    QThreadPool &pool = *QThreadPool::globalInstance();
    std::latch release(1);
    // One blocked job for each thread the pool may use leaves it no thread for further work until
    // the latch opens.
    for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([&release] { release.wait(); });
    c.openSnapshotDocument(path);
    // The result is kept and asserted only after the pool is done. A failed assertion here would
    // leave the test while the jobs still wait on the local latch.
    const bool read = executor->waitForPosted(1);
    release.count_down();
    pool.waitForDone();
    ASSERT_TRUE(read);
    executor->runPosted();
    EXPECT_EQ(c.snapshotLibrary().pendingSnapshotWindowRequests().size(), 1u);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
