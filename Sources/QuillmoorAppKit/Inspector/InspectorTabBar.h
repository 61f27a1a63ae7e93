// The inspector's bar of five tabs. However narrow the pane, every tab stays on screen and is one click
// away: when the titles with their usual padding do not fit, the padding shrinks first and the titles are
// shortened only after that, with the whole title in the tab's tool tip. There are no scroll arrows. Its
// least width is where every title still reads whole in the bar's font, so a layout that honours it never
// shortens one.
#pragma once

#include <QTabBar>

namespace quillmoor::appkit {

class InspectorTabBar final : public QTabBar {
    Q_OBJECT
public:
    explicit InspectorTabBar(QWidget *parent = nullptr);

    // The width every tab wants with its usual padding, whatever width the bar has now.
    QSize sizeHint() const override;
    // Every title whole with the least padding beside it.
    QSize minimumSizeHint() const override;
    // The title as the tab draws it at its present width.
    QString shownTitle(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    int titleWidth(int index) const;
};

}  // namespace quillmoor::appkit
