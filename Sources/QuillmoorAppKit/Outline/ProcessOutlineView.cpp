#include "Outline/ProcessOutlineView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include "Accessibility/QlmAccessibilityID.h"
#include "Actions/ProcessOutlineKeyRouting.h"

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
    using Action = ProcessOutlineKeyRouting::Action;
    const auto action = keyHandler_ ? ProcessOutlineKeyRouting::action(event->key(), event->modifiers()) : std::nullopt;
    if (!action) {
        QTreeView::keyPressEvent(event);
        return;
    }
    switch (*action) {
    case Action::moveUp: keyHandler_->moveSelection(-1); break;
    case Action::moveDown: keyHandler_->moveSelection(1); break;
    case Action::toggleExpansion: keyHandler_->toggleExpansionOfSelectedRow(); break;
    case Action::expand: keyHandler_->expandSelectedRow(); break;
    case Action::expandSubtree: keyHandler_->expandSubtreeOfSelectedRow(); break;
    case Action::collapseSubtree: keyHandler_->collapseSubtreeOfSelectedRow(); break;
    case Action::collapse: keyHandler_->collapseSelectedRow(); break;
    case Action::clearSubtreeFocus: keyHandler_->clearSubtreeFocus(); break;
    case Action::quitSelected: keyHandler_->quitSelectedProcess(); break;
    case Action::consume: break;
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
