// How the inspector wraps a label or value that is wider than its column: at word boundaries where there are
// any, anywhere inside a run that has none, and with no line limit. A value of megabytes is shown by its two
// ends around an ellipsis, so laying it out costs no more than a long command line does.
#pragma once

#include <QString>

class QFont;
class QPainter;
class QRect;

namespace quillmoor::appkit::InspectorWrappedText {

// Past this many characters a value is shown as its first and last parts with an ellipsis between them.
inline constexpr qsizetype kShownCharacters = 4096;

// The text to lay out: at most `kShownCharacters`, with a zero-width break opportunity inside every run
// without one that is longer than a short word, so that a label wraps it instead of cutting it.
QString shown(const QString &text);
// The shown text back to what the user reads: the break opportunities removed.
QString plain(QString shownText);
// Whether `shown(text)` leaves out part of `text`.
bool isCut(const QString &text);

// `text` wrapped to `width` in `font` in at most `maxLines` lines, joined by line breaks; when it needs more,
// the last line ends in an ellipsis. The text itself when it fits on one line.
QString elidedLines(const QString &text, const QFont &font, int width, int maxLines);

// The height of `text` wrapped to `width` in `font`, and the drawing of it, for item views.
int height(const QString &text, const QFont &font, int width);
void draw(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, bool alignTrailing);

}  // namespace quillmoor::appkit::InspectorWrappedText
