// Modal alerts behind one seam: message boxes in the application, scripted answers in tests.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quillmoor::appkit {

struct AlertRequest {
    enum class Style { informational, warning, critical };
    Style style = Style::warning;
    QString messageText;
    QString informativeText;  // empty: none
    QStringList buttons;      // first is the default; empty: one OK button

    bool operator==(const AlertRequest &) const = default;
};

class AlertPresenter {
public:
    // Replaces the message and informative texts of an alert still open; does nothing once it has closed.
    using Revise = std::function<void(const QString &messageText, const QString &informativeText)>;

    virtual ~AlertPresenter() = default;
    // Blocks until dismissed; returns the index of the chosen button (0 for the lone OK button).
    virtual int present(const AlertRequest &request) = 0;
    // As present(); before the alert waits for the user, `opened` is handed the means to change its texts while
    // it stays open (the event loop runs meanwhile, so more news may come). A presenter that cannot change an
    // open alert hands over one that does nothing.
    virtual int presentRevisable(const AlertRequest &request, const std::function<void(Revise)> &opened) {
        if (opened) opened([](const QString &, const QString &) {});
        return present(request);
    }
};

class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(QWidget *parent = nullptr) : parent_(parent) {}
    int present(const AlertRequest &request) override;
    int presentRevisable(const AlertRequest &request, const std::function<void(Revise)> &opened) override;

    // The program's end has begun: from then on every alert is answered at once with its cancelling answer (the
    // lone OK button's 0), never shown. Work that finishes during the end (a read, a sample) must not hold the
    // end with a box that nobody is left to answer. GUI thread.
    static void setProgramEnding(bool ending);

    // The width of an alert's text column: the informative text's longest paragraph on one line where that
    // fits between the bounds, the message (the title) never cut; `averageCharWidth` scales the bounds.
    static int textWidth(int messageWidth, int longestParagraphWidth, int averageCharWidth);

private:
    QWidget *parent_;
};

}  // namespace quillmoor::appkit
