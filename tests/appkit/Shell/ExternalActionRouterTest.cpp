// The router's pending slot, what waits for the tree's first rows, its delivery of each request kind, and
// how each lookup status of an inspect request turns into a selection, a document or a tree search.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FakeExternalActionTarget.h"
#include "Shell/ExternalActionRouter.h"

namespace quillmoor::appkit {
namespace {

using testing::FakeExternalActionTarget;
using testing::idOf;
using testing::row;
using Query = core::ProcessLookupQuery;

std::vector<core::ProcessSummary> desktop() {
    return {row(1, "systemd", "/usr/lib/systemd/systemd", 0, 0), row(100, "bash", "/usr/bin/bash"),
            row(101, "bash", "/usr/bin/bash"), row(102, "bash", "/usr/bin/bash"),
            row(200, "nginx", "/usr/sbin/nginx", 0), row(201, "nginx: worker process", "/usr/sbin/nginx", 33)};
}

TEST(ExternalActionRouter, KeepsOnlyTheNewestRequestUntilAttached) {
    ExternalActionRouter router;
    router.route(ExternalActionRequest::search(QStringLiteral("first")));
    router.enqueue(ExternalActionRequest::search(QStringLiteral("second")));
    EXPECT_EQ(router.pending(), ExternalActionRequest::search(QStringLiteral("second")));

    FakeExternalActionTarget target(desktop());
    router.attach(&target);
    EXPECT_FALSE(router.pending().has_value());
    EXPECT_EQ(target.store.searchQuery(), QStringLiteral("second"));
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "searchFocus"}));

    // Attached: delivered at once, never kept; attaching again delivers nothing more.
    target.calls.clear();
    router.route(ExternalActionRequest::search(QStringLiteral("third")));
    router.attach(&target);
    router.consumePendingIfNeeded();
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "searchFocus"}));
}

TEST(ExternalActionRouter, ATargetThatGoesAwayLeavesTheRouterUnattached) {
    ExternalActionRouter router;
    auto target = std::make_unique<FakeExternalActionTarget>(desktop());
    router.attach(target.get());
    ASSERT_EQ(router.target(), target.get());
    target.reset();
    EXPECT_EQ(router.target(), nullptr);
    router.route(ExternalActionRequest::search(QStringLiteral("later")));
    EXPECT_TRUE(router.pending().has_value());

    FakeExternalActionTarget next(desktop());
    router.attach(&next);
    EXPECT_EQ(next.store.searchQuery(), QStringLiteral("later"));
}

TEST(ExternalActionRouter, InspectTurnsEachLookupStatusIntoItsEffect) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("saved.qlmsnapshot"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();

    struct Case {
        const char *label;
        Query query;
        QStringList calls;
        QString search;                          // the store's search text afterwards
        std::optional<core::ProcessIdentity> selected;
    };
    const Case cases[] = {
        {"one pid", Query::byPid(200, 200000), {"activate", "front", "reloadInspector", "treeFocus"}, {}, idOf(200)},
        {"one name", Query::byPlainText(QStringLiteral("  systemd \n")),
         {"activate", "front", "reloadInspector", "treeFocus"}, {}, idOf(1)},
        // Three processes that share one name: that name, once.
        {"shared name", Query::byName(QStringLiteral("bash")), {"activate", "front", "searchFocus"},
         QStringLiteral("bash"), std::nullopt},
        // Different names: the words of the request, not an impossible search of all names.
        {"different names", Query::byExecutablePath(QStringLiteral("/usr/sbin/nginx")),
         {"activate", "front", "searchFocus"}, QStringLiteral("path:/usr/sbin/nginx"), std::nullopt},
        {"ended pid", Query::byPid(300, 300000), {"activate", "front", "searchFocus"}, QStringLiteral("pid:300"),
         std::nullopt},
        {"reused pid", Query::byPid(200, 5), {"activate", "front", "searchFocus"}, QStringLiteral("pid:200"),
         std::nullopt},
        {"unknown name", Query::byName(QStringLiteral("nothing")), {"activate", "front", "searchFocus"},
         QStringLiteral("nothing"), std::nullopt},
        {"document named in text", Query::byPlainText(document), {"activate", "front", "open:" + document}, {},
         std::nullopt},
        {"document query without file", Query::bySnapshotFile(QUrl(QStringLiteral("https://example.org/x.qlmsnapshot"))),
         {"activate", "front"}, {}, std::nullopt},
        // A folder or a device handed over as a file: no process runs it, and an empty search would say
        // nothing; it goes where a document goes, whose alert says why it cannot be opened.
        {"a folder", Query::byExecutablePath(folder.path()), {"activate", "front", "open:" + folder.path()}, {},
         std::nullopt},
        {"a device", Query::byExecutablePath(QStringLiteral("/dev/zero")), {"activate", "front", "open:/dev/zero"}, {},
         std::nullopt},
        {"a file no process runs", Query::byExecutablePath(document), {"activate", "front", "searchFocus"},
         QStringLiteral("path:") + document, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeExternalActionTarget target(desktop());
        ExternalActionRouter router;
        router.attach(&target);
        router.route(ExternalActionRequest::inspect(c.query));
        (void)QTest::qWaitFor([&] { return target.calls == c.calls; }, 5000);  // a text or path finishes later
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(target.store.searchQuery(), c.search);
        EXPECT_EQ(target.store.selectedIdentity(), c.selected);
        EXPECT_FALSE(target.store.isFrozen());
    }
}

TEST(ExternalActionRouter, APlainTextIsLookedUpAfterTheRouteReturnsAndOnlyWhileSomeoneListens) {
    // Whether the text names a file is asked on a file worker (the file may sit on a mount that never
    // answers); the lookup finishes on the GUI thread with the target attached then.
    FakeExternalActionTarget target(desktop());
    ExternalActionRouter router;
    router.attach(&target);
    router.route(ExternalActionRequest::inspect(Query::byPlainText(QStringLiteral("nginx"))));
    EXPECT_EQ(target.calls, (QStringList{"activate", "front"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.store.selectedIdentity() == idOf(200); }, 5000));

    // A target detached, or a router gone, before the answer: nothing more happens.
    target.calls.clear();
    router.route(ExternalActionRequest::inspect(Query::byPlainText(QStringLiteral("bash"))));
    router.detach();
    auto gone = std::make_unique<ExternalActionRouter>();
    gone->attach(&target);
    gone->route(ExternalActionRequest::inspect(Query::byPlainText(QStringLiteral("bash"))));
    gone.reset();
    QTest::qWait(100);
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "activate", "front"}));
    EXPECT_EQ(target.store.searchQuery(), QString());
}

TEST(ExternalActionRouter, FoundProcessFreezesFirstOnlyWhenThePreferenceSaysSo) {
    for (const bool alreadyFrozen : {false, true}) {
        FakeExternalActionTarget target(desktop());
        target.freezePreference = true;
        target.store.setFrozen(alreadyFrozen);
        ExternalActionRouter router;
        router.attach(&target);
        router.route(ExternalActionRequest::inspect(Query::byPid(100)));
        EXPECT_TRUE(target.store.isFrozen());
        EXPECT_EQ(target.store.selectedIdentity(), idOf(100));
    }
    FakeExternalActionTarget off(desktop());
    ExternalActionRouter router;
    router.attach(&off);
    router.route(ExternalActionRequest::inspect(Query::byPid(100)));
    EXPECT_FALSE(off.store.isFrozen());
}

TEST(ExternalActionRouter, HandoffsActOnlyOnLiveIdentities) {
    using Signal = core::ProcessControlSignalKind;
    struct Case {
        const char *label;
        ExternalActionRequest request;
        QStringList calls;
        std::optional<core::ProcessIdentity> selected;
    };
    const Case cases[] = {
        {"quit", ExternalActionRequest::handoffKill(idOf(100), Signal::terminate),
         {"activate", "front", "reloadInspector", "action:12:100"}, idOf(100)},
        {"force quit", ExternalActionRequest::handoffKill(idOf(100), Signal::forceTerminate),
         {"activate", "front", "reloadInspector", "action:13:100"}, idOf(100)},
        {"suspend", ExternalActionRequest::handoffKill(idOf(100), Signal::suspend),
         {"activate", "front", "reloadInspector", "action:14:100"}, idOf(100)},
        {"resume", ExternalActionRequest::handoffKill(idOf(100), Signal::resume),
         {"activate", "front", "reloadInspector", "action:15:100"}, idOf(100)},
        {"kill ended", ExternalActionRequest::handoffKill({100, 1}, Signal::forceTerminate), {"activate", "front"},
         std::nullopt},
        {"sample", ExternalActionRequest::handoffSample(idOf(200)), {"activate", "front", "reloadInspector", "sample:200"},
         idOf(200)},
        {"sample ended", ExternalActionRequest::handoffSample(idOf(999)), {"activate", "front"}, std::nullopt},
        {"reveal", ExternalActionRequest::revealExecutable(idOf(1)), {"activate", "front", "reveal:1"}, std::nullopt},
        {"reveal ended", ExternalActionRequest::revealExecutable(idOf(999)), {"activate", "front"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeExternalActionTarget target(desktop());
        ExternalActionRouter router;
        router.attach(&target);
        router.route(c.request);
        EXPECT_EQ(target.calls, c.calls);
        EXPECT_EQ(target.store.selectedIdentity(), c.selected);
    }
}

TEST(ExternalActionRouter, DocumentsOpenInTheirOwnWindowAndOnlyFromThisMachine) {
    FakeExternalActionTarget target(desktop());
    ExternalActionRouter router;
    router.attach(&target);
    router.route(ExternalActionRequest::openSnapshot(QUrl::fromLocalFile(QStringLiteral("/tmp/a b.qlmsnapshot"))));
    EXPECT_EQ(target.calls, (QStringList{"activate", "open:/tmp/a b.qlmsnapshot"}));

    target.calls.clear();
    router.route(ExternalActionRequest::openSnapshot(QUrl(QStringLiteral("https://example.org/a.qlmsnapshot"))));
    router.route(ExternalActionRequest::openSnapshot(QUrl(QStringLiteral("sftp://host/a.qlmsnapshot"))));
    EXPECT_EQ(target.calls, (QStringList{"activate", "activate"}));
}

TEST(ExternalActionRouter, RequestsBeforeTheTreesFirstRowsWaitForThemAndAreCarriedOutOnceInOrder) {
    // The window is up, its tree not yet: the first poll has not come back.
    FakeExternalActionTarget target;
    target.gate.setOpen(false);
    ExternalActionRouter router;
    // This start's own request, kept before the window attached, waits like the rest.
    router.route(ExternalActionRequest::handoffSample(idOf(101)));
    router.attach(&target);
    router.later([](ExternalActionTarget &t) { t.freezeAndExportSnapshot(); });
    router.route(ExternalActionRequest::inspect(Query::byPid(200, 200000)));
    router.routeLater(ExternalActionRequest::handoffKill(idOf(100), core::ProcessControlSignalKind::terminate));
    // A document and the search field need no tree: they go at once, and so does the keyboard of the waiting
    // inspection.
    router.route(ExternalActionRequest::openSnapshot(QUrl::fromLocalFile(QStringLiteral("/tmp/t.qlmsnapshot"))));
    router.route(ExternalActionRequest::search(QStringLiteral("first")));
    QTest::qWait(20);
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "searchFocusKeepingText",  // the inspection's keyboard
                                         "activate", "open:/tmp/t.qlmsnapshot",         // the document
                                         "activate", "front", "searchFocus"}));          // the search
    EXPECT_EQ(target.store.searchQuery(), QStringLiteral("first"));
    EXPECT_EQ(router.waitingCount(), 4u);

    // The rows come: each waiting request in turn, on a turn of its own, so a dialog one of them holds open
    // (its own event loop) does not hold up the next.
    target.calls.clear();
    target.setRows(desktop());
    int dialogs = 0;
    bool nextRanWhileAsking = false;
    target.whileAsking = [&] {
        if (dialogs++ == 0) {
            nextRanWhileAsking = QTest::qWaitFor([&] { return target.calls.contains(QStringLiteral("treeFocus")); }, 5000);
        }
    };
    target.gate.setOpen(true);
    EXPECT_TRUE(target.calls.isEmpty()) << "nothing runs inside the signal that opened the gate";
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.waitingCount() == 0 && target.calls.size() >= 13; }, 5000))
        << target.calls.join(u',').toStdString();
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "reloadInspector", "sample:101",  // the sample's
                                         "freezeAndExport",                                    // dialog up...
                                         "activate", "front", "reloadInspector", "treeFocus",  // ...the inspect
                                         "activate", "front", "reloadInspector", "action:12:100"}));
    EXPECT_TRUE(nextRanWhileAsking);
    EXPECT_EQ(target.store.selectedIdentity(), idOf(100));

    // Once each: closing and opening again carries nothing out twice; from now on requests go at once.
    target.gate.setOpen(false);
    target.gate.setOpen(true);
    QTest::qWait(20);
    EXPECT_EQ(target.calls.size(), 13);
    target.calls.clear();
    router.route(ExternalActionRequest::inspect(Query::byPid(200, 200000)));
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "reloadInspector", "treeFocus"}));
}

TEST(ExternalActionRouter, WaitingRequestsGoWithTheirTarget) {
    FakeExternalActionTarget target;
    target.gate.setOpen(false);
    ExternalActionRouter router;
    router.attach(&target);
    router.route(ExternalActionRequest::handoffSample(idOf(100)));
    router.later([](ExternalActionTarget &t) { t.exportProcessTree(); });
    // The program begins to end: what waited is not carried out meanwhile.
    router.detach();
    target.gate.setOpen(true);
    QTest::qWait(20);
    EXPECT_TRUE(target.calls.isEmpty());
    EXPECT_EQ(router.waitingCount(), 0u);

    // A target that goes away takes what waited for it along.
    auto gone = std::make_unique<FakeExternalActionTarget>();
    gone->gate.setOpen(false);
    router.attach(gone.get());
    router.route(ExternalActionRequest::handoffSample(idOf(100)));
    gone.reset();
    target.calls.clear();
    router.attach(&target);
    QTest::qWait(20);
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST(ExternalActionRouter, SearchKeepsTheTextAsGivenAndASearchWithoutTextKeepsTheUsers) {
    FakeExternalActionTarget target(desktop());
    ExternalActionRouter router;
    router.attach(&target);
    router.route(ExternalActionRequest::search(QStringLiteral("  bash  ")));
    EXPECT_EQ(target.store.searchQuery(), QStringLiteral("  bash  "));
    // A launcher's find carries no text: it only sends the keyboard to the field, where the user's text stays,
    // unselected.
    target.calls.clear();
    router.route(ExternalActionRequest::search(QString()));
    EXPECT_EQ(target.store.searchQuery(), QStringLiteral("  bash  "));
    EXPECT_EQ(target.calls, (QStringList{"activate", "front", "searchFocusKeepingText"}));
}

// Before the rows the user may type at once: a waiting inspection sends the keyboard to the search field, and
// once carried out takes it to what it found (the tree, or the search field with the text selected) only when
// the user has not put it anywhere meanwhile.
TEST(ExternalActionRouter, AnInspectionThatWaitsForTheRowsLeavesTheKeyboardWhereTheUserPutItMeanwhile) {
    struct Case {
        const char *label;
        Query query;
        bool userPlacesKeyboard;
        QStringList carriedOut;
    };
    const Case cases[] = {
        {"found, untouched", Query::byPid(200, 200000), false, {"activate", "front", "reloadInspector", "treeFocus"}},
        {"found, the user typed", Query::byPid(200, 200000), true, {"activate", "front", "reloadInspector"}},
        {"searched instead, untouched", Query::byPid(999, 999000), false, {"activate", "front", "searchFocus"}},
        {"searched instead, the user typed", Query::byPid(999, 999000), true, {"activate", "front"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeExternalActionTarget target;
        target.gate.setOpen(false);
        ExternalActionRouter router;
        router.attach(&target);
        router.route(ExternalActionRequest::inspect(c.query));
        EXPECT_EQ(target.calls, (QStringList{"activate", "front", "searchFocusKeepingText"}));
        if (c.userPlacesKeyboard) ++target.keyboardPlacements;

        target.calls.clear();
        target.setRows(desktop());
        target.gate.setOpen(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return router.waitingCount() == 0; }, 5000));
        QTest::qWait(20);
        EXPECT_EQ(target.calls, c.carriedOut);
    }
}

}  // namespace
}  // namespace quillmoor::appkit
