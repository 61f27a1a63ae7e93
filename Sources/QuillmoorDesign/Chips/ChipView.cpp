/*
 * Shows read-only chips whose whole state is one ChipContent value: symbol, text, shape and
 * colours. Subclasses build that value while constructing and hand it to ChipView, which passes it
 * with the current font to ChipLayout for both measuring and painting. Two chips keep the colours
 * they were given, while ReorderHoldPill reads its own from the palette and reads them again when
 * the palette changes.
 */
#include "Chips/ChipView.h"

#include "Localization/TextLookup.h"
#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"

#include <QEvent>
#include <QPainter>

namespace quillmoor::design {

ChipView::ChipView(ChipContent content, QWidget *parent) : QWidget(parent), content_(std::move(content)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(ChipLayout::height);
    // Set once from the initial text, so code that changes the text through mutableContent() must
    // set the accessible name again.
    setAccessibleName(content_.text);
}

QSize ChipView::sizeHint() const {
    return ChipLayout::sizeHint(content_, ChipLayout::font(this));
}

QSize ChipView::minimumSizeHint() const {
    return ChipLayout::minimumSize(content_, ChipLayout::font(this));
}

void ChipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ChipLayout::paint(painter, rect(), content_, ChipLayout::font(this), devicePixelRatioF());
}

// The font affects the size hints, so a font change asks the parent layout to measure again; new
// colours need only a repaint.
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
    : ChipView(ChipContents::colored(ChipContents::frozen(pendingCount, DesignTexts::design()), foreground, background,
                                     border),
               parent) {}

SnapshotChip::SnapshotChip(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, QColor foreground,
                           QColor background, QColor border, QWidget *parent)
    : ChipView(ChipContents::colored(
                   ChipContents::snapshot(snapshotName, spawnedCount, endedCount, DesignTexts::application()),
                   foreground, background, border),
               parent) {}

ReorderHoldPill::ReorderHoldPill(QWidget *parent) : ChipView(ChipContents::reorderHold(DesignTexts::design()), parent) {
    // While the ChipView constructor runs, a virtual call would not reach this override, so the
    // first colours are filled in here.
    refreshColors();
}

void ReorderHoldPill::refreshColors() {
    // The translucent material: the window colour, slightly see-through.
    ChipContent &content = mutableContent();
    content.foreground = ColorTokens::color(ColorTokens::Content::secondary, palette());
    content.background = ColorTokens::withOpacity(ColorTokens::color(ColorTokens::Surface::canvas, palette()), 0.85);
    content.border = ColorTokens::color(ColorTokens::Surface::divider, palette());
}

} // namespace quillmoor::design
