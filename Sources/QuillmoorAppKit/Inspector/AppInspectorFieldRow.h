// One label and value row of an inspector tab: the label in a right-aligned caption column 90 wide, the
// value beside it, selectable. Neither has a line limit: a longer label or value wraps in its column.
#pragma once

#include <QWidget>

#include "Inspector/InspectorLine.h"

class QLabel;

namespace quillmoor::appkit {

class AppInspectorFieldRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 90;

    explicit AppInspectorFieldRow(const InspectorLine &line, QWidget *parent = nullptr);

    const InspectorLine &line() const { return line_; }
    // Shows another line in this row: a refresh changes a few values, which costs less than new rows.
    void setLine(const InspectorLine &line);
    QLabel *valueView() const { return value_; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The line's texts and the names a screen reader reads.
    void showTexts();
    void applyStyles();
    // What a copy of the selection puts on the clipboard: the whole value when part of it is not shown.
    QString copiedText() const;

    InspectorLine line_;
    QLabel *label_ = nullptr;
    QLabel *value_ = nullptr;
};

}  // namespace quillmoor::appkit
