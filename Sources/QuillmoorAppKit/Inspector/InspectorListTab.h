// The body of the files and threads tabs: an optional note above a list of field rows, a dash when the
// answer holds nothing, or an empty state when there is no answer to show.
#pragma once

#include <QWidget>

#include <optional>

#include "Inspector/InspectorLinesModel.h"
#include "Inspector/InspectorStateHost.h"

class QLabel;
class QStackedWidget;

namespace quillmoor::appkit {

class InspectorNotedList;

class InspectorListTab final : public QWidget {
    Q_OBJECT
public:
    InspectorListTab(const QString &accessibleName, QWidget *parent = nullptr);

    void showLines(InspectorLines lines, const std::optional<QString> &note);
    void showDash();
    void showEmpty(const InspectorEmptyState &state);

    InspectorLinesModel &model();
    InspectorStateHost *host() const { return host_; }

protected:
    void changeEvent(QEvent *event) override;

signals:
    // The button of the tab's empty state (install or reinstall the helper).
    void emptyStateActionChosen(InspectorEmptyState::Action action);

private:
    void applyStyles();

    InspectorStateHost *host_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    InspectorNotedList *list_ = nullptr;
    QLabel *dash_ = nullptr;
};

}  // namespace quillmoor::appkit
