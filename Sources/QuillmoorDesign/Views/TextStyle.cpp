#include "Views/TextStyle.h"

#include <QLabel>

namespace quillmoor::design {

void applyTextStyle(QLabel *label, TextStyle style, const QWidget *owner) {
    label->setFont(TypeTokens::font(style.font, owner->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorTokens::color(style.color, owner->palette()));
    label->setPalette(palette);
}

} // namespace quillmoor::design
