// Shows one page at a time. A new page moves in from the trailing edge while fading in and the old one
// moves out towards the leading edge while fading out; without animation the new page replaces the old
// at once.
#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace quillmoor::appkit {

class WelcomePageArea final : public QWidget {
    Q_OBJECT
public:
    explicit WelcomePageArea(QWidget *parent = nullptr);

    // Takes ownership of `page`; the page it replaces is deleted once it has left.
    void setPage(QWidget *page, bool animate);
    QWidget *currentPage() const { return current_; }
    QWidget *leavingPage() const { return leaving_; }
    // Running while a page change animates, else none.
    QVariantAnimation *transition() const { return transition_; }
    // 0 when the new page has just been added, 1 when it has arrived.
    double progress() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setProgress(double progress);
    void finishTransition();
    void placePages();

    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    QVariantAnimation *transition_ = nullptr;
    double progress_ = 1;
};

}  // namespace quillmoor::appkit
