#include "MainWindow/ToolbarSearchField.h"

#include <QAction>
#include <QKeyEvent>

#include "Localization/LocalizedText.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

ToolbarSearchField::ToolbarSearchField(const QString &placeholder, const QString &identifier,
                                       int64_t focusRequestToken, QWidget *parent)
    : QLineEdit(parent), lastFocusToken_(focusRequestToken) {
    setObjectName(identifier);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    setClearButtonEnabled(true);
    QAction *searchIcon = addAction(design::SymbolImages::icon(QString::fromLatin1(design::QlmSymbols::search)),
                                    QLineEdit::LeadingPosition);
    searchIcon->setText(placeholder);
    // Qt's clear button carries no text of its own; a screen reader needs one.
    if (auto *clear = findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(core::text("search.clear"));
    }
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Every change but those showText() makes: typing, pasting, undo and the clear button (which does not
    // report itself through textEdited). Text from the owner is never echoed back to it.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!showingText_) {
            emit textChangedByUser(text);
        }
    });
}

void ToolbarSearchField::showText(const QString &text) {
    if (this->text() != text) {
        showingText_ = true;
        setText(text);
        showingText_ = false;
    }
}

void ToolbarSearchField::setFocusRequestToken(int64_t token, bool keepText) {
    if (token == lastFocusToken_) {
        return;
    }
    lastFocusToken_ = token;
    if (isVisible() && window()->isVisible()) {
        window()->activateWindow();
        // The user may be typing here already (the window keeps the field as its focus while another program,
        // a launcher, is active): a request that arrives meanwhile leaves the text and the cursor where they
        // are, so the next key does not replace what was typed.
        if (window()->focusWidget() == this) return;
        if (keepText) {
            setFocus(Qt::OtherFocusReason);
            end(false);
        } else {
            setFocus(Qt::ShortcutFocusReason);
            selectAll();
        }
    }
}

void ToolbarSearchField::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (text().isEmpty()) {
        emit escapedWhileEmpty();
        return;
    }
    // Through the editor's own deletion, so the cleared text can be brought back with undo.
    selectAll();
    del();
}

QSize ToolbarSearchField::sizeHint() const {
    const QSize base = QLineEdit::sizeHint();
    return {kIdealWidth, std::max(base.height(), kMinimumHeight)};
}

QSize ToolbarSearchField::minimumSizeHint() const {
    const QSize base = QLineEdit::minimumSizeHint();
    return {kMinimumWidth, std::max(base.height(), kMinimumHeight)};
}

}  // namespace quillmoor::appkit
