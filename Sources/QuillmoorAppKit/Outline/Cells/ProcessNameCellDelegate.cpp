#include "Outline/Cells/ProcessNameCellDelegate.h"

#include <cmath>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "Environment/AccessibilitySettings.h"
#include "Localization/LocalizedText.h"
#include "Outline/Cells/ActivityGutter.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/Cells/ProcessDataCellDelegate.h"
#include "Outline/Cells/ProcessIconCache.h"
#include "Outline/Cells/QlmTreeColors.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/QlmStatusDotLayout.h"
#include "Tokens/QlmSymbols.h"
#include "Tokens/TypeTokens.h"
#include "Views/StatusDot.h"

namespace quillmoor::appkit {

using core::RowPresentationState;

namespace {

using core::text;

// Scales the base by 10/13, so 13 points become 10. A font set in pixels reports a point size of
// -1 and keeps its size.
QFont countFont(const QFont &base) {
    QFont font = base;
    if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF() * 10.0 / 13.0);
    font.setWeight(QFont::Medium);
    return font;
}

bool isEnded(RowPresentationState state) {
    return state == RowPresentationState::staleDead || state == RowPresentationState::snapshotEnded;
}

void drawSpawnedMark(QPainter &painter, const QRectF &box, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    // The round caps of the 2 wide pen reach 1 beyond each end: in a box 10 wide, r is 3.5 and the
    // ink ends 4.5 from the centre, just inside the edge.
    const double r = box.width() / 2 - 1.5;
    painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
    painter.restore();
}

design::StatusDot::Presentation dotPresentation(StatusDotKind kind) {
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind; until it is handled, it draws as hidden.
    switch (kind) {
    case StatusDotKind::stopped:
        return design::StatusDot::Presentation::stopped;
    case StatusDotKind::zombie:
        return design::StatusDot::Presentation::zombie;
    case StatusDotKind::hidden:
        break;
    }
    return design::StatusDot::Presentation::hidden;
}

}  // namespace

// The cache is borrowed, not owned, and must outlive the delegate.
ProcessNameCellDelegate::ProcessNameCellDelegate(QObject *parent, ProcessIconCache *icons)
    : QStyledItemDelegate(parent), icons_(icons != nullptr ? icons : &ProcessIconCache::shared()) {
    if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
        // The view is the connection's context, so the connection ends with the view. The key is
        // ignored and the whole viewport repaints, which spares a search for the rows that use it.
        // A parent that is not an item view gets no such repaint.
        connect(icons_, &ProcessIconCache::iconReady, view, [view] { view->viewport()->update(); });
    }
}

NameCellContent ProcessNameCellDelegate::content(const QModelIndex &index) {
    const QVariant value = index.data(NameCellRole);
    // An index whose model does not answer NameCellRole gives an invalid variant, which cannot
    // convert; the row is then built from its display text and the terminal symbol.
    if (value.canConvert<NameCellContent>()) return value.value<NameCellContent>();
    NameCellContent plain;
    plain.name = index.data(Qt::DisplayRole).toString();
    plain.icon.cacheKey = QStringLiteral("symbol:terminal");
    plain.iconDescription = plain.name;
    return plain;
}

NameCellLayout ProcessNameCellDelegate::layout(const QStyleOptionViewItem &option, const NameCellContent &content) {
    const double dot = design::QlmStatusDotLayout::diameter();
    // Measured in the font paint() draws the count with, so the reserved box fits the digits.
    // Without a count the width is 0.
    const double countWidth =
        content.subprocessCount.isEmpty() ? 0 : QFontMetricsF(countFont(option.font)).horizontalAdvance(content.subprocessCount);
    return NameCellLayout::compute(QRectF(option.rect), dot, content.activityGutterEnabled, countWidth);
}

int ProcessNameCellDelegate::widthToShow(const QString &name, const QFont &base, bool activityGutterEnabled) {
    // Whatever the trial cell does not give to the name is taken as fixed overhead, which relies
    // on the other boxes not growing with the cell. If the name box is 900 of 1000 wide, a name of
    // 112.4 needs 100 + 112.4, rounded up to 213.
    constexpr double probe = 1000;
    const NameCellLayout box = NameCellLayout::compute(QRectF(0, 0, probe, 24), design::QlmStatusDotLayout::diameter(),
                                                       activityGutterEnabled, 0);
    QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, base);
    // Must match the weight paint() gives a selected row, or a name that fits would be shortened
    // once its row is selected.
    nameFont.setWeight(QFont::Medium);
    return static_cast<int>(std::ceil(probe - box.name.width() + QFontMetricsF(nameFont).horizontalAdvance(name)));
}

int ProcessNameCellDelegate::widthToShowUsualName(const QFont &base, bool activityGutterEnabled) {
    return widthToShow(QStringLiteral("systemd-journald"), base, activityGutterEnabled);
}

// Same subtraction as in widthToShow, but with a subprocess count taking its share of the cell.
int ProcessNameCellDelegate::leastWidthShowingNameStart(const QFont &base, bool activityGutterEnabled) {
    constexpr double probe = 1000;
    const double count = QFontMetricsF(countFont(base)).horizontalAdvance(QStringLiteral("99"));
    const NameCellLayout box = NameCellLayout::compute(QRectF(0, 0, probe, 24), design::QlmStatusDotLayout::diameter(),
                                                       activityGutterEnabled, count);
    QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, base);
    nameFont.setWeight(QFont::Medium);
    const QFontMetricsF metrics(nameFont);
    // With an average letter 7 wide and an ellipsis 10 wide, this is 8 * 7 + 10 = 66.
    const double start = nameStartLetters * metrics.averageCharWidth() + metrics.horizontalAdvance(QChar(0x2026));
    return static_cast<int>(std::ceil(probe - box.name.width() + start));
}

void ProcessNameCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const NameCellContent c = content(index);
    const NameCellLayout box = layout(option, c);
    const QPalette &palette = option.palette;
    // Emphasis comes from the view's option and decides colours, while c.selected comes from the
    // content and decides the name's weight. The two can differ, so a selected row may have a
    // medium name in the ordinary text colour.
    const bool emphasized = isEmphasizedSelection(option);
    const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QColor tertiary = design::ColorTokens::color(design::ColorTokens::Content::tertiary, palette);

    painter->save();
    // Within whatever the view already clips to (a row's name column may be drawn apart from the rest).
    painter->setClipRect(option.rect, Qt::IntersectClip);
    // Set before anything is drawn, so dot, icon, name and marks fade together; restore() at the
    // end undoes it along with the clip.
    if (isEnded(c.rowState)) painter->setOpacity(0.6);

    design::StatusDot::paint(*painter, box.statusDot, dotPresentation(c.statusDot), palette,
                             design::AccessibilitySettings::shared().increaseContrast());
    if (c.rowState == RowPresentationState::pendingSpawned) {
        drawSpawnedMark(*painter, box.mark, QlmTreeColors::named(QStringLiteral("qlm.delta.spawned"), palette));
    }
    if (c.pinned) {
        // On the emphasized selection the accent would vanish into the highlight.
        const QColor accent = emphasized ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                         : design::ColorTokens::color(design::ColorTokens::Accent::primary, palette);
        painter->drawPixmap(box.mark.topLeft(),
                            design::SymbolImages::pixmap(QString::fromLatin1(design::QlmSymbols::pin), 10, accent, dpr));
    }
    // Returns at once, perhaps with a symbol in the secondary label colour; a finished read
    // repaints the view and this line then gets the real icon.
    painter->drawPixmap(box.icon.topLeft(), icons_->icon(c.icon, QlmTreeColors::secondaryLabel(palette), dpr));
    if (c.activityGutterEnabled) ActivityGutter::paint(*painter, box.gutter, c.gutterSamples, palette);

    QFont nameFont = design::TypeTokens::font(design::TypeTokens::body, option.font);
    nameFont.setWeight(c.selected ? QFont::Medium : QFont::Normal);
    nameFont.setStrikeOut(isEnded(c.rowState));
    painter->setFont(nameFont);
    painter->setPen(emphasized ? palette.color(QPalette::Active, QPalette::HighlightedText)
                               : palette.color(QPalette::Active, QPalette::Text));
    const QRect nameRect = box.name.toAlignedRect();
    // Shortened with the same font and pixel width it is drawn in. The font must therefore have
    // its final weight by now, since the weight changes the text's width.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      shownName(c.name, nameFont, nameRect.width()));

    if (!c.subprocessCount.isEmpty()) {
        painter->setFont(countFont(option.font));
        painter->setPen(emphasized ? palette.color(QPalette::Active, QPalette::HighlightedText) : tertiary);
        painter->drawText(box.count, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, c.subprocessCount);
    }
    if (c.restricted) {
        const QPixmap mark =
            design::SymbolImages::pixmap(QString::fromLatin1(design::QlmSymbols::restricted), 11, tertiary, dpr);
        // Half of the 11 unit symbol is taken off the box's centre, which centres the mark
        // whatever the box's size.
        painter->drawPixmap(QPointF(box.restricted.center().x() - 5.5, box.restricted.center().y() - 5.5), mark);
    }
    painter->restore();
}

QString ProcessNameCellDelegate::shownName(const QString &name, const QFont &font, int width) {
    // Shortened at its end: a tree is read by the starts of its names.
    return QFontMetrics(font).elidedText(name, Qt::ElideRight, width);
}

QSize ProcessNameCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const NameCellContent c = content(index);
    const QFontMetrics metrics(design::TypeTokens::font(design::TypeTokens::body, option.font));
    // The gutter counts only when it is shown. The hint's height is the row height that was set,
    // not one derived from the font.
    const int fixed = 52 + (c.activityGutterEnabled ? ActivityGutter::width : 0) + 28;
    return {fixed + metrics.horizontalAdvance(c.name), rowHeight_};
}

QString ProcessNameCellDelegate::toolTipAt(const QPointF &point, const QStyleOptionViewItem &option,
                                           const NameCellContent &content) {
    const NameCellLayout box = layout(option, content);
    // The boxes are tried in order and the first hit with something to say wins; an absent count
    // or restricted mark is passed over, so its area falls through to the name.
    if (!content.subprocessCount.isEmpty() && box.count.contains(point)) return content.subprocessCountToolTip;
    if (content.restricted && box.restricted.contains(point)) return text("tree.mark.restricted");
    if (box.mark.contains(point)) {
        // Pin and new-process mark share one box. The pin is asked first, matching paint(), which
        // draws it last. With neither present, the point falls through to the name.
        if (content.pinned) return text("tree.mark.pinned");
        if (content.rowState == RowPresentationState::pendingSpawned) return text("tree.mark.spawned");
    }
    if (box.icon.contains(point)) return content.iconDescription;
    return content.name;
}

bool ProcessNameCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) {
    // Other help events, such as What's This, keep Qt's own handling.
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // The event's position and option.rect are both in viewport coordinates, so the point needs no
    // mapping.
    const QString tip = toolTipAt(event->pos(), option, content(index));
    if (tip.isEmpty()) {
        // Takes down a tip still showing from another cell.
        QToolTip::hideText();
    } else {
        // Escaped inside explicit markup: a process name is shown as it stands, never read as markup.
        QToolTip::showText(event->globalPos(), QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
                                                   QStringLiteral("</p>"), view);
    }
    // Reports the event as handled even when no tip was shown.
    return true;
}

}  // namespace quillmoor::appkit
