// The marks drawn over the outline while the tree is frozen or a saved snapshot is browsed: a scrim over
// everything, an accent border while frozen, a hairline along the top while browsing. Takes no input.
#pragma once

#include <QWidget>

namespace quillmoor::appkit {

class TreeOverlayChrome final : public QWidget {
    Q_OBJECT
public:
    explicit TreeOverlayChrome(QWidget *parent = nullptr);
    void setMarks(bool scrim, bool border, bool hairline);
    bool scrim() const { return scrim_; }
    bool border() const { return border_; }
    bool hairline() const { return hairline_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool scrim_ = false;
    bool border_ = false;
    bool hairline_ = false;
};

}  // namespace quillmoor::appkit
