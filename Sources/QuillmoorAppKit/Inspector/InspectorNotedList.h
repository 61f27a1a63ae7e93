// A list of field rows under an optional caption note, as the files, threads and network tabs show them.
#pragma once

#include <QWidget>

#include <optional>

#include "Inspector/InspectorLinesModel.h"

class QLabel;

namespace quillmoor::appkit {

class InspectorLinesView;

class InspectorNotedList final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorNotedList(const QString &accessibleName, QWidget *parent = nullptr);

    // The note shows only when there is one.
    void setLines(InspectorLines lines, const std::optional<QString> &note);

    InspectorLinesModel &model() { return model_; }
    InspectorLinesView *view() const { return view_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyles();

    InspectorLinesModel model_;
    QLabel *note_ = nullptr;
    InspectorLinesView *view_ = nullptr;
};

}  // namespace quillmoor::appkit
