// The main window's first column: pinned processes, saved snapshots and saved filters. It keeps no state:
// refresh() lists what the store and the preferences hold, and every action goes to the session or the store.
#pragma once

#include <QTreeWidget>

#include <vector>

#include "MainWindow/SidebarContent.h"
#include "Model/ProcessSummary.h"

class QMenu;

namespace quillmoor::appkit {

class MainWindowSession;
class ProcessMenuModel;

class SidebarView final : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 200;
    static constexpr int kIdealWidth = 220;
    static constexpr int kMaximumWidth = 280;

    // Without a menu model pinned rows have no context menu.
    SidebarView(MainWindowSession &session, const ProcessMenuModel *menuModel, QWidget *parent = nullptr);

    void refresh();
    // The tree item of a row, for tests and automation; none when out of range.
    QTreeWidgetItem *itemFor(int section, int row) const;
    // What a click on the item does (also Return and Space on the current item).
    void activate(QTreeWidgetItem *item);
    // What a double click on the item does besides the click.
    void activateTwice(QTreeWidgetItem *item);
    // The item's context menu, owned by the caller; none for rows without one.
    QMenu *contextMenuFor(QTreeWidgetItem *item);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const SidebarRow *rowOf(const QTreeWidgetItem *item) const;
    void rebuild();
    void addProcessMenu(QMenu &menu, const core::ProcessSummary &summary);

    MainWindowSession &session_;
    const ProcessMenuModel *menuModel_;
    std::vector<SidebarSection> shown_;
};

}  // namespace quillmoor::appkit
