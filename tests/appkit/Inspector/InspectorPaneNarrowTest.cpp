// The inspector at its narrowest (320 wide, as in the default window): every tab is on screen and one click
// away, and long labels and values wrap instead of being cut, in the field rows and in the lists alike.
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "../../design/DesignTestSupport.h"
#include "Inspector/AppInspectorFieldRow.h"
#include "Inspector/InspectorLinesView.h"
#include "Inspector/InspectorListTab.h"
#include "Inspector/InspectorNotedList.h"
#include "Inspector/InspectorPane.h"
#include "Inspector/InspectorWrappedText.h"
#include "InspectorTestSupport.h"
#include "Store/ProcessStore.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;

namespace {

// Drives the pane at a fixed narrow width with canned answers, then checks the wrapping helper and
// the field row on their own. The pane tests share a fixture that loads a process and shows the
// window before a test measures anything; tabs are then switched through the store or by clicks on
// the bar. The later tests need no pane: they compare text before and after breaks are added, what
// a copy yields, and a reused row with a new one.
constexpr int kNarrowest = 320;

// The order of the members matters. The store's initializer uses the querier, so the querier comes
// first. The window is declared after both stores and is therefore destroyed before them, taking
// the pane, its child, with it while the stores that the pane refers to still exist.
struct NarrowPane {
    NarrowPane() : querier(countingQuerier()) {
        core::SecurityDetail security;
        security.signingStatus = QStringLiteral("signed");
        security.signingAuthority = QStringLiteral("libreoffice-core-nogui-with-a-long-package-name");
        security.gatekeeperOrigin = QStringLiteral("installed from the distribution's archive, verified on every start");
        security.architecture = QStringLiteral("x86_64");
        // The answers are put in place before the load further down, because the store asks the
        // querier at that point.
        querier->security = {core::CapabilityState::available(), security};
        core::ThreadInspection threads;
        threads.taskSummary = QStringLiteral("3 threads, 1 running; figures since the inspector last looked");
        threads.threads = {{4242, 12.5, false, QStringLiteral("running")}, {4243, 0, true, QStringLiteral("sleeping")}};
        querier->threads = {core::CapabilityState::available(), threads};
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Without this the layout would impose its minimum size on the window, and the resize to
        // 320 could end up wider than asked.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        pane = new InspectorPane(store, processes, nullptr, {}, &window);
        layout->addWidget(pane);
        store.load(summaryOf(77, 1000, QStringLiteral("soffice.bin")), {});
        settle();
        window.resize(kNarrowest, 720);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
    // Switches by way of the store, not the tab bar, and then runs the posted events, so that
    // pending layout work is done before a caller reads any geometry.
    void showTab(core::InspectorTab tab) {
        store.setSelectedTab(tab);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<core::CountingInspectorQuerier> querier;
    core::InspectorStore store{querier, inlineExecutor()};
    core::ProcessStore processes;
    QWidget window;
    InspectorPane *pane = nullptr;
};

TEST(InspectorPaneNarrowTest, EveryTabIsWholeAndOneClickAway) {
    NarrowPane f;
    QTabBar *bar = f.pane->tabBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 5);
    // A tab bar shows its scroll buttons when the tabs do not fit, so a visible one would mean
    // that some tab is out of reach without scrolling.
    for (QToolButton *arrow : bar->findChildren<QToolButton *>()) EXPECT_FALSE(arrow->isVisible());
    const QRect barArea = bar->rect();
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(barArea.contains(tab)) << i;
        // The English titles fit whole at this width.
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
    }
    // Going from the last tab to the first means the first is clicked when another is selected, so
    // its check cannot pass merely because it was current at the start.
    for (int i = bar->count() - 1; i >= 0; --i) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        EXPECT_EQ(f.store.selectedTab(), core::allInspectorTabs[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(InspectorPaneNarrowTest, LongLabelsAndValuesWrapWhole) {
    WarningRecorder recorder;
    NarrowPane f;
    f.showTab(core::InspectorTab::security);
    int wrapped = 0;
    for (AppInspectorFieldRow *row : f.pane->findChildren<AppInspectorFieldRow *>()) {
        // Rows on the other tabs are hidden, and their geometry says nothing about this width.
        if (!row->isVisible()) continue;
        QLabel *value = row->valueView();
        // Nothing is cut: the whole value is laid out, and the row is as tall as its wrapped lines.
        EXPECT_EQ(InspectorWrappedText::plain(value->text()), row->line().value);
        EXPECT_GE(value->height(), value->heightForWidth(value->width())) << row->line().label.toStdString();
        EXPECT_LE(row->geometry().right(), f.pane->width()) << row->line().label.toStdString();
        // Counts values at least two lines tall, with two pixels of tolerance: at a font height of
        // 16 the threshold is 30, which one line of 16 misses and two lines of 32 pass. The count
        // checked after the loop keeps the test from passing with nothing wrapped.
        if (value->height() > 2 * value->fontMetrics().height() - 2) ++wrapped;
    }
    EXPECT_GE(wrapped, 2);

    // The threads tab's two explanatory lines are readable whole: their rows grow to the wrapped text.
    f.showTab(core::InspectorTab::threads);
    InspectorLinesView *list = f.pane->threadsTab()->findChild<InspectorNotedList *>()->view();
    // Two explanatory rows followed by the two threads the fixture supplies. Row 2 is thus the
    // first thread, whose short text must keep the default height.
    ASSERT_GE(list->model()->rowCount(), 4);
    for (int row = 0; row < 2; ++row) {
        EXPECT_GT(list->rowHeight(row), list->verticalHeader()->defaultSectionSize()) << row;
        EXPECT_EQ(list->rowHeight(row), list->neededRowHeight(row)) << row;
    }
    EXPECT_EQ(list->rowHeight(2), list->verticalHeader()->defaultSectionSize());

    const QDir dir = renderFolder("inspector-gallery");
    for (const Appearance &appearance : appearances()) {
        f.window.setPalette(appearance.palette);
        for (auto [tab, name] : {std::pair{core::InspectorTab::security, "security"},
                                 std::pair{core::InspectorTab::threads, "threads"}}) {
            f.showTab(tab);
            EXPECT_TRUE(saveRender(f.window, dir, QStringLiteral("inspector-narrowest-%1-%2").arg(
                                                      QLatin1String(name), QLatin1String(appearance.name))));
        }
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

// `shown` may add invisible break points to a long run, and `plain` must take them out again to
// give back the exact source. Text that already offers places to break, such as a path with
// slashes, has to come through unchanged.
TEST(InspectorWrappedTextTest, RunsWithoutABreakGetOneAndHugeValuesKeepBothEnds) {
    const struct Case {
        QString text;
        bool breaksAdded;
    } cases[] = {
        {QStringLiteral("matches its package's checksum"), false},
        {QStringLiteral("/usr/lib/x86_64-linux-gnu/libreoffice/program/soffice.bin"), false},
        {QStringLiteral("sha256:") + QString(64, QLatin1Char('f')), true},
        {QStringLiteral("\U0001D400").repeated(20), true},
    };
    for (const Case &c : cases) {
        const QString shown = InspectorWrappedText::shown(c.text);
        EXPECT_EQ(InspectorWrappedText::plain(shown), c.text) << c.text.toStdString();
        EXPECT_EQ(shown != c.text, c.breaksAdded) << c.text.toStdString();
        // Each character of the last case is a surrogate pair, 40 code units for 20 characters. A
        // break put between the two halves would leave a high surrogate without its low one.
        for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
            EXPECT_FALSE(shown.at(i).isHighSurrogate() && !shown.at(i + 1).isLowSurrogate()) << i;
        }
    }
    // 4194314 characters: 4 << 20 of filler and five at each end. The shortened form must keep
    // both ends, with the ellipsis counted within the limit.
    const QString huge = QStringLiteral("HEAD ") + QString(4 << 20, QLatin1Char('x')) + QStringLiteral(" TAIL");
    const QString shown = InspectorWrappedText::plain(InspectorWrappedText::shown(huge));
    EXPECT_TRUE(InspectorWrappedText::isCut(huge));
    EXPECT_LE(shown.size(), InspectorWrappedText::kShownCharacters);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("HEAD ")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" TAIL")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

// What a copy puts on the clipboard is what the user reads: no invisible breaks, and a huge value whole.
TEST(AppInspectorFieldRowTest, CopyGivesTheValueAsItIs) {
    const QString digest = QStringLiteral("sha256:") + QString(64, QLatin1Char('a'));
    const QString huge = QStringLiteral("java -cp ") + QString(20000, QLatin1Char('j')) + QStringLiteral(" Main");
    for (const QString &value : {digest, huge}) {
        QWidget host;
        auto *row = new AppInspectorFieldRow({QStringLiteral("k"), QStringLiteral("Command"), value, true, false}, &host);
        host.resize(320, 400);
        row->resize(320, row->heightForWidth(320));
        host.show();
        QLabel *shown = row->valueView();
        // Selects everything the label displays, which for these values is not the same text as
        // the source; the copy must still yield the source.
        shown->setSelection(0, static_cast<int>(shown->text().size()));
        // With the clipboard emptied, a key press that copies nothing leaves an empty text and
        // fails the comparison.
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(shown, QKeySequence::Copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
        EXPECT_EQ(row->accessibleName(), QStringLiteral("Command, ") + value);
    }
}

// A row given another line reads and looks as a row made for that line: the refresh after a poll rewrites
// rows in place instead of making new ones.
TEST(AppInspectorFieldRowTest, ARowGivenAnotherLineMatchesARowMadeForIt) {
    const QString wide = QStringLiteral("/usr/lib/") + QString(300, QLatin1Char('x'));
    // The order exercises the transitions: only the value changes, then a long value with the
    // first flag set, then the second flag instead, then both off with an overlong label. A style
    // that is set but not reset would show up in a later step.
    const InspectorLine lines[] = {
        {QStringLiteral("cpu"), QStringLiteral("CPU"), QStringLiteral("2.0%"), false, false},
        {QStringLiteral("cpu"), QStringLiteral("CPU"), QStringLiteral("3.5%"), false, false},
        {QStringLiteral("cpu"), QStringLiteral("Executable"), wide, true, false},
        {QStringLiteral("cpu"), QStringLiteral("CPU"), QStringLiteral("—"), false, true},
        {QStringLiteral("cpu"), QStringLiteral("A label far too long for its column"), QStringLiteral("1"), false, false},
    };
    QWidget host;
    auto *reused = new AppInspectorFieldRow(lines[0], &host);
    for (const InspectorLine &line : lines) {
        reused->setLine(line);
        // Lives for one turn of the loop and leaves the host when destroyed, while the reused row
        // carries its state from line to line.
        const AppInspectorFieldRow fresh(line, &host);
        const QList<QLabel *> shown = reused->findChildren<QLabel *>();
        const QList<QLabel *> expected = fresh.findChildren<QLabel *>();
        // The labels are compared pairwise by position, so the counts must agree before either
        // list is indexed.
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_EQ(reused->accessibleName(), fresh.accessibleName());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QLabel *a = shown.at(i);
            const QLabel *b = expected.at(i);
            EXPECT_EQ(a->text(), b->text()) << line.label.toStdString();
            EXPECT_EQ(a->accessibleName(), b->accessibleName());
            EXPECT_EQ(a->font(), b->font()) << line.label.toStdString();
            EXPECT_EQ(a->palette().color(QPalette::WindowText), b->palette().color(QPalette::WindowText));
            EXPECT_EQ(a->wordWrap(), b->wordWrap()) << line.label.toStdString();
            EXPECT_EQ(a->contentsMargins(), b->contentsMargins());
        }
    }
}

}  // namespace
