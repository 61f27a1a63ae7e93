// Modal alerts behind one seam: message boxes in the application, scripted answers in tests.
#pragma once

#include <QString>
#include <QStringList>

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
    virtual ~AlertPresenter() = default;
    // Blocks until dismissed; returns the index of the chosen button (0 for the lone OK button).
    virtual int present(const AlertRequest &request) = 0;
};

class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    explicit MessageBoxAlertPresenter(QWidget *parent = nullptr) : parent_(parent) {}
    int present(const AlertRequest &request) override;

private:
    QWidget *parent_;
};

}  // namespace quillmoor::appkit
