// The application's main window: the toolbar above a split of the sidebar, the process tree and the
// inspector. It owns no data: it shows the session's and the store's current values after each announced
// change and sends every action to them. The tree and the inspector are handed in, so the window does not
// depend on how they are built.
#pragma once

#include <QMainWindow>

#include <optional>

#include "Inspector/InspectorSelectionSync.h"
#include "MainWindow/MainWindowLayoutRules.h"

class QSplitter;

namespace quillmoor::core {
class NextTurn;
}

namespace quillmoor::appkit {

class KeyboardPlacementWatch;
class MainWindowPresentationObserver;
class MainWindowSession;
class MainWindowToolbar;
class ProcessMenuModel;
class SidebarView;

struct MainWindowParts {
    // The process tree; an empty stand-in when none is given. The window takes ownership.
    QWidget *treeContainer = nullptr;
    // The inspector, which follows the process store itself; an empty stand-in when none is given.
    QWidget *inspectorPane = nullptr;
    // The context menu of pinned processes; none gives pinned rows no menu. Not owned.
    const ProcessMenuModel *processMenu = nullptr;
};

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MainWindowSession &session, MainWindowParts parts, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowToolbar *toolbar() const { return toolbar_; }
    SidebarView *sidebar() const { return sidebar_; }
    QSplitter *splitter() const { return splitter_; }
    QWidget *treeContainer() const { return tree_; }
    QWidget *inspectorPane() const { return inspector_; }
    int treeRowHeight() const { return treeRowHeight_; }

    // Shows the current values at once; announced changes arrive here one event-loop turn later.
    void refresh();

    // For outside requests. The application has one main window: activating the application shows it
    // again when it was closed. Coming forward leaves the minimised state only, so a maximised or
    // full-screen window comes back as it was.
    void showIfHidden();
    void bringForward();
    // Before the first show: the default size within the available area of the window's screen, decorations
    // included, centred on it.
    void placeOnScreen();

signals:
    // The tree's row height changed with the density preference.
    void treeRowHeightChanged(int height);
    // The window's content came on screen or went away: the shell starts and stops polling here.
    void appeared();
    void disappeared();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The sidebar and the inspector as asked for, as far as the window's width holds them; where it does not
    // hold both, `kept` stays and the other gives way, and the tree narrows for a pane that needs it.
    void showPanesThatFit(MainWindowLayoutRules::SidePane kept);
    // The pane the user last switched on, while it is on: it is kept before the other, and the tree yields all
    // the width it needs.
    MainWindowLayoutRules::SidePane keptPane() const;
    MainWindowLayoutRules::TreeYield treeYieldFor(MainWindowLayoutRules::SidePane kept) const;
    // A pane asked for again widens a window too narrow for it, within the screen's available area.
    void makeRoomFor(MainWindowLayoutRules::SidePanes asked, MainWindowLayoutRules::SidePane kept);
    // The least widths the three panes have when the tree is not narrowed for a side pane.
    MainWindowLayoutRules::PaneMinimums paneMinimums() const;
    void applySidebarSplit();
    void onSplitterMoved();

    MainWindowSession &session_;
    MainWindowToolbar *toolbar_ = nullptr;
    SidebarView *sidebar_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QWidget *tree_ = nullptr;
    QWidget *inspector_ = nullptr;
    InspectorSelectionSync inspectorSync_;
    core::NextTurn *deferred_ = nullptr;
    MainWindowPresentationObserver *presentation_ = nullptr;
    KeyboardPlacementWatch *keyboardWatch_ = nullptr;
    int treeRowHeight_ = 0;
    // The tree's own least width; it keeps less only beside a pane that has no room otherwise.
    int treeLeastWidth_ = 0;
    std::optional<MainWindowLayoutRules::SidePane> switchedOn_;
    // The width asked of the window manager and not yet granted; 0 when none is outstanding.
    int pendingWidth_ = 0;
    bool onScreen_ = false;
};

}  // namespace quillmoor::appkit
