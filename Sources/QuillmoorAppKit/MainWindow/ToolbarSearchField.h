// The search box of the main window's toolbar. Typed text leaves it at once through textChangedByUser();
// text set from outside is only written when it differs, so a round trip never disturbs the editor. Escape
// clears the text, as a desktop search field does; a second Escape hands the keys back.
#pragma once

#include <QLineEdit>

#include <cstdint>

namespace quillmoor::appkit {

class ToolbarSearchField final : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 320;
    static constexpr int kIdealWidth = 420;
    static constexpr int kMaximumWidth = 520;
    static constexpr int kMinimumHeight = 22;

    // The token present at creation counts as handled: creating the field never takes the focus.
    ToolbarSearchField(const QString &placeholder, const QString &identifier, int64_t focusRequestToken,
                       QWidget *parent = nullptr);

    // The text the field must show; leaves the field alone when it already shows it.
    void showText(const QString &text);
    // Each new token asks for the keyboard focus once, with the text selected so that typing replaces it,
    // or, `keepText`, with the cursor after it; a token that changes while the field is not shown is recorded
    // as handled all the same.
    void setFocusRequestToken(int64_t token, bool keepText = false);
    int64_t lastFocusToken() const { return lastFocusToken_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The whole new text after each edit by the user (typing, pasting, the clear button, Escape).
    void textChangedByUser(const QString &text);
    // Escape in the empty field: the user is done searching and the tree takes the keys again.
    void escapedWhileEmpty();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int64_t lastFocusToken_ = 0;
    bool showingText_ = false;
};

}  // namespace quillmoor::appkit
