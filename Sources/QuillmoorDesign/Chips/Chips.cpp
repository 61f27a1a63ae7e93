/*
 * Builds the toolbar chips in three steps: a ChipContents function picks symbol and text,
 * colored() adds the caller's colours, and a widget stores the result and lets ChipLayout measure
 * and paint it. Texts come from the design lookup or the application lookup and are resolved
 * during construction, so a lookup installed later does not alter an existing chip. The
 * display-only chips share ChipView, while SubtreeFocusChip is a real button with the same
 * drawing. Every size hint and paint asks chipFont() again, which keeps measuring and drawing in
 * the same font.
 */
#include "Chips/Chips.h"

#include "Localization/LocalizedFormat.h"
#include "Localization/TextLookup.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillmoor::design {

namespace {
QFont chipFont(const QWidget *widget) {
    return TypeTokens::font(TypeTokens::monoMicro, widget->font());
}

// Measures a copy without its text, so the minimum is the size hint of an empty chip and the
// widget's own content stays as it is.
QSize chipMinimumSize(const ChipContent &content, const QFont &font) {
    // Only the text may shrink (elided); padding and symbols stay.
    ChipContent bare = content;
    bare.text.clear();
    return ChipLayout::sizeHint(bare, font);
}
} // namespace

namespace ChipContents {

// The lookup key is also the fallback text: with 3 pending and no entry in the table, the chip
// reads "frozen · 3 pending".
ChipContent frozen(qint64 pendingCount, const TextLookup &designTexts) {
    return {QStringLiteral("snowflake"), localizedText(designTexts, QStringLiteral("frozen · %lld pending"), {pendingCount})};
}

// Arguments must follow the placeholder order: "Build", 12 and 4 give "Build · +12 · −4". The
// signs are part of the text, so both counts are passed as positive numbers.
ChipContent snapshot(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, const TextLookup &appTexts) {
    return {QStringLiteral("clock.arrow.circlepath"),
            localizedText(appTexts, QStringLiteral("%@ · +%lld · −%lld"), {snapshotName, spawnedCount, endedCount})};
}

// The name is used as it is, without formatting, so a percent sign in it has no special meaning.
ChipContent subtreeFocus(const QString &processName) {
    ChipContent content{QStringLiteral("arrow.down.right.and.arrow.up.left"), processName};
    content.trailingSymbol = QStringLiteral("xmark.circle.fill");
    return content;
}

ChipContent reorderHold(const TextLookup &designTexts) {
    ChipContent content{QStringLiteral("pause.fill"), designTexts.text(QStringLiteral("Live order paused"))};
    content.shape = ChipContent::Shape::capsule;
    return content;
}

} // namespace ChipContents

namespace {
// Takes and returns the content by value so that a constructor can colour it inside its base or
// member initialiser, before the widget exists.
ChipContent colored(ChipContent content, QColor foreground, QColor background, QColor border) {
    content.foreground = foreground;
    content.background = background;
    content.border = border;
    return content;
}
} // namespace

ChipView::ChipView(ChipContent content, QWidget *parent) : QWidget(parent), content_(std::move(content)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(ChipLayout::height);
    // The accessible name does not follow later changes to the content; whoever changes the text
    // has to set it again.
    setAccessibleName(content_.text);
}

QSize ChipView::sizeHint() const {
    return ChipLayout::sizeHint(content_, chipFont(this));
}

QSize ChipView::minimumSizeHint() const {
    return chipMinimumSize(content_, chipFont(this));
}

void ChipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ChipLayout::paint(painter, rect(), content_, chipFont(this), devicePixelRatioF());
}

// Colours are refreshed before the repaint is requested, and only a font change invalidates the
// size hints. The base class still gets every event.
void ChipView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshColors();
        update();
    } else if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

FrozenChip::FrozenChip(qint64 pendingCount, QColor foreground, QColor background, QColor border, QWidget *parent)
    : ChipView(colored(ChipContents::frozen(pendingCount, DesignTexts::design()), foreground, background, border), parent) {}

SnapshotChip::SnapshotChip(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, QColor foreground,
                           QColor background, QColor border, QWidget *parent)
    : ChipView(colored(ChipContents::snapshot(snapshotName, spawnedCount, endedCount, DesignTexts::application()),
                       foreground, background, border),
               parent) {}

ReorderHoldPill::ReorderHoldPill(QWidget *parent) : ChipView(ChipContents::reorderHold(DesignTexts::design()), parent) {
    // Virtual calls made during the base constructor stop at ChipView's empty refreshColors(), so
    // the pill has to load its first colours itself.
    refreshColors();
}

void ReorderHoldPill::refreshColors() {
    // The translucent material: the window colour, slightly see-through.
    ChipContent &content = mutableContent();
    content.foreground = ColorTokens::color(ColorTokens::Content::secondary, palette());
    content.background = ColorTokens::withOpacity(ColorTokens::color(ColorTokens::Surface::canvas, palette()), 0.85);
    content.border = ColorTokens::color(ColorTokens::Surface::divider, palette());
}

SubtreeFocusChip::SubtreeFocusChip(const QString &processName, const QString &exitHelp, QColor foreground,
                                   QColor background, QColor border, QColor dismissIcon,
                                   std::function<void()> onExit, QWidget *parent)
    : QAbstractButton(parent), content_(colored(ChipContents::subtreeFocus(processName), foreground, background, border)) {
    // colored() leaves the trailing symbol's colour alone, so the dismiss icon gets its own here.
    content_.trailingColor = dismissIcon;
    // What is painted comes from content_; the button's text property only mirrors the name.
    setText(processName);
    setToolTip(exitHelp);
    setAccessibleName(processName);
    setAccessibleDescription(exitHelp);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(ChipLayout::height);
    // The callback moves into the connection and lives as long as the button does. An empty
    // function is allowed and makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(onExit)] {
        if (action) {
            action();
        }
    });
}

QSize SubtreeFocusChip::sizeHint() const {
    return ChipLayout::sizeHint(content_, chipFont(this));
}

QSize SubtreeFocusChip::minimumSizeHint() const {
    return chipMinimumSize(content_, chipFont(this));
}

void SubtreeFocusChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ChipLayout::paint(painter, rect(), content_, chipFont(this), devicePixelRatioF());
}

// Tests the centre of the pixel against the painted outline: position (0, 0) is checked as (0.5,
// 0.5), so a click in a corner cut off by the rounding does not count.
bool SubtreeFocusChip::hitButton(const QPoint &pos) const {
    return ChipLayout::outline(rect(), content_.shape).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace quillmoor::design
