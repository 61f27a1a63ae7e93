// A light stand-in for the inspector in tests: the selected process's name and its main figures, or a note
// that nothing is selected.
#pragma once

#include <QWidget>

#include "Inspector/InspectorPaneInputs.h"
#include "MainWindow/MainWindowLayoutRules.h"

class QFormLayout;
class QLabel;
class QStackedLayout;

namespace quillmoor::appkit {

class InspectorPlaceholderPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = MainWindowLayoutRules::inspectorMinimumWidth;
    static constexpr int kIdealWidth = MainWindowLayoutRules::inspectorIdealWidth;

    explicit InspectorPlaceholderPane(QWidget *parent = nullptr);

    void setInputs(const InspectorPaneInputs &inputs);
    const InspectorPaneInputs &inputs() const { return inputs_; }
    QLabel *headerName() const { return name_; }
    // The shown value of a field by its label key; empty when the field is not there.
    QString fieldText(const char *labelKey) const;

    QSize sizeHint() const override;

private:
    void addField(const char *labelKey);
    void setField(const char *labelKey, const QString &value);

    InspectorPaneInputs inputs_;
    bool shownOnce_ = false;
    QStackedLayout *stack_ = nullptr;
    QWidget *empty_ = nullptr;
    QWidget *details_ = nullptr;
    QLabel *name_ = nullptr;
    QFormLayout *form_ = nullptr;
    QList<QPair<QByteArray, QLabel *>> fields_;
};

}  // namespace quillmoor::appkit
