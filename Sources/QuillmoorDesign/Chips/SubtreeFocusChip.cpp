/*
 * Implements a chip that is one single button: a click anywhere inside its outline runs the exit
 * callback given at construction. The constructor prepares the content and the texts for tooltip
 * and assistive tools, and ChipLayout then uses that content for size, painting and hit area
 * alike.
 */
#include "Chips/SubtreeFocusChip.h"

#include "Tokens/TypeTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmoor::design {

SubtreeFocusChip::SubtreeFocusChip(const QString &processName, const QString &exitHelp, QColor foreground,
                                   QColor background, QColor border, QColor dismissIcon, std::function<void()> onExit,
                                   QWidget *parent)
    : QAbstractButton(parent),
      content_(ChipContents::colored(ChipContents::subtreeFocus(processName), foreground, background, border)) {
    content_.trailingColor = dismissIcon;
    setText(processName);
    setToolTip(exitHelp);
    setAccessibleName(processName);
    setAccessibleDescription(exitHelp);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFixedHeight(ChipLayout::height);
    // The connection owns the callback, so it stays valid until the button is destroyed; an empty
    // one is skipped.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(onExit)] {
        if (action) {
            action();
        }
    });
}

QSize SubtreeFocusChip::sizeHint() const {
    return ChipLayout::sizeHint(content_, ChipLayout::font(this));
}

QSize SubtreeFocusChip::minimumSizeHint() const {
    return ChipLayout::minimumSize(content_, ChipLayout::font(this));
}

void SubtreeFocusChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ChipLayout::paint(painter, rect(), content_, ChipLayout::font(this), devicePixelRatioF());
}

bool SubtreeFocusChip::hitButton(const QPoint &pos) const {
    // Adding half a pixel tests the pixel's centre, so (3, 2) is checked as (3.5, 2.5) against the
    // rounded shape.
    return ChipLayout::outline(rect(), content_.shape).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace quillmoor::design
