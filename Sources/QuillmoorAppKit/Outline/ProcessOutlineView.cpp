#include "Outline/ProcessOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include "Accessibility/QlmAccessibilityID.h"

namespace quillmoor::appkit {

ProcessOutlineView::ProcessOutlineView(QWidget *parent) : QTreeView(parent) {
    setObjectName(QString::fromLatin1(core::QlmAccessibilityID::processTree));
    setAccessibleName(QStringLiteral("Process tree"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setAnimated(false);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setMouseTracking(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, [this] { setLiveScrolling(true); });
        connect(bar, &QScrollBar::sliderReleased, this, [this] { setLiveScrolling(false); });
    }
}

ProcessOutlineView::~ProcessOutlineView() {
    keyHandler_ = nullptr;
    contextMenuHandler_ = nullptr;
}

void ProcessOutlineView::setLiveScrolling(bool scrolling) {
    if (liveScrolling_ == scrolling) return;
    liveScrolling_ = scrolling;
    emit liveScrollChanged(scrolling);
}

void ProcessOutlineView::keyPressEvent(QKeyEvent *event) {
    if (!keyHandler_) {
        QTreeView::keyPressEvent(event);
        return;
    }
    const bool option = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Up: keyHandler_->moveSelection(-1); break;
    case Qt::Key_Down: keyHandler_->moveSelection(1); break;
    case Qt::Key_Space: keyHandler_->toggleExpansionOfSelectedRow(); break;
    case Qt::Key_Right: option ? keyHandler_->expandSubtreeOfSelectedRow() : keyHandler_->expandSelectedRow(); break;
    case Qt::Key_Left: option ? keyHandler_->collapseSubtreeOfSelectedRow() : keyHandler_->collapseSelectedRow(); break;
    case Qt::Key_Escape: keyHandler_->clearSubtreeFocus(); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: keyHandler_->quitSelectedProcess(); break;
    default: QTreeView::keyPressEvent(event); return;
    }
    event->accept();
}

void ProcessOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    if (!contextMenuHandler_) return;
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (QMenu *menu = contextMenuHandler_->outlineContextMenu(*this, index)) {
        menu->exec(event->globalPos());
        menu->deleteLater();
    }
    event->accept();
}

void ProcessOutlineView::focusInEvent(QFocusEvent *event) {
    QTreeView::focusInEvent(event);
    emit firstResponderChanged(true);
}

void ProcessOutlineView::focusOutEvent(QFocusEvent *event) {
    QTreeView::focusOutEvent(event);
    emit firstResponderChanged(false);
}

bool ProcessOutlineView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::Enter) emit pointerPresenceChanged(true);
    if (event->type() == QEvent::Leave) emit pointerPresenceChanged(false);
    return QTreeView::viewportEvent(event);
}

}  // namespace quillmoor::appkit
