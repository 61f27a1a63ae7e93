// The list of a list tab: field rows drawn from an InspectorLinesModel, labels in a right-aligned
// caption column, values in the body or monospaced face. Long values are elided in the middle and
// shown whole in the tool tip.
#pragma once

#include <QTableView>

namespace quillmoor::appkit {

class InspectorLinesModel;

class InspectorLinesView final : public QTableView {
    Q_OBJECT
public:
    explicit InspectorLinesView(InspectorLinesModel &model, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyMetrics();
};

}  // namespace quillmoor::appkit
