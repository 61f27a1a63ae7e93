// A tab body that shows either its content or one empty state; the empty state is rebuilt only when what
// it says changes.
#pragma once

#include <QStackedWidget>

#include <optional>

#include "Inspector/InspectorEmptyState.h"

class QScrollArea;
class QVBoxLayout;

namespace quillmoor::design {
class EmptyStateView;
}

namespace quillmoor::appkit {

class InspectorStateHost final : public QStackedWidget {
    Q_OBJECT
public:
    explicit InspectorStateHost(QWidget *content, QWidget *parent = nullptr);

    // A tab's content in a vertical scroll area that fills the body, on the pane's own background.
    static QScrollArea *scrolling(QWidget *content);

    void showContent();
    void showEmpty(const InspectorEmptyState &state);

    bool showsContent() const { return currentWidget() == content_; }
    const std::optional<InspectorEmptyState> &emptyState() const { return shown_; }
    design::EmptyStateView *emptyView() const { return emptyView_; }

signals:
    // The empty state's button.
    void actionChosen(InspectorEmptyState::Action action);

private:
    QWidget *content_;
    QWidget *emptyPage_ = nullptr;
    QVBoxLayout *emptyLayout_ = nullptr;
    design::EmptyStateView *emptyView_ = nullptr;
    std::optional<InspectorEmptyState> shown_;
};

}  // namespace quillmoor::appkit
