// The toolbar chips (frozen, snapshot, subtree focus) and the pill shown while live reordering is held.
#pragma once

#include "Chips/ChipContent.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace quillmoor::design {

class TextLookup;

// Which symbol and text each chip shows. `designTexts` holds the design module's own keys, `appTexts` the
// application's.
namespace ChipContents {
ChipContent frozen(qint64 pendingCount, const TextLookup &designTexts);
ChipContent snapshot(const QString &snapshotName, qint64 spawnedCount, qint64 endedCount, const TextLookup &appTexts);
ChipContent subtreeFocus(const QString &processName);
ChipContent reorderHold(const TextLookup &designTexts);
} // namespace ChipContents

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
