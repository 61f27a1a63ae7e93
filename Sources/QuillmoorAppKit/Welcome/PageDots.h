// One small circle per page, the current one in the accent colour. Decoration only: it takes no clicks.
#pragma once

#include <QWidget>

namespace quillmoor::appkit {

class PageDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 6;
    static constexpr int spacing = 4;

    explicit PageDots(int count, QWidget *parent = nullptr);
    int count() const { return count_; }
    int current() const { return current_; }
    void setCurrent(int index);
    // The colour the dot at `index` is painted in.
    QColor dotColor(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_;
    int current_ = 0;
};

}  // namespace quillmoor::appkit
