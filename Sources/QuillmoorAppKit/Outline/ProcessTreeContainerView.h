// The area a window gives to the process tree: the start-up placeholder until the live tree is ready, then
// the outline it wraps with the frozen scrim and border, the snapshot hairline, the "Live order paused" pill
// and the unavailable and no-match messages over it. It wraps whatever tree view it is given.
#pragma once

#include <QTimer>
#include <QWidget>

#include "Outline/ProcessTreeContainerPresentation.h"

class QStackedLayout;
class QTreeView;
class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace quillmoor::design {
class ReorderHoldPill;
}

namespace quillmoor::appkit {

class TreeOverlayChrome;

class ProcessTreeContainerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int loadingRevealDelayMs = 150;

    // Takes the outline into its own layout. The keyboard is the outline's own to take as the tree becomes ready
    // (its host does, where nobody put it elsewhere). The UI-test switch is read from `parent`'s design
    // environment.
    explicit ProcessTreeContainerView(QTreeView *outline, const ProcessTreeContainerState &initialState = {},
                                      QWidget *parent = nullptr);

    // As wide as the outline's header asks, with the outline's frame and scroll bar.
    QSize sizeHint() const override;

    void setState(const ProcessTreeContainerState &state);
    const ProcessTreeContainerState &state() const { return state_; }
    const ProcessTreeContainerPresentation &presentation() const { return presentation_; }
    bool isLoadingPlaceholderRevealed() const { return revealLoading_; }
    bool isRevealTimerActive() const { return revealTimer_.isActive(); }
    // The end of the 150 ms wait: reveals the loading placeholder when the tree is still not ready.
    void revealDelayElapsed();

    QTreeView *outline() const { return outline_; }
    design::ReorderHoldPill *reorderPill() const { return pill_; }
    // The message widget shown now (over the tree or as the placeholder), if any.
    QWidget *messageView() const { return message_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateLoadingRevealState();
    void refresh();
    void showMessage(ProcessTreeContainerPresentation::Message message, const QString &body, bool overTree);
    void setPillVisible(bool visible);
    void fadeIn(QWidget *page);
    void placeOverlays();
    QRect pillGeometry() const;

    QTreeView *outline_;              // owned through the live page
    ProcessTreeContainerState state_;
    ProcessTreeContainerPresentation presentation_;
    bool revealLoading_ = false;
    bool pillShown_ = false;
    QTimer revealTimer_;

    QStackedLayout *pages_ = nullptr;
    QWidget *livePage_ = nullptr;
    QWidget *placeholderPage_ = nullptr;
    QVBoxLayout *placeholderLayout_ = nullptr;
    TreeOverlayChrome *chrome_ = nullptr;
    design::ReorderHoldPill *pill_ = nullptr;
    QGraphicsOpacityEffect *pillOpacity_ = nullptr;
    QWidget *message_ = nullptr;
    ProcessTreeContainerPresentation::Message shownMessage_ = ProcessTreeContainerPresentation::Message::none;
    QString shownBody_;
};

}  // namespace quillmoor::appkit
