#include "Views/TextStyle.h"

#include <QBoxLayout>
#include <QLabel>

namespace quillmoor::design {

void applyTextStyle(QLabel *label, TextStyle style, const QWidget *owner) {
    label->setFont(TypeTokens::font(style.font, owner->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorTokens::color(style.color, owner->palette()));
    label->setPalette(palette);
}

void addCentredParagraph(QBoxLayout *column, QLabel *label, int maximumWidth) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMaximumWidth(maximumWidth);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // An aligned item would only get the label's guessed width; the outweighed spacers take what is left.
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(label, 1000);
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace quillmoor::design
