// The list of a list tab: field rows drawn from an InspectorLinesModel, labels in a right-aligned caption
// column, values in the body or monospaced face. A label or value wider than its column wraps, and its row
// grows to hold it.
#pragma once

#include <QTableView>

namespace quillmoor::appkit {

class InspectorLinesModel;

class InspectorLinesView final : public QTableView {
    Q_OBJECT
public:
    explicit InspectorLinesView(InspectorLinesModel &model, QWidget *parent = nullptr);

    // The height a row needs at the columns' current widths.
    int neededRowHeight(int row) const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();
    // Gives the rows from `first` to `last` the height their texts need; rows that fit on one line keep the
    // default height, so a refresh measures each changed text once and lays out only those that wrap.
    void fitRows(int first, int last);
    void fitAllRows();

    int fittedWidth_ = -1;
};

}  // namespace quillmoor::appkit
