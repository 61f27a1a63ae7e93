// Placeholder for an area that is empty or unavailable: a symbol, a title, optional text and button.
#pragma once

#include "Views/StatePlaceholder.h"

#include <functional>

class QLabel;
class QPushButton;

namespace quillmoor::design {

class EmptyStateView : public StatePlaceholder {
    Q_OBJECT
public:
    // The button appears only when both its title and its action are given.
    EmptyStateView(const QString &symbol, const QString &title, const std::optional<QString> &bodyText,
                   const std::optional<QString> &actionTitle, std::function<void()> action, QWidget *parent = nullptr);

    QPushButton *actionButton() const { return button_; }

protected:
    void applyStyles() override;

private:
    QString symbol_;
    QLabel *symbolLabel_ = nullptr;
    QPushButton *button_ = nullptr;
};

} // namespace quillmoor::design
