#include "Inspector/InspectorTabBar.h"

#include <QStyleOptionFocusRect>
#include <QStyleOptionTab>
#include <QFontMetricsF>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace quillmoor::appkit {

namespace {
// The least room beside a title, and the least room a tab keeps when even its title must be shortened.
constexpr int kTightPadding = 10;
constexpr int kTitleInset = kTightPadding / 2;
constexpr int kLeastTabWidth = 24;
}  // namespace

InspectorTabBar::InspectorTabBar(QWidget *parent) : QTabBar(parent) {
    setUsesScrollButtons(false);
    setExpanding(true);
    setDrawBase(false);
    setElideMode(Qt::ElideRight);
}

int InspectorTabBar::titleWidth(int index) const {
    // Rounded up from the exact advance, which eliding compares with.
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(tabText(index))));
}

QSize InspectorTabBar::sizeHint() const {
    int width = 0;
    int height = 0;
    for (int i = 0; i < count(); ++i) {
        const QSize natural = QTabBar::tabSizeHint(i);
        width += natural.width();
        height = std::max(height, natural.height());
    }
    return {width, height};
}

QSize InspectorTabBar::minimumSizeHint() const {
    int width = 0;
    for (int i = 0; i < count(); ++i) width += titleWidth(i) + kTightPadding;
    return {width, sizeHint().height()};
}

QString InspectorTabBar::shownTitle(int index) const {
    const int room = tabRect(index).width() - 2 * kTitleInset;
    return QFontMetrics(font()).elidedText(tabText(index), Qt::ElideRight, std::max(0, room));
}

QSize InspectorTabBar::tabSizeHint(int index) const {
    const QSize natural = QTabBar::tabSizeHint(index);
    const int room = width();
    int naturalTotal = 0;
    int titles = 0;
    for (int i = 0; i < count(); ++i) {
        naturalTotal += QTabBar::tabSizeHint(i).width();
        titles += titleWidth(i);
    }
    if (room <= 0 || naturalTotal <= room || count() == 0) return natural;
    const int padding = (room - titles) / count();
    if (padding >= kTightPadding) return {titleWidth(index) + padding, natural.height()};
    // Not even the titles fit: each tab gets a share of the room after the least padding, by its title's width.
    const int forTitles = std::max(0, room - count() * kTightPadding);
    const int share = titles > 0 ? forTitles * titleWidth(index) / titles : forTitles / count();
    return {std::max(kLeastTabWidth, share + kTightPadding), natural.height()};
}

// Qt's tab label keeps the style's wide padding and shortens the title to fit inside it; here a title is
// shortened only when the tab itself is narrower than the title.
void InspectorTabBar::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab tab;
        initStyleOption(&tab, i);
        tab.text.clear();
        painter.drawControl(QStyle::CE_TabBarTabShape, tab);
        const QRect titleRect = tab.rect.adjusted(kTitleInset, 0, -kTitleInset, 0);
        const QPalette::ColorGroup group = isTabEnabled(i) ? QPalette::Active : QPalette::Disabled;
        painter.setPen(palette().color(group, foregroundRole()));
        painter.drawText(titleRect, Qt::AlignCenter, shownTitle(i));
        if (hasFocus() && i == currentIndex()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = titleRect.adjusted(0, 3, 0, -3);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
}

}  // namespace quillmoor::appkit
