// The pure mappings of automation: exported file names, the selection handed over by other programs,
// and the launcher shortcuts with their desktop actions.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "Automation/ExportFileName.h"
#include "Automation/QuillmoorShortcuts.h"
#include "Automation/ServicesProvider.h"
#include "Shell/ExternalActionRouter.h"
#include "StuckFifo.h"
#include "Support/FileJobs.h"
#include "TestPaths.h"

namespace quillmoor::appkit {
namespace {

using Query = core::ProcessLookupQuery;

TEST(ExportFileName, NamesNeverEscapeTheFolderOrHide) {
    struct Case {
        QString name;
        const char *expected;
    };
    // Slashes, backslashes, control characters and the right-to-left override each become one
    // dash, and leading dots and blanks go. So "../../etc/passwd" loses its first two dots and
    // keeps the later pair, which no longer forms a path: "-..-etc-passwd". A name with nothing
    // left, such as " ...", falls back to "Process Tree". The override matters because it would
    // display "gnp.exe" backwards, as if the file ended in "png".
    const Case cases[] = {
        {QStringLiteral("Snapshot 2024-01-01 10.00"), "Snapshot 2024-01-01 10.00"},
        {QStringLiteral("../../etc/passwd"), "-..-etc-passwd"},
        {QStringLiteral("a/b\\c"), "a-b-c"},
        {QStringLiteral(".hidden"), "hidden"},
        {QStringLiteral(" ..."), "Process Tree"},
        {QStringLiteral("line\nbreak\ttab\u0007bell"), "line-break-tab-bell"},
        {QStringLiteral("rtl\u202Egnp.exe"), "rtl-gnp.exe"},
        {QString(), "Process Tree"},
        {QStringLiteral("   "), "Process Tree"},
        {QStringLiteral("Überblick"), "Überblick"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExportFileName::sanitized(c.name), QString::fromUtf8(c.expected)) << qPrintable(c.name);
    }
    // The name part is sanitized as above, and the suffix follows it.
    EXPECT_EQ(ExportFileName::snapshotFileName(QStringLiteral("x/y")), QStringLiteral("x-y.qlmsnapshot"));
    EXPECT_EQ(ExportFileName::sanitized(QString(500, QLatin1Char('a'))).size(), 120);
    // A cut never splits a surrogate pair.
    const QString emoji = QString(119, QLatin1Char('a')) + QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units, so the name has 121 against a limit of 120. Cutting at 120
    // would leave half a pair, so the whole emoji goes and 119 units remain.
    EXPECT_EQ(ExportFileName::sanitized(emoji), QString(119, QLatin1Char('a')));
}

TEST(ServicesProvider, FirstQualifyingFileElseTheTrimmedText) {
    // Stands in for the look at the disk, so the cases do not depend on what is installed. It
    // accepts bash alone, which means the desktop entry below has to qualify by another route.
    const auto executable = [](const QString &path) { return path == QLatin1String("/usr/bin/bash"); };
    const QUrl doc = QUrl::fromLocalFile(QStringLiteral("/home/demo/t.qlmsnapshot"));
    const QUrl plain = QUrl::fromLocalFile(QStringLiteral("/home/demo/notes.txt"));
    const QUrl desktopEntry = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/org.gnome.Terminal.desktop"));
    const QUrl bash = QUrl::fromLocalFile(QStringLiteral("/usr/bin/bash"));
    struct Case {
        const char *label;
        QList<QUrl> urls;
        std::optional<QString> text;
        std::optional<ExternalActionRequest> expected;
    };
    // Text counts only when no file qualifies. In the capitals case the suffix does not match and
    // the predicate refuses the path, so " x " is used, trimmed to "x". The remote document has no
    // text to fall back on and gives no request at all.
    const Case cases[] = {
        {"document wins over text", {doc}, QStringLiteral("bash"), ExternalActionRequest::openSnapshot(doc)},
        {"document after a plain file", {plain, doc}, std::nullopt, ExternalActionRequest::openSnapshot(doc)},
        {"desktop entry", {plain, desktopEntry}, std::nullopt,
         ExternalActionRequest::inspect(Query::byExecutablePath(desktopEntry.toLocalFile()))},
        {"executable", {bash}, std::nullopt, ExternalActionRequest::inspect(Query::byExecutablePath(bash.toLocalFile()))},
        {"capitals are no document", {QUrl::fromLocalFile(QStringLiteral("/tmp/T.QLMSNAPSHOT"))}, QStringLiteral(" x "),
         ExternalActionRequest::inspect(Query::byPlainText(QStringLiteral("x")))},
        {"remote document is never fetched", {QUrl(QStringLiteral("https://example.org/t.qlmsnapshot"))},
         std::nullopt, std::nullopt},
        {"trimmed name", {}, QStringLiteral("  nginx \n"),
         ExternalActionRequest::inspect(Query::byPlainText(QStringLiteral("nginx")))},
        {"only blanks", {}, QStringLiteral(" \n\t "), std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ServicesProvider::request(c.urls, c.text, executable), c.expected) << c.label;
    }
}

TEST(ServicesProvider, ASelectionWhoseFileNeverAnswersHoldsUpNeitherTheGuiThreadNorTheRoutersEnd) {
    // Telling an executable apart stats the file; here that look never returns until the test lets go.
    const auto fifo = quillmoor::testing::StuckFifo::make(QStringLiteral("tool"));
    // Captured by value, since the look runs outside the call that hands it over and can outlast
    // it.
    const auto stuckTest = [fifo](const QString &) { return fifo->openForWriting(); };
    auto router = std::make_unique<ExternalActionRouter>();
    ServicesProvider::routeSelection(router.get(), {QUrl::fromLocalFile(fifo->path())}, QStringLiteral("bash"), stuckTest);
    // Had the look run on this thread, routeSelection would have come back only after the watchdog
    // let the file go, so an unset flag shows that it ran elsewhere.
    EXPECT_FALSE(fifo->releasedByWatchdog()) << "the selection waited for the file";
    bool answered = false;
    // A queued call runs only when the event loop turns, so its answer shows that the GUI thread
    // is still free while the look is stuck. Nothing may be pending yet, because the file has not
    // been judged.
    QMetaObject::invokeMethod(router.get(), [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_FALSE(router->pending().has_value());

    // A router that lives gets the request once the look returns; one that went gets nothing.
    fifo->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->pending().has_value(); }, 5000));
    // The file wins over the text "bash" that was passed along with it, even though its answer
    // came late.
    EXPECT_EQ(router->pending(), ExternalActionRequest::inspect(Query::byExecutablePath(fifo->path())));

    const auto second = quillmoor::testing::StuckFifo::make(QStringLiteral("tool"));
    ServicesProvider::routeSelection(router.get(), {QUrl::fromLocalFile(second->path())}, std::nullopt,
                                     [second](const QString &) { return second->openForWriting(); });
    // The router must go before the release: the look is then still blocked, and its answer is
    // bound to come after the router's end.
    router.reset();
    second->release();
    ASSERT_TRUE(second->waitForOpens(1));
    // The late answer finds no router. A marker queued on the same lane reaches the GUI thread after it, so
    // once the marker ran, so did the answer, here and not in a later test.
    // Shared, not on the stack: should the wait give up, the marker still lands after this test.
    const auto markerRan = std::make_shared<bool>(false);
    // The key is the URL of the same file, which is what puts the marker behind the look. The
    // marker is sent to the application object because the router no longer exists.
    core::FileJobs::post(QUrl::fromLocalFile(second->path()).toString(), [markerRan] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [markerRan] { *markerRan = true; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return *markerRan; }, 60'000));
}

TEST(QuillmoorShortcuts, FourShortcutsSevenPhrasesEachEndingWithTheName) {
    // Kept as a reference because the lookup below is compared by address: forDesktopAction has to
    // return an element of this very list, and a copy would fail.
    const auto &shortcuts = QuillmoorShortcuts::appShortcuts();
    ASSERT_EQ(shortcuts.size(), 4u);
    EXPECT_EQ(shortcuts[0].intent, ShortcutIntent::find);
    EXPECT_EQ(shortcuts[1].intent, ShortcutIntent::inspect);
    EXPECT_EQ(shortcuts[2].intent, ShortcutIntent::exportTree);
    EXPECT_EQ(shortcuts[3].intent, ShortcutIntent::freeze);
    qsizetype phrases = 0;
    for (const AppShortcut &shortcut : shortcuts) {
        for (const QString &phrase : shortcut.phrases) {
            ++phrases;
            EXPECT_TRUE(phrase.endsWith(QLatin1String(" in Quillmoor Explorer"))) << qPrintable(phrase);
            EXPECT_FALSE(phrase.contains(QLatin1Char('{')));
        }
        EXPECT_EQ(QuillmoorShortcuts::forDesktopAction(shortcut.desktopAction), &shortcut);
    }
    // The sum over all four shortcuts, not a count for each.
    EXPECT_EQ(phrases, 7);
    EXPECT_EQ(QuillmoorShortcuts::forDesktopAction(QStringLiteral("kill-process")), nullptr);
}

TEST(QuillmoorShortcuts, TheDesktopEntryDeclaresExactlyTheseActions) {
    QFile file(QString::fromStdString(quillmoor::testing::testSourceDir() + "/packaging/org.quillmoor.explorer.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString entry = QString::fromUtf8(file.readAll());
    // Without the multiline option, ^ would match only at the start of the whole file and the
    // Actions line further down would not be found.
    const QRegularExpression actionsLine(QStringLiteral("^Actions=(.*)$"), QRegularExpression::MultilineOption);
    const auto match = actionsLine.match(entry);
    ASSERT_TRUE(match.hasMatch());
    // Desktop entry lists may end with a semicolon: "a;b;" splits into "a", "b" and an empty part,
    // which is dropped here.
    QStringList declared = match.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList expected;
    for (const AppShortcut &shortcut : QuillmoorShortcuts::appShortcuts()) {
        expected << shortcut.desktopAction;
        // Each action starts the program with its name, which a running instance receives by ActivateAction.
        EXPECT_TRUE(entry.contains(QStringLiteral("[Desktop Action %1]\n").arg(shortcut.desktopAction)));
        // The line break belongs to the match, so a longer action name that merely begins with
        // this one does not count.
        EXPECT_TRUE(entry.contains(QStringLiteral("--action=%1\n").arg(shortcut.desktopAction)));
    }
    // Compares order as well as content, so an action added, removed or moved on one side only
    // fails here.
    EXPECT_EQ(declared, expected);
}

}  // namespace
}  // namespace quillmoor::appkit
