// The inspector's header with a name longer than its width: two lines at most, the second ending in an
// ellipsis, the whole name in the tool tip and for the screen reader; a name that fits is shown as it is.
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "../../design/DesignTestSupport.h"
#include "Inspector/InspectorHeader.h"
#include "Inspector/InspectorPane.h"
#include "Inspector/InspectorWrappedText.h"
#include "InspectorPaneWindow.h"
#include "InspectorTestSupport.h"
#include "Store/ProcessStore.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::design::testing;

namespace {

// Tests the elision at two levels: first the bare text function over a table of widths and line
// limits, then the header inside a real pane. In the pane test the process store gets its snapshot
// and selection before the pane is refreshed, and pending events are run after each resize so that
// the label has its new width when it is measured. Both tests share this name, which has no
// spaces, so a line cannot simply break between words.
const QString kLongName =
    QStringLiteral("org.example.SomeVeryLongApplicationName.WithAHelperProcessNamedAfterEveryModuleItLoads-"
                   "renderer-gpu-utility-network-storage-audio-video-capture-print-spooler-backgroundsync-daemon-worker-012");

TEST(InspectorHeaderTest, ElidedLinesStopAtTheLimitWithAnEllipsis) {
    const QFont font;
    const QFontMetrics metrics(font);
    // `lines` is the exact number of lines expected, and `cut` tells whether the text ends in an
    // ellipsis. The "Web Content" row is one pixel too narrow for a single line, so it must take
    // two lines and lose nothing.
    const struct Case {
        QString text;
        int width;
        int maxLines;
        int lines;
        bool cut;
    } cases[] = {
        {QStringLiteral("bash"), 200, 2, 1, false},
        {kLongName, 200, 2, 2, true},
        {kLongName, 200, 1, 1, true},
        {QStringLiteral("Web Content"), metrics.horizontalAdvance(QStringLiteral("Web Content")) - 1, 2, 2, false},
        {kLongName, 4000, 2, 1, false},
    };
    for (const Case &c : cases) {
        const QString shown = InspectorWrappedText::elidedLines(c.text, font, c.width, c.maxLines);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.cut) << shown.toStdString();
        for (const QString &line : lines) EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        // Uncut text may differ from its source only in where it breaks. A line break can stand in
        // place of a space, so both are removed before comparing: "Web\nContent" and "Web Content"
        // both become "WebContent".
        if (!c.cut) {
            EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                      QString(c.text).remove(QLatin1Char(' ')));
        }
    }
}

TEST(InspectorHeaderTest, ALongNameIsCutOnItsSecondLineWithTheWholeNameInTheToolTip) {
    WarningRecorder recorder;
    // Stops the test early if the constant is edited, since the checks below need a name too long
    // for two lines even at a width of 480.
    ASSERT_EQ(kLongName.size(), 190);
    auto querier = countingQuerier();
    core::InspectorStore store(querier, inlineExecutor());
    core::ProcessStore processes;
    processes.setFreezeOnSelection(false);
    const core::ProcessSummary longOne = summaryOf(4242, 1000, kLongName);
    processes.applySnapshot({1, {summaryOf(1, 1000, QStringLiteral("init")), longOne}, {}});
    processes.select(longOne.identity);
    InspectorPaneWindow shown(store, processes);
    QWidget &window = shown.window;
    InspectorPane *pane = shown.pane;
    store.load(longOne, {});
    settle();
    pane->refreshInputs();
    window.show();
    for (const int width : {320, 480}) {
        window.resize(width, 600);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        InspectorHeader *header = pane->header();
        auto *name = header->findChild<QLabel *>(QStringLiteral("qlm.inspector.header.name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(header->nameText(), kLongName);
        const QStringList lines = header->shownName().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 2) << width;
        EXPECT_TRUE(header->shownName().endsWith(QChar(0x2026))) << width;
        for (const QString &line : lines) {
            EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->width()) << width;
        }
        EXPECT_EQ(name->toolTip(), kLongName);
        EXPECT_EQ(name->accessibleName(), kLongName);
        // The header stays inside the pane and two lines tall.
        EXPECT_LE(name->mapTo(pane, QPoint(name->width(), 0)).x(), pane->width()) << width;
        // Two pixels of slack, but no room for a third line: with a line spacing of 16 the limit
        // is 34, and three lines would need 48.
        EXPECT_LE(name->height(), 2 * name->fontMetrics().lineSpacing() + 2) << width;
        EXPECT_TRUE(shown.saveRenders(QStringLiteral("inspector-long-name-%1").arg(width)));
    }

    // A name that fits is the name, without a tool tip.
    const core::ProcessSummary shortOne = summaryOf(4243, 1000, QStringLiteral("bash"));
    // The second snapshot repeats the earlier processes and adds the short one, which must be in
    // the store before it is selected. The inspector store is not loaded again here, so the header
    // has to follow the new selection through the refresh.
    processes.applySnapshot({2, {summaryOf(1, 1000, QStringLiteral("init")), longOne, shortOne}, {}});
    processes.select(shortOne.identity);
    pane->refreshInputs();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->header()->shownName(), QStringLiteral("bash"));
    // The same pane showed the long name before, so this also catches a tool tip left over from
    // it.
    EXPECT_TRUE(pane->header()->findChild<QLabel *>(QStringLiteral("qlm.inspector.header.name"))->toolTip().isEmpty());
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}

}  // namespace
