/*
 * Switches a tab body between two stacked pages, the content given at construction and a page that
 * holds one empty state view. The content is added first, so it is the current page until
 * showEmpty is called. The last empty state shown is remembered, and a new view is built only when
 * the next one differs.
 */
#include "Inspector/InspectorStateHost.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/EmptyStateView.h"

namespace quillmoor::appkit {

InspectorStateHost::InspectorStateHost(QWidget *content, QWidget *parent)
    : QStackedWidget(parent), content_(content) {
    addWidget(content_);
    // The stack gives a page all of its height: the empty state sits in the middle of it as one block, its
    // symbol right above its title, instead of being spread over the whole body.
    emptyPage_ = new QWidget(this);
    emptyLayout_ = new QVBoxLayout(emptyPage_);
    emptyLayout_->setContentsMargins(0, 0, 0, 0);
    // Two equal stretches centre the view that showEmpty later puts between them.
    emptyLayout_->addStretch(1);
    emptyLayout_->addStretch(1);
    addWidget(emptyPage_);
}

QScrollArea *InspectorStateHost::scrolling(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the widget's background filling on.
    content->setAutoFillBackground(false);
    return scroll;
}

void InspectorStateHost::showContent() { setCurrentWidget(content_); }

void InspectorStateHost::showEmpty(const InspectorEmptyState &state) {
    if (!shown_ || *shown_ != state) {
        std::function<void()> action;
        if (state.action != InspectorEmptyState::Action::none) {
            // The action kind is captured by value, since the click comes after the reference to
            // the state may have gone.
            action = [this, kind = state.action] { emit actionChosen(kind); };
        }
        auto *view = new design::EmptyStateView(
            state.symbol, state.title, state.body,
            state.action == InspectorEmptyState::Action::none ? std::nullopt : std::optional<QString>(state.actionTitle),
            std::move(action), this);
        view->setAccessibleName(state.body ? state.title + QStringLiteral(", ") + *state.body : state.title);
        if (QPushButton *button = view->actionButton()) {
            button->setEnabled(state.actionEnabled);
            button->setAccessibleName(state.actionTitle);
        }
        // Leaving the layout does not hide a widget, hence the hide. Deletion is deferred because
        // this call may come from the old view's own button, through actionChosen.
        if (emptyView_ != nullptr) {
            emptyLayout_->removeWidget(emptyView_);
            emptyView_->hide();
            emptyView_->deleteLater();
        }
        emptyView_ = view;
        // Index 1 lies between the stretches at 0 and 1, the old view having been removed first.
        emptyLayout_->insertWidget(1, view);
        shown_ = state;
    }
    // Runs for an unchanged state too, as the content may have been shown in between.
    setCurrentWidget(emptyPage_);
}

}  // namespace quillmoor::appkit
