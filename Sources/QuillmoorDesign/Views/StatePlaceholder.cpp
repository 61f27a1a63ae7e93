/*
 * Builds the column the placeholders share and restyles it when the palette or font changes. The
 * constructor only places the labels; a subclass has to call applyStyles() itself once its own
 * widgets exist. From then on changeEvent() calls the virtual applyStyles(), so an override must
 * call the base one and repaint its own symbol.
 */
#include "Views/StatePlaceholder.h"

#include "Symbols/SymbolImages.h"
#include "Tokens/SpaceTokens.h"
#include "Views/TextStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace quillmoor::design {

namespace {
constexpr int kBodyMaximumWidth = 360;
}

StatePlaceholder::StatePlaceholder(const QString &title, const std::optional<QString> &bodyText, QWidget *parent)
    : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setSpacing(SpaceTokens::s4);
    column_->setContentsMargins(SpaceTokens::s6, SpaceTokens::s6, SpaceTokens::s6, SpaceTokens::s6);
    title_ = new QLabel(title, this);
    title_->setAlignment(Qt::AlignCenter);
    column_->addWidget(title_, 0, Qt::AlignHCenter);
    if (bodyText) {
        body_ = new QLabel(*bodyText, this);
        addCentredParagraph(column_, body_, kBodyMaximumWidth);
    }
    // Fixed vertically, the placeholder keeps the height of its size hint instead of stretching
    // with the area around it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString StatePlaceholder::title() const {
    return title_->text();
}

std::optional<QString> StatePlaceholder::bodyText() const {
    return body_ != nullptr ? std::optional<QString>(body_->text()) : std::nullopt;
}

// A line height of 30 gives 37.5, which is rounded to 38.
int StatePlaceholder::largeSymbolSize(const QFont &base) {
    // Symbols at the large image scale stand a little taller than the text line.
    return static_cast<int>(std::lround(QFontMetrics(TypeTokens::font(TypeTokens::largeTitle, base)).height() * 1.25));
}

QLabel *StatePlaceholder::makeSymbolLabel(const QString &symbol) {
    auto *label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    paintSymbol(label, symbol);
    return label;
}

// Colour, size and pixel ratio are baked into the pixmap, so it has to be painted again after a
// palette or font change.
void StatePlaceholder::paintSymbol(QLabel *label, const QString &symbol) const {
    label->setPixmap(SymbolImages::pixmap(symbol, largeSymbolSize(font()),
                                          ColorTokens::color(ColorTokens::Content::tertiary, palette()),
                                          devicePixelRatioF()));
}

void StatePlaceholder::applyStyles() {
    applyTextStyle(title_, {TypeTokens::display, ColorTokens::Content::primary}, this);
    if (body_ != nullptr) {
        applyTextStyle(body_, {TypeTokens::body, ColorTokens::Content::secondary}, this);
    }
}

void StatePlaceholder::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        applyStyles();
    }
    QWidget::changeEvent(event);
}

} // namespace quillmoor::design
