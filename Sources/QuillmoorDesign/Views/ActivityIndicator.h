// An indeterminate spinner; it turns only while shown.
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace quillmoor::design {

class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(int side, QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Child of the widget, which deletes it.
    QTimer *timer_ = nullptr;
    QColor color_;
    // Index of the darkest spoke, 0 to 11. Hiding does not reset it, so the spinner resumes where
    // it stopped.
    int step_ = 0;
};

} // namespace quillmoor::design
