/*
 * Extends StatePlaceholder with a symbol on top and an optional action button at the bottom. The
 * constructor adds both to the base's column, and applyStyles() colours them from the view's
 * palette.
 */
#include "Views/EmptyStateView.h"

#include "Tokens/ColorTokens.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmoor::design {

EmptyStateView::EmptyStateView(const QString &symbol, const QString &title, const std::optional<QString> &bodyText,
                               const std::optional<QString> &actionTitle, std::function<void()> action, QWidget *parent)
    : StatePlaceholder(title, bodyText, parent), symbol_(symbol) {
    symbolLabel_ = makeSymbolLabel(symbol_);
    symbolLabel_->setAccessibleName(symbol_);
    column()->insertWidget(0, symbolLabel_, 0, Qt::AlignHCenter);
    // A title without a callable, or the reverse, gives no button.
    if (actionTitle && action) {
        button_ = new QPushButton(*actionTitle, this);
        button_->setDefault(true);
        connect(button_, &QPushButton::clicked, this, [run = std::move(action)] { run(); });
        column()->addWidget(button_, 0, Qt::AlignHCenter);
    }
    // Comes last because applyStyles() uses the symbol label and button made above.
    applyStyles();
}

void EmptyStateView::applyStyles() {
    StatePlaceholder::applyStyles();
    paintSymbol(symbolLabel_, symbol_);
    if (button_ != nullptr) {
        // The prominent style: accent-filled with inverse text.
        QPalette palette = button_->palette();
        // The colours come from the view's palette, not the button's, whose own roles are
        // overwritten here.
        palette.setColor(QPalette::Button, ColorTokens::color(ColorTokens::Accent::primary, this->palette()));
        palette.setColor(QPalette::ButtonText, ColorTokens::color(ColorTokens::Content::inverse, this->palette()));
        button_->setPalette(palette);
    }
}

} // namespace quillmoor::design
