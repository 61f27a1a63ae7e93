// Gives a label a type token and a colour token, resolved against the palette of the widget that owns it.
#pragma once

#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"

class QBoxLayout;
class QLabel;
class QWidget;

namespace quillmoor::design {

struct TextStyle {
    TypeToken font;
    ColorToken color;
};

// Owners call this again on a palette change, so the colour follows light and dark.
void applyTextStyle(QLabel *label, TextStyle style, const QWidget *owner);

// Adds a wrapping paragraph with centred lines that takes the column's width up to `maximumWidth`, centred.
void addCentredParagraph(QBoxLayout *column, QLabel *label, int maximumWidth);

} // namespace quillmoor::design
