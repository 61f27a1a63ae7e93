// The toolbar chip shown while the tree is focused on one subtree; the whole chip leaves the focus.
#pragma once

#include "Chips/ChipContent.h"

#include <QAbstractButton>
#include <functional>

namespace quillmoor::design {

// The whole chip is a flat button that leaves the subtree focus; its rounded shape is the hit area.
class SubtreeFocusChip final : public QAbstractButton {
    Q_OBJECT
public:
    SubtreeFocusChip(const QString &processName, const QString &exitHelp, QColor foreground, QColor background,
                     QColor border, QColor dismissIcon, std::function<void()> onExit, QWidget *parent = nullptr);
    const ChipContent &content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    ChipContent content_;
};

} // namespace quillmoor::design
