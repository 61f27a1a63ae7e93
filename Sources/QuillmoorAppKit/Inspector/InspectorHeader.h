// The pane's header: the process's icon, its name (struck through once it has ended) and "pid N · …".
#pragma once

#include <QWidget>

#include <optional>

#include "Model/ProcessSummary.h"
#include "Model/RowPresentationState.h"

class QLabel;

namespace quillmoor::appkit {

class InspectorHeader final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorHeader(QWidget *parent = nullptr);

    // Hidden without a summary. `overviewTerminated`: the overview result says the process has ended.
    void show(const std::optional<core::ProcessSummary> &summary, core::RowPresentationState presentation,
              bool overviewTerminated);

    static bool isEnded(core::RowPresentationState presentation, bool overviewTerminated);
    static QString subtitle(const core::ProcessSummary &summary, core::RowPresentationState presentation,
                            bool overviewTerminated);

    // The whole name, and the name as the header shows it: on at most two lines, cut with an ellipsis when
    // longer, the whole name then in the tool tip.
    QString nameText() const;
    QString shownName() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyStyles();
    void refreshIcon();
    void fitName();

    QLabel *icon_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *subtitle_ = nullptr;
    std::optional<core::ProcessSummary> summary_;
    bool ended_ = false;
};

}  // namespace quillmoor::appkit
