// The inspector's bar of five tabs. However narrow the pane, every tab stays on screen and is one click
// away: when the titles with their usual padding do not fit, the padding shrinks first and the titles are
// shortened only after that, with the whole title in the tab's tool tip. There are no scroll arrows.
#pragma once

#include <QTabBar>

namespace quillmoor::appkit {

class InspectorTabBar final : public QTabBar {
    Q_OBJECT
public:
    explicit InspectorTabBar(QWidget *parent = nullptr);

    // The width every tab wants with its usual padding, whatever width the bar has now.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    int titleWidth(int index) const;
};

}  // namespace quillmoor::appkit
