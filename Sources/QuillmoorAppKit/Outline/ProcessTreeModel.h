// The process tree as a Qt item model: one item per process identity, the roots always present, an item's
// children present only while it is expanded. Its structure is the display snapshot the outline last applied;
// its texts come from the store's current rows. Changed only by the outline host and its patch applier.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Helper/HelperServing.h"
#include "Outline/OutlineNesting.h"
#include "Outline/OutlineProcessItem.h"
#include "Outline/Cells/ProcessCellConfiguration.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "Outline/Cells/ProcessMetricPresentationCache.h"
#include "Store/ProcessStore.h"
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit {

class ProcessTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    ProcessTreeModel(core::ProcessStore &store, const core::HelperServing &helper, QObject *parent = nullptr);
    ~ProcessTreeModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // What the cells depend on besides the store: the session's display settings.
    void setCellSessionValues(const ProcessCellSessionValues &values) { sessionValues_ = values; }
    void setHoveredIdentity(const std::optional<core::ProcessIdentity> &identity) { hovered_ = identity; }
    void setKeyboardFocused(bool focused) { keyboardFocused_ = focused; }
    // Restricted: another user's process whose executable we could not read, while no helper can read it
    // for us. /proc gives every user's figures, so what such a row lacks is its executable and the details
    // behind it, not its numbers.
    bool isRestricted(const core::ProcessSummary &summary) const;
    // Whose processes count as our own; the effective uid unless a test says otherwise.
    void setViewerUid(uint32_t uid) { viewerUid_ = uid; }
    // The row's values: the store's current ones, or once the process is gone its last living ones where they
    // are known (a poll may have caught it as a zombie, which has none), else the last ones the item saw.
    const core::ProcessSummary &summaryOf(const OutlineProcessItem &item) const;
    // The texts the cells show; the metric texts are served from `texts` while their values stay the same.
    // The host owns them and asks them what changed; the model only reads and fills them.
    void setMetricTexts(ProcessMetricPresentationCache *texts) { texts_ = texts; }
    QString cellText(const OutlineProcessItem &item, ProcessColumn column) const;
    // The column's text when it differs from the one last handed out, nothing when it is the same.
    std::optional<QString> changedCellText(const OutlineProcessItem &item, ProcessColumn column) const;
    NameCellContent nameCell(const OutlineProcessItem &item) const;
    // The name cell without its sparkline samples: what decides whether the cell's marks changed.
    NameCellContent nameCellMarks(const OutlineProcessItem &item) const;
    core::RowPresentationState rowState(const core::ProcessIdentity &identity) const;

    // Items
    // Brings the items in step with the store's rows; itemDropped() names each identity that left.
    void refreshItemCache();
    // The item of exactly this identity; a process that reused the pid is a different item.
    OutlineProcessItem *cachedItem(const core::ProcessIdentity &identity) const;
    OutlineProcessItem *itemFromIndex(const QModelIndex &index) const;
    // Invalid when the item is not a row.
    QModelIndex indexOf(const OutlineProcessItem *item, int column = 0) const;
    QModelIndex indexOf(const core::ProcessIdentity &identity, int column = 0) const;

    // Structure
    // The tree the rows were last brought to, as the outline nests it (OutlineNesting).
    const core::SharedDisplayTreeSnapshot &appliedSnapshot() const { return applied_.tree; }
    // The structure a patch leads to; the loaded rows are brought there by the patch itself.
    void setAppliedTree(OutlineNesting tree) { applied_ = std::move(tree); }
    const OutlineNesting &appliedTree() const { return applied_; }
    // The store's current display tree as the outline nests it, worked out once per display tree.
    const OutlineNesting &currentTree() const;
    // Any display tree as the outline nests it; the current one from currentTree().
    OutlineNesting nestingOf(const core::SharedDisplayTreeSnapshot &display) const;
    // Everything again from the store's current snapshot, every item collapsed.
    void reload();
    // The loaded children of a parent (null: the roots).
    const std::vector<OutlineProcessItem *> &childrenOf(const OutlineProcessItem *parent) const;
    // Items whose children are rows: the groups a diff may patch.
    core::IdentitySet loadedParents() const;
    // Whether the item has children: its loaded rows when it is expanded, else the store's current snapshot,
    // so that a collapsed row can be opened as soon as a poll lists its first child.
    bool isExpandable(const OutlineProcessItem &item) const;
    // The item's children in the snapshot the rows were last brought to.
    const core::IdentityList &appliedChildren(const OutlineProcessItem &item) const { return snapshotChildren(item); }
    // Tells the views about every collapsed row whose expandability changed since they were last told;
    // true when one of them became expandable.
    bool refreshExpandability();
    // Children are loaded by the host when a row is expanded, never on a view's own initiative (no fetchMore),
    // so that the loaded groups are exactly the expanded ones.
    void loadChildren(OutlineProcessItem &item);
    void unloadChildren(OutlineProcessItem &item);

    // Patch primitives; each is one model change with its begin/end notification.
    // Inserts `items` (none of them a row) at `first`…; false when they cannot go there.
    bool insertRun(OutlineProcessItem *parent, int first, const std::vector<OutlineProcessItem *> &items);
    bool removeRun(OutlineProcessItem *parent, int first, int count);
    // Moves the child at `from` so that it ends at `to` (both positions in the list before and after).
    bool moveRow(OutlineProcessItem *parent, int from, int to);
    // The parent's children again from the applied snapshot (null parent: the whole tree).
    void reloadChildren(OutlineProcessItem *parent);
    void reloadRow(const OutlineProcessItem &item);
    // A changed-data notice over one row's columns [first, last].
    void notifyRowChanged(const OutlineProcessItem &item, int firstColumn, int lastColumn, const QList<int> &roles = {});

signals:
    // The process left the store's rows, and its item the cache.
    void itemDropped(const quillmoor::core::ProcessIdentity &identity);

private:
    std::vector<OutlineProcessItem *> &mutableChildren(OutlineProcessItem *parent);
    QModelIndex parentIndex(const OutlineProcessItem *parent) const;
    const core::IdentityList &snapshotChildren(const OutlineProcessItem &item) const;
    void markAttached(OutlineProcessItem &item, OutlineProcessItem *parent, int row);
    void detach(OutlineProcessItem &item);
    void renumber(OutlineProcessItem *parent, size_t from);
    void purgeRetired();
    // The row of a process of the applied tree that left the store's rows before it was ever a row here.
    OutlineProcessItem *endedItem(const core::ProcessIdentity &identity);
    QVariant roleData(const OutlineProcessItem &item, ProcessColumn column, int role) const;
    FigureContext figureContext() const;
    NameCellContent nameCell(const OutlineProcessItem &item, bool withSamples) const;
    QList<double> cpuHistory(const core::ProcessIdentity &identity) const;

    core::ProcessStore &store_;
    const core::HelperServing &helper_;
    uint32_t viewerUid_ = 0;
    std::unordered_map<core::ProcessIdentity, std::unique_ptr<OutlineProcessItem>> items_;
    // Items of ended processes that are still rows until the patch or reload that removes them.
    std::vector<std::unique_ptr<OutlineProcessItem>> retired_;
    std::vector<OutlineProcessItem *> roots_;
    // The rows the items were last brought in step with, shared with the store.
    core::SharedProcessMap seenRows_;
    OutlineNesting applied_;
    // currentTree(), and the display tree it was worked out for.
    mutable OutlineNesting current_;
    mutable const core::DisplayTreeSnapshot *currentSource_ = nullptr;
    mutable uint64_t currentRevision_ = 0;
    ProcessCellSessionValues sessionValues_;
    bool keyboardFocused_ = false;
    std::optional<core::ProcessIdentity> hovered_;
    ProcessMetricPresentationCache *texts_ = nullptr;
};

}  // namespace quillmoor::appkit
