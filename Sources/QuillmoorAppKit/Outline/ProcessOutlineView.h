// The tree view of processes: reports keyboard focus, the pointer's presence and live scrolling to its host,
// routes the outline keys to its key handler and secondary clicks to its context-menu handler.
#pragma once

#include <QTreeView>

#include "Outline/ProcessOutlineContextMenuHandling.h"
#include "Outline/ProcessOutlineKeyHandling.h"

namespace quillmoor::appkit {

class ProcessOutlineView final : public QTreeView {
    Q_OBJECT

public:
    explicit ProcessOutlineView(QWidget *parent = nullptr);
    ~ProcessOutlineView() override;

    // Not owned; whoever sets a handler clears it before it goes away.
    void setKeyHandler(ProcessOutlineKeyHandling *handler) { keyHandler_ = handler; }
    ProcessOutlineKeyHandling *keyHandler() const { return keyHandler_; }
    void setContextMenuHandler(ProcessOutlineContextMenuHandling *handler) { contextMenuHandler_ = handler; }
    ProcessOutlineContextMenuHandling *contextMenuHandler() const { return contextMenuHandler_; }

    bool isLiveScrolling() const { return liveScrolling_; }

signals:
    void firstResponderChanged(bool focused);
    void pointerPresenceChanged(bool overTree);
    void liveScrollChanged(bool scrolling);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void setLiveScrolling(bool scrolling);

    ProcessOutlineKeyHandling *keyHandler_ = nullptr;
    ProcessOutlineContextMenuHandling *contextMenuHandler_ = nullptr;
    bool liveScrolling_ = false;
};

}  // namespace quillmoor::appkit
