// The inspector's tab bar sizes itself from the font it draws with: at its least width every title reads whole,
// in Qt's own text and in the 10 and 11 point text a GTK desktop gives, and narrower than that it still keeps
// all five tabs on screen.
#include <QApplication>
#include <QFont>
#include <QTest>
#include <gtest/gtest.h>

#include "Inspector/InspectorTabBar.h"

using namespace quillmoor::appkit;

namespace {

const char *const kTitles[] = {"Overview", "Files", "Network", "Security", "Threads"};

// Under the GTK platform theme at 1200 × 720 the tabs once read "Overvi…", "Netw…" and "Secur…": the bar's least
// width was a fixed share per tab, whatever the font.
TEST(InspectorTabBarTest, EveryTitleReadsWholeAtTheLeastWidthInTheFontInUse) {
    const QFont standard = QApplication::font();
    for (const double points : {0.0, 9.0, 10.0, 11.0, 13.0}) {
        SCOPED_TRACE(points);
        QFont font = standard;
        if (points > 0) font.setPointSizeF(points);
        InspectorTabBar bar;
        bar.setFont(font);
        for (const char *title : kTitles) bar.addTab(QString::fromLatin1(title));
        bar.resize(bar.minimumSizeHint().width(), bar.sizeHint().height());
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        int right = 0;
        for (int i = 0; i < bar.count(); ++i) {
            EXPECT_EQ(bar.shownTitle(i).toStdString(), kTitles[i]);
            EXPECT_GE(bar.tabRect(i).left(), right);
            right = bar.tabRect(i).right();
        }
        EXPECT_LE(right, bar.width());

        // Narrower than that (a layout that does not honour it): all five stay on screen, shortened.
        bar.resize(bar.minimumSizeHint().width() / 2, bar.height());
        QApplication::processEvents();
        for (int i = 0; i < bar.count(); ++i) {
            EXPECT_TRUE(bar.rect().contains(bar.tabRect(i))) << i;
            EXPECT_FALSE(bar.shownTitle(i).isEmpty()) << i;
        }
    }
}

}  // namespace
