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
    InspectorListTab(const QString &accessibleName, InspectorStateHost::ActionHandler onAction, QWidget *parent = nullptr);

    void showLines(InspectorLines lines, const std::optional<QString> &note);
    void showDash();
    void showEmpty(const InspectorEmptyState &state);

    InspectorLinesModel &model();
    InspectorStateHost *host() const { return host_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyles();

    InspectorStateHost *host_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    InspectorNotedList *list_ = nullptr;
    QLabel *dash_ = nullptr;
};

}  // namespace quillmoor::appkit
