/*
 * Styles an error label from its parent's font and palette, and again whenever its own palette
 * changes.
 */
#include "Settings/PreferencesErrorBanner.h"

#include <QEvent>

#include "Tokens/ColorTokens.h"
#include "Tokens/TypeTokens.h"

namespace quillmoor::appkit {

using namespace quillmoor::design;

PreferencesErrorBanner::PreferencesErrorBanner(const QString &message, QWidget *parent) : QLabel(message, parent) {
    setObjectName(QStringLiteral("qlm.settings.helper.error"));
    setWordWrap(true);
    // An error text containing markup such as <b> appears literally.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyStyle();
}

void PreferencesErrorBanner::applyStyle() {
    // Our own palette write announces a change too; it must not start another pass.
    applying_ = true;
    // Starting from the parent's palette keeps the danger colour independent of the text colour
    // this label set on an earlier pass.
    const QWidget *owner = parentWidget() != nullptr ? parentWidget() : this;
    setFont(TypeTokens::font(TypeTokens::caption, owner->font()));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, ColorTokens::color(ColorTokens::Accent::danger, owner->palette()));
    setPalette(p);
    applying_ = false;
}

void PreferencesErrorBanner::changeEvent(QEvent *event) {
    if (!applying_ && event->type() == QEvent::PaletteChange) {
        applyStyle();
    }
    QLabel::changeEvent(event);
}

}  // namespace quillmoor::appkit
