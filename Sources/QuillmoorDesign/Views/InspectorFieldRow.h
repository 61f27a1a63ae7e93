// One label and value row in the inspector's style: a right-aligned caption column, then the value.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillmoor::design {

// A text that is looked up in the application's tables before it is shown.
struct LocalizationKey {
    QString key;
};

class InspectorFieldRow : public QWidget {
    Q_OBJECT
public:
    InspectorFieldRow(LocalizationKey label, const QString &value, bool mono, QWidget *parent = nullptr);
    // A plain string label is still used as a key.
    InspectorFieldRow(const QString &label, const QString &value, bool mono, QWidget *parent = nullptr);

    QString labelText() const;
    QString valueText() const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStyles();
    void fitValue();
    bool isElided() const;
    void copyWholeValue() const;
    QLabel *label_ = nullptr;
    QLabel *value_ = nullptr;
    QString fullValue_;
    bool mono_ = false;
};

} // namespace quillmoor::design
