#include "Inspector/InspectorStateHost.h"

#include <QPushButton>
#include <QScrollArea>

#include "Views/EmptyStateView.h"

namespace quillmoor::appkit {

InspectorStateHost::InspectorStateHost(QWidget *content, QWidget *parent)
    : QStackedWidget(parent), content_(content) {
    addWidget(content_);
}

QScrollArea *InspectorStateHost::scrolling(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

void InspectorStateHost::showContent() { setCurrentWidget(content_); }

void InspectorStateHost::showEmpty(const InspectorEmptyState &state) {
    if (!shown_ || *shown_ != state) {
        std::function<void()> action;
        if (state.action != InspectorEmptyState::Action::none) {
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
        if (emptyView_ != nullptr) {
            removeWidget(emptyView_);
            emptyView_->deleteLater();
        }
        emptyView_ = view;
        addWidget(view);
        shown_ = state;
    }
    setCurrentWidget(emptyView_);
}

}  // namespace quillmoor::appkit
