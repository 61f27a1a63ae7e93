// The main window's toolbar: polling interval, freeze switch, status chip, search with the subtree-focus
// chip, and the sidebar and inspector switches. It keeps no state: refresh() shows the session's and the
// store's current values, and every control acts through the session or the store.
#pragma once

#include <QIcon>
#include <QToolBar>

#include <optional>

#include "MainWindow/ToolbarStatus.h"

class QComboBox;
class QHBoxLayout;
class QToolButton;

namespace quillmoor::appkit {

class MainWindowSession;
class ToolbarSearchField;

class MainWindowToolbar final : public QToolBar {
    Q_OBJECT
public:
    explicit MainWindowToolbar(MainWindowSession &session, QWidget *parent = nullptr);

    void refresh();

    QComboBox *pollingPicker() const { return polling_; }
    QToolButton *freezeToggle() const { return freeze_; }
    QToolButton *sidebarToggle() const { return sidebar_; }
    QToolButton *inspectorToggle() const { return inspector_; }
    ToolbarSearchField *searchField() const { return search_; }
    // The chip shown now, none when there is none.
    QWidget *statusChip() const { return statusChip_; }
    QWidget *subtreeFocusChip() const { return focusChip_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshPollingPicker();
    void refreshStatusChip();
    void refreshFocusChip();
    void refreshIcons();
    void choosePollingInterval(int index);
    void exitSubtreeFocus();

    MainWindowSession &session_;
    QToolButton *sidebar_ = nullptr;
    QComboBox *polling_ = nullptr;
    QIcon liveIcon_;
    QToolButton *freeze_ = nullptr;
    bool iconShowsFrozen_ = false;  // the freeze state the switch's icon was last drawn for
    QWidget *statusHolder_ = nullptr;
    QHBoxLayout *statusLayout_ = nullptr;
    QWidget *statusChip_ = nullptr;
    std::optional<ToolbarStatusChip> shownStatus_;
    ToolbarSearchField *search_ = nullptr;
    QHBoxLayout *searchLayout_ = nullptr;
    QWidget *focusChip_ = nullptr;
    std::optional<QString> shownFocusName_;
    QToolButton *inspector_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace quillmoor::appkit
