// The chips that only show (frozen, snapshot) and the pill shown while live reordering is held.
#pragma once

#include "Chips/ChipContent.h"

#include <QWidget>

namespace quillmoor::design {

// A chip that only shows; subclasses fill in its content.
class ChipView : public QWidget {
    Q_OBJECT
public:
    const ChipContent &content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    explicit ChipView(ChipContent content, QWidget *parent);
    ChipContent &mutableContent() { return content_; }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Colours that come from tokens are re-read here on palette changes.
    virtual void refreshColors() {}

private:
    ChipContent content_;
};

class FrozenChip final : public ChipView {
    Q_OBJECT
public:
    FrozenChip(qint64 pendingCount, QColor foreground, QColor background, QColor border, QWidget *parent = nullptr);
};

class SnapshotChip final : public ChipView {
    Q_OBJECT
public:
    SnapshotChip(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, QColor foreground,
                 QColor background, QColor border, QWidget *parent = nullptr);
};

class ReorderHoldPill final : public ChipView {
    Q_OBJECT
public:
    explicit ReorderHoldPill(QWidget *parent = nullptr);

protected:
    void refreshColors() override;
};

} // namespace quillmoor::design
