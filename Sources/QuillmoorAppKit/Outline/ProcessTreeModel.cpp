/*
 * Presents the store's display tree to Qt views as rows that are loaded one level at a time. Rows
 * follow applied_, the tree last taken over, while cell values are read from the store when asked
 * for, so the two can differ for a while. refreshItemCache keeps one item per process and has to
 * run before reload or loadChildren can find new processes. Structural changes then go through
 * insertRun, removeRun and moveRow, which pair Qt's begin and end calls. An item whose process has
 * left the store while its row is shown moves to retired_, and purgeRetired frees it once
 * detached.
 */
#include "Outline/ProcessTreeModel.h"

#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <unistd.h>

#include "Accessibility/ProcessRowAccessibility.h"
#include "Accessibility/QlmAccessibilityID.h"
#include "Control/ProcessTreeActionPolicy.h"
#include "Instrumentation/PollWorkCounters.h"
#include "Outline/Cells/ProcessTreeRoles.h"
#include "RunModes/UITestRuntime.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;
using core::ProcessSummary;

namespace {

Qt::Alignment alignment(ProcessColumn column) {
    return ProcessColumnLayout::isFigureColumn(column) ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// The effective user id is read once, here; isRestricted compares row owners against it for the
// model's whole life.
ProcessTreeModel::ProcessTreeModel(core::ProcessStore &store, const core::HelperServing &helper, QObject *parent)
    : QAbstractItemModel(parent), store_(store), helper_(helper), viewerUid_(::geteuid()) {}

ProcessTreeModel::~ProcessTreeModel() = default;

// Structure ----------------------------------------------------------------------------------------------------

std::vector<OutlineProcessItem *> &ProcessTreeModel::mutableChildren(OutlineProcessItem *parent) {
    // A null parent stands for the top level throughout this class, so the same run and move code
    // serves roots and children.
    return parent ? parent->children : roots_;
}

const std::vector<OutlineProcessItem *> &ProcessTreeModel::childrenOf(const OutlineProcessItem *parent) const {
    return parent ? parent->children : roots_;
}

QModelIndex ProcessTreeModel::parentIndex(const OutlineProcessItem *parent) const {
    return parent ? indexOf(parent) : QModelIndex();
}

// Reads the applied tree, not the store's current one, so that rows loaded late agree with the
// rows already shown. The static empty list lets a reference be returned when no tree is applied.
const core::IdentityList &ProcessTreeModel::snapshotChildren(const OutlineProcessItem &item) const {
    static const core::IdentityList none;
    if (!applied_.tree) return none;
    return applied_.tree->children(std::optional<ProcessIdentity>(item.identity));
}

OutlineNesting ProcessTreeModel::nestingOf(const core::SharedDisplayTreeSnapshot &display) const {
    const auto &current = store_.currentDisplayTreeSnapshot();
    // When the caller passes the very snapshot the store holds now, the nesting kept by
    // currentTree is copied instead of being worked out again. The test is on the object's
    // address, not on its contents.
    if (display && current && &*display == &*current) return currentTree();
    return OutlineNesting::of(display);
}

const OutlineNesting &ProcessTreeModel::currentTree() const {
    const auto &current = store_.currentDisplayTreeSnapshot();
    const core::DisplayTreeSnapshot *source = current ? &*current : nullptr;
    // The kept nesting is good only while both the snapshot's address and its revision match. The
    // returned reference is to this one cache, so a later call can change what it holds; reload
    // therefore copies it into applied_.
    if (source != currentSource_ || (source && source->revision != currentRevision_)) {
        currentSource_ = source;
        currentRevision_ = source ? source->revision : 0;
        current_ = OutlineNesting::of(current);
    }
    return current_;
}

// Expects an item that is not in any list. Expandability is worked out here so that
// refreshExpandability has a value to compare with and signals only real changes.
void ProcessTreeModel::markAttached(OutlineProcessItem &item, OutlineProcessItem *parent, int row) {
    item.attached = true;
    item.parent = parent;
    item.row = row;
    item.shownExpandable = isExpandable(item);
}

bool ProcessTreeModel::isExpandable(const OutlineProcessItem &item) const {
    // Loaded rows answer from the children they really have. Unloaded ones ask the current tree
    // first, which can be newer than the applied one, and fall back to the applied tree only when
    // the store has none.
    if (item.childrenLoaded) return !item.children.empty();
    const auto &current = currentTree().tree;
    if (!current) return !snapshotChildren(item).empty();
    return !current->children(std::optional<ProcessIdentity>(item.identity)).empty();
}

// Walks the attached rows after the store's tree has changed. The result is true only if some
// unloaded row gained children; a row that lost them is signalled too but does not count.
bool ProcessTreeModel::refreshExpandability() {
    bool becameExpandable = false;
    std::vector<OutlineProcessItem *> stack(roots_.begin(), roots_.end());
    while (!stack.empty()) {
        OutlineProcessItem *item = stack.back();
        stack.pop_back();
        if (item->childrenLoaded) {
            // No signal is needed for a loaded row: its children came and went through insertRun
            // and removeRun, which already told the view.
            item->shownExpandable = !item->children.empty();
            stack.insert(stack.end(), item->children.begin(), item->children.end());
            continue;
        }
        const bool expandable = isExpandable(*item);
        if (expandable == item->shownExpandable) continue;
        item->shownExpandable = expandable;
        becameExpandable = becameExpandable || expandable;
        // A one-row change of the first column is what makes a tree view ask again whether the row has children.
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index);
    }
    return becameExpandable;
}

// Takes the item and all loaded rows below it out of the tree, leaving each one unloaded, so an
// item attached again later starts closed. Nothing is freed here, and the caller must still erase
// the item from its parent's list.
void ProcessTreeModel::detach(OutlineProcessItem &item) {
    // Without recursion, however deep the loaded rows go.
    std::vector<OutlineProcessItem *> stack{&item};
    while (!stack.empty()) {
        OutlineProcessItem *next = stack.back();
        stack.pop_back();
        next->attached = false;
        next->parent = nullptr;
        next->row = -1;
        // The children have to be put on the stack before the list is cleared, or the rows below
        // would stay marked as attached.
        stack.insert(stack.end(), next->children.begin(), next->children.end());
        next->children.clear();
        next->childrenLoaded = false;
    }
}

// Stored row numbers go straight into model indexes, so they must equal list positions again
// before the matching end call lets views ask.
void ProcessTreeModel::renumber(OutlineProcessItem *parent, size_t from) {
    auto &list = mutableChildren(parent);
    for (size_t i = from; i < list.size(); ++i) list[i]->row = static_cast<int>(i);
}

// Frees the ended items that no row shows any more. Pointers to such items are dead afterwards, so
// this must not run between making an ended item and attaching it.
void ProcessTreeModel::purgeRetired() {
    std::erase_if(retired_, [](const std::unique_ptr<OutlineProcessItem> &item) { return !item->attached; });
}

// Rebuilds the top level from the store's current tree and drops every loaded level. loadedParents
// has to be called beforehand by anyone who wants to load the same rows again.
void ProcessTreeModel::reload() {
    beginResetModel();
    for (OutlineProcessItem *root : roots_) detach(*root);
    roots_.clear();
    purgeRetired();
    applied_ = currentTree();
    if (applied_.tree) {
        for (const ProcessIdentity &identity : applied_.tree->roots) {
            OutlineProcessItem *item = cachedItem(identity);
            // Skips a root with no cached item and one that is already attached, such as an
            // identity listed twice. Rows are numbered by what was accepted, so with the second of
            // three roots skipped the third becomes row 1.
            if (!item || item->attached) continue;
            markAttached(*item, nullptr, static_cast<int>(roots_.size()));
            roots_.push_back(item);
        }
    }
    endResetModel();
}

// Includes parents whose loaded list turned out empty. Going below an unloaded row is pointless,
// as it holds no child items.
core::IdentitySet ProcessTreeModel::loadedParents() const {
    core::IdentitySet loaded;
    std::vector<const OutlineProcessItem *> stack(roots_.begin(), roots_.end());
    while (!stack.empty()) {
        const OutlineProcessItem *item = stack.back();
        stack.pop_back();
        if (!item->childrenLoaded) continue;
        loaded.insert(item->identity);
        stack.insert(stack.end(), item->children.begin(), item->children.end());
    }
    return loaded;
}

void ProcessTreeModel::loadChildren(OutlineProcessItem &item) {
    // Calling this again on a loaded row changes nothing; reloadChildren is the way to read the
    // level anew.
    if (!item.attached || item.childrenLoaded) return;
    std::vector<OutlineProcessItem *> children;
    for (const ProcessIdentity &identity : snapshotChildren(item)) {
        OutlineProcessItem *child = cachedItem(identity);
        // The rows show the applied tree, which can be older than the store's rows (held while the pointer is
        // over the tree): a child that ended since is a row of it all the same, shown ended, until the change
        // that takes it out.
        if (!child) child = endedItem(identity);
        if (child && !child->attached) children.push_back(child);
    }
    // Set before insertRun, which refuses a parent that is not marked loaded. With no children
    // found the mark still stays, and the row then counts as not expandable.
    item.childrenLoaded = true;
    if (children.empty()) return;
    // Items made by endedItem in the loop are held only as unattached entries of retired_ until
    // this call attaches them.
    insertRun(&item, 0, children);
}

// Finds or makes an item for a process of the applied tree that the cache no longer has. retired_
// is searched first so that one identity does not get a second item. The result is null when the
// applied tree has no row for it either.
OutlineProcessItem *ProcessTreeModel::endedItem(const ProcessIdentity &identity) {
    for (const auto &retired : retired_) {
        if (retired->identity == identity) return retired.get();
    }
    if (!applied_.tree) return nullptr;
    const core::ProcessMap &rows = applied_.tree->summariesByIdentity.get();
    const auto row = rows.find(identity);
    if (row == rows.end()) return nullptr;
    auto ended = std::make_unique<OutlineProcessItem>(identity, row->second.status);
    // The last living row is preferred over the applied tree's row for the values shown; the
    // item's status still comes from the tree's row.
    const ProcessSummary *living = store_.lastLivingRow(identity);
    ended->endedSummary = std::make_unique<const ProcessSummary>(living ? *living : row->second);
    retired_.push_back(std::move(ended));
    // retired_ owns the item through a pointer, so the address returned stays good when the vector
    // grows.
    return retired_.back().get();
}

void ProcessTreeModel::unloadChildren(OutlineProcessItem &item) {
    if (!item.childrenLoaded) return;
    if (!item.children.empty()) removeRun(&item, 0, static_cast<int>(item.children.size()));
    // Cleared only after removeRun, which turns away a parent that is not marked loaded.
    item.childrenLoaded = false;
    purgeRetired();
}

// Adds items before row `first` under a loaded parent, or at the top level. All checks come before
// the first change, so false means that nothing was touched. An item already attached is refused
// because it can hold only one parent and row.
bool ProcessTreeModel::insertRun(OutlineProcessItem *parent, int first, const std::vector<OutlineProcessItem *> &items) {
    if (parent && (!parent->attached || !parent->childrenLoaded)) return false;
    auto &list = mutableChildren(parent);
    if (first < 0 || static_cast<size_t>(first) > list.size() || items.empty()) return false;
    for (const OutlineProcessItem *item : items) {
        if (item->attached) return false;
    }
    // Qt wants the last row inclusive: three items at row 2 announce rows 2 to 4, and the old row
    // 2 becomes row 5.
    beginInsertRows(parentIndex(parent), first, first + static_cast<int>(items.size()) - 1);
    list.insert(list.begin() + first, items.begin(), items.end());
    // The row passed here is only the item's old value; renumber sets the real one before
    // endInsertRows.
    for (OutlineProcessItem *item : items) markAttached(*item, parent, item->row);
    renumber(parent, static_cast<size_t>(first));
    endInsertRows();
    return true;
}

// Removes `count` rows from `first` on, with everything loaded below them. Items still in the
// cache survive detached and can be inserted again, but retired ones are freed before this
// returns, so callers must not keep pointers to those.
bool ProcessTreeModel::removeRun(OutlineProcessItem *parent, int first, int count) {
    if (parent && (!parent->attached || !parent->childrenLoaded)) return false;
    auto &list = mutableChildren(parent);
    if (first < 0 || count < 1 || static_cast<size_t>(first + count) > list.size()) return false;
    beginRemoveRows(parentIndex(parent), first, first + count - 1);
    for (int i = first; i < first + count; ++i) detach(*list[static_cast<size_t>(i)]);
    list.erase(list.begin() + first, list.begin() + first + count);
    renumber(parent, static_cast<size_t>(first));
    endRemoveRows();
    // Waits until endRemoveRows, because until then Qt's persistent indexes can still hold
    // pointers to the removed items.
    if (!retired_.empty()) purgeRetired();
    return true;
}

// Moves one row among its siblings, where `to` is the row it has afterwards. The item stays
// attached, so its loaded children and the indexes to it survive, unlike with a removal and an
// insertion.
bool ProcessTreeModel::moveRow(OutlineProcessItem *parent, int from, int to) {
    if (parent && (!parent->attached || !parent->childrenLoaded)) return false;
    auto &list = mutableChildren(parent);
    const int size = static_cast<int>(list.size());
    if (from < 0 || from >= size || to < 0 || to >= size) return false;
    if (from == to) return true;
    // Qt names the destination by the row it lands before in the list as it is before the move.
    const int destination = to > from ? to + 1 : to;
    const QModelIndex at = parentIndex(parent);
    if (!beginMoveRows(at, from, from, at, destination)) return false;
    OutlineProcessItem *moved = list[static_cast<size_t>(from)];
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, moved);
    // Rows above the lower of the two positions keep their numbers.
    renumber(parent, static_cast<size_t>(std::min(from, to)));
    endMoveRows();
    return true;
}

void ProcessTreeModel::reloadChildren(OutlineProcessItem *parent) {
    if (!parent) {
        reload();
        return;
    }
    // An unloaded parent needs nothing, since it reads the applied tree when it is loaded. A
    // loaded one comes back with its direct children only; deeper levels are unloaded by the
    // removal.
    if (!parent->attached || !parent->childrenLoaded) return;
    unloadChildren(*parent);
    loadChildren(*parent);
}

void ProcessTreeModel::reloadRow(const OutlineProcessItem &item) {
    notifyRowChanged(item, 0, kProcessColumnCount - 1);
}

void ProcessTreeModel::notifyRowChanged(const OutlineProcessItem &item, int firstColumn, int lastColumn,
                                        const QList<int> &roles) {
    // A detached item has no index, so there is no row to announce.
    if (!item.attached) return;
    emit dataChanged(indexOf(&item, firstColumn), indexOf(&item, lastColumn), roles);
}

// Items ----------------------------------------------------------------------------------------------------------

void ProcessTreeModel::refreshItemCache() {
    const core::SharedProcessMap &current = store_.sharedProcessesByIdentity();
    const core::ProcessMap &rows = current.get();
    for (const auto &[identity, summary] : rows) {
        // An existing item is kept as it is, because model indexes carry its address; only a new
        // identity gets a new object.
        auto [it, inserted] = items_.try_emplace(identity);
        if (inserted) it->second = std::make_unique<OutlineProcessItem>(identity, summary.status);
    }
    // After the loop above each store row has an item, so equal sizes mean nothing is left over.
    // With 5 items and 4 rows exactly one has ended, and the sweep below finds it.
    if (items_.size() != rows.size()) {
        for (auto it = items_.begin(); it != items_.end();) {
            if (rows.contains(it->first)) {
                ++it;
                continue;
            }
            // Sent before the entry is erased, so a receiver can still look the item up by its
            // identity.
            emit itemDropped(it->first);
            // A row that is still shown stays alive until the change that removes it, with the values it had when
            // last alive (a zombie's are none).
            if (it->second->attached) {
                if (const ProcessSummary *living = store_.lastLivingRow(it->first)) {
                    it->second->endedSummary = std::make_unique<const ProcessSummary>(*living);
                } else if (const auto seen = seenRows_->find(it->first); seen != seenRows_->end()) {
                    it->second->endedSummary = std::make_unique<const ProcessSummary>(seen->second);
                }
                // Ownership moves but the object keeps its address, so indexes to the shown row
                // stay valid. An item that is not shown is freed by the erase below.
                retired_.push_back(std::move(it->second));
            }
            it = items_.erase(it);
        }
    }
    // Shares the store's map: nothing is copied, and the rows of this refresh stay readable for the items
    // that the next one retires.
    seenRows_ = current;
}

// Knows only processes from the last refreshItemCache; an item moved to retired_ is not found
// here.
OutlineProcessItem *ProcessTreeModel::cachedItem(const ProcessIdentity &identity) const {
    const auto it = items_.find(identity);
    return it == items_.end() ? nullptr : it->second.get();
}

OutlineProcessItem *ProcessTreeModel::itemFromIndex(const QModelIndex &index) const {
    // The internal pointer is cast only for indexes of this very model, since another model's
    // pointer would mean something else.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<OutlineProcessItem *>(index.internalPointer());
}

QModelIndex ProcessTreeModel::indexOf(const OutlineProcessItem *item, int column) const {
    if (!item || !item->attached) return {};
    return createIndex(item->row, column, const_cast<OutlineProcessItem *>(item));
}

// Goes through the cache, so a row that is still shown for an ended process gives an invalid index
// here. Use the overload that takes the item for such a row.
QModelIndex ProcessTreeModel::indexOf(const ProcessIdentity &identity, int column) const {
    return indexOf(cachedItem(identity), column);
}

// QAbstractItemModel -----------------------------------------------------------------------------------------------

QModelIndex ProcessTreeModel::index(int row, int column, const QModelIndex &parent) const {
    if (column < 0 || column >= kProcessColumnCount || row < 0) return {};
    const OutlineProcessItem *parentItem = itemFromIndex(parent);
    // A null item would mean the top level, so a foreign parent index has to be turned away before
    // childrenOf is asked.
    if (parent.isValid() && !parentItem) return {};
    const auto &list = childrenOf(parentItem);
    if (static_cast<size_t>(row) >= list.size()) return {};
    return createIndex(row, column, list[static_cast<size_t>(row)]);
}

QModelIndex ProcessTreeModel::parent(const QModelIndex &child) const {
    const OutlineProcessItem *item = itemFromIndex(child);
    if (!item || !item->parent) return {};
    return createIndex(item->parent->row, 0, item->parent);
}

// Counts loaded rows only. An unloaded row therefore reports 0 although hasChildren may say true,
// until loadChildren has run for it.
int ProcessTreeModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    const OutlineProcessItem *item = itemFromIndex(parent);
    if (parent.isValid() && !item) return 0;
    return static_cast<int>(childrenOf(item).size());
}

int ProcessTreeModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() && parent.column() != 0 ? 0 : kProcessColumnCount;
}

bool ProcessTreeModel::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid()) return !roots_.empty();
    if (parent.column() != 0) return false;
    const OutlineProcessItem *item = itemFromIndex(parent);
    return item && isExpandable(*item);
}

Qt::ItemFlags ProcessTreeModel::flags(const QModelIndex &index) const {
    if (!itemFromIndex(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// True for another user's process whose executable path is empty while the helper is not
// installed. Kernel threads are left out, as an empty path is normal for them.
bool ProcessTreeModel::isRestricted(const ProcessSummary &summary) const {
    return !helper_.isInstalled() && summary.uid != viewerUid_ && summary.executablePath.isEmpty() &&
           !core::ProcessTreeActionPolicy::isKernelThread(summary);
}

// Tries the store's present row first, then its last living row, then the values kept on the item.
// The reference points into whichever of these answered, so it must not be held across a change to
// the store or the items.
const ProcessSummary &ProcessTreeModel::summaryOf(const OutlineProcessItem &item) const {
    const core::ProcessMap &rows = store_.processesByIdentity();
    if (const auto it = rows.find(item.identity); it != rows.end()) return it->second;
    if (const ProcessSummary *living = store_.lastLivingRow(item.identity)) return *living;
    if (item.endedSummary) return *item.endedSummary;
    // Left the store's rows since the last refresh of the items: the rows that refresh saw still hold it.
    if (const auto seen = seenRows_->find(item.identity); seen != seenRows_->end()) return seen->second;
    static const ProcessSummary unknown;
    return unknown;
}

core::RowPresentationState ProcessTreeModel::rowState(const ProcessIdentity &identity) const {
    const auto &states = store_.presentedRowStates();
    const auto state = states.find(identity);
    if (state != states.end()) return state->second;
    // Still a row although the store's rows have let it go (held back while the pointer is over the tree): its
    // process ended, and the row says so as a terminated row does.
    if (!store_.isBrowsingSavedSnapshot() && !store_.processesByIdentity().contains(identity)) {
        return core::RowPresentationState::staleDead;
    }
    // Also the answer while a saved snapshot is browsed, where a row missing from the store's map
    // is not taken to mean that its process ended.
    return core::RowPresentationState::live;
}

FigureContext ProcessTreeModel::figureContext() const {
    return {sessionValues_.networkThroughputEnabled, store_.networkThroughputStatus()};
}

QString ProcessTreeModel::cellText(const OutlineProcessItem &item, ProcessColumn column) const {
    const ProcessSummary &summary = summaryOf(item);
    if (column == ProcessColumn::name) return summary.name;
    const core::ColumnValue value = ProcessColumnLayout::shownValue(column, store_, summary);
    if (texts_) return texts_->text(item.identity, column, value, figureContext());
    return ProcessCellConfiguration::figureText(column, value, figureContext());
}

std::optional<QString> ProcessTreeModel::changedCellText(const OutlineProcessItem &item, ProcessColumn column) const {
    // Without a text source there is nothing to compare with, so the full text is returned and the
    // cell counts as changed.
    if (!texts_) return cellText(item, column);
    const core::ColumnValue value = ProcessColumnLayout::shownValue(column, store_, summaryOf(item));
    return texts_->changedText(item.identity, column, value, figureContext());
}

// Copies the samples into a new list on each call and gives an empty list for a process without
// history. nameCellMarks exists to avoid this copy.
QList<double> ProcessTreeModel::cpuHistory(const ProcessIdentity &identity) const {
    QList<double> samples;
    const core::MetricHistoryMap &histories = store_.cpuHistoryByIdentity();
    if (const auto it = histories.find(identity); it != histories.end()) {
        samples.reserve(static_cast<qsizetype>(it->second.size()));
        it->second.forEach([&samples](double sample) { samples.append(sample); });
    }
    return samples;
}

NameCellContent ProcessTreeModel::nameCell(const OutlineProcessItem &item, bool withSamples) const {
    const ProcessIdentity &identity = item.identity;
    // The row is read in place, not copied into the inputs.
    const ProcessSummary &summary = summaryOf(item);
    ProcessCellInputs inputs;
    inputs.restricted = isRestricted(summary);
    inputs.rowState = rowState(identity);
    inputs.pinned = store_.pinnedIdentities().contains(identity);
    inputs.selected = store_.selectedIdentity() == identity;
    // The count is looked up only when the setting shows it; otherwise the input keeps its
    // default.
    if (sessionValues_.showSubprocessCount) inputs.descendantCount = store_.descendantCount(identity);
    if (withSamples && sessionValues_.activityGutter) inputs.cpuHistory = cpuHistory(identity);
    return ProcessCellConfiguration::nameCell(summary, inputs, sessionValues_);
}

NameCellContent ProcessTreeModel::nameCell(const OutlineProcessItem &item) const { return nameCell(item, true); }

NameCellContent ProcessTreeModel::nameCellMarks(const OutlineProcessItem &item) const { return nameCell(item, false); }

QVariant ProcessTreeModel::data(const QModelIndex &index, int role) const {
    // Counted before the index is checked, so calls with an invalid index are in the tally too.
    core::PollWorkCounters::record(core::PollWorkCounters::Work::modelDataCall);
    const OutlineProcessItem *item = itemFromIndex(index);
    const auto column = ProcessColumnLayout::columnAt(index.column());
    if (!item || !column) return {};
    return roleData(*item, *column, role);
}

QVariant ProcessTreeModel::roleData(const OutlineProcessItem &item, ProcessColumn column, int role) const {
    using Work = core::PollWorkCounters::Work;
    // Tallied where a read copies the whole row (only the row handed out as a value) or the CPU history.
    if (role == SummaryRole) core::PollWorkCounters::record(Work::modelDataRowCopy);
    // The name cell copies the history only when the activity gutter is on, which is the same
    // condition that nameCell uses; the two must stay in step for the tally to be right.
    if (role == CpuHistoryRole || (role == NameCellRole && column == ProcessColumn::name && sessionValues_.activityGutter)) {
        core::PollWorkCounters::record(Work::modelDataHistoryCopy);
    }
    switch (role) {
    case Qt::DisplayRole: return cellText(item, column);
    case Qt::ToolTipRole: return column == ProcessColumn::name ? QVariant(summaryOf(item).name) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(column));
    case Qt::AccessibleTextRole: {
        if (column != ProcessColumn::name) return {};
        const ProcessSummary &summary = summaryOf(item);
        const QString label = core::ProcessRowAccessibility::voiceOverLabel(
            summary, rowState(item.identity), store_.pinnedIdentities().contains(item.identity), isRestricted(summary));
        // A row listed under an ancestor says how deep it really lies, as its mark shows.
        const auto level = applied_.deepLevel(item.identity);
        return level ? label + QStringLiteral(", ") + OutlineNesting::levelText(*level) : label;
    }
    case Qt::AccessibleDescriptionRole:
        // Qt of this generation has no accessible identifier; the description is what AT-SPI clients read
        // of a row besides its name, so UI-test runs find each row by it.
        if (column != ProcessColumn::name || !core::UITestRuntime::isActive()) return {};
        return core::QlmAccessibilityID::processRow(item.identity.pid);
    case NameCellRole: return column == ProcessColumn::name ? QVariant::fromValue(nameCell(item)) : QVariant();
    case IdentityRole: return QVariant::fromValue(item.identity);
    case PidRole: return item.identity.pid;
    case StartTimeRole: return QVariant::fromValue<qulonglong>(item.identity.startTimeUnixMs);
    case SummaryRole: return QVariant::fromValue(summaryOf(item));
    case StatusRole: return static_cast<int>(core::rawValue(summaryOf(item).status));
    case RowStateRole: return static_cast<int>(rowState(item.identity));
    case PinnedRole: return store_.pinnedIdentities().contains(item.identity);
    case RestrictedRole: return isRestricted(summaryOf(item));
    case DescendantCountRole: return QVariant::fromValue<qlonglong>(store_.descendantCount(item.identity));
    case CpuHistoryRole: return QVariant::fromValue(cpuHistory(item.identity));
    case SelectedInStoreRole: return store_.selectedIdentity() == item.identity;
    case HoveredRole: return hovered_ == item.identity;
    // Keyboard focus has no row of its own: it is a flag for the whole tree, and the store's
    // selected row shows it.
    case KeyboardFocusedRowRole: return keyboardFocused_ && store_.selectedIdentity() == item.identity;
    case ColumnIdentifierRole: return ProcessColumnLayout::identifier(column);
    case AccessibilityIdentifierRole: return core::QlmAccessibilityID::processRow(item.identity.pid);
    case DeepLevelRole: {
        const auto level = applied_.deepLevel(item.identity);
        return level ? QVariant(*level) : QVariant();
    }
    default: return {};
    }
}

QVariant ProcessTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const auto column = ProcessColumnLayout::columnAt(section);
    if (orientation != Qt::Horizontal || !column) return {};
    switch (role) {
    case Qt::DisplayRole: return ProcessColumnLayout::baseTitle(*column);
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(*column));
    case ColumnIdentifierRole: return ProcessColumnLayout::identifier(*column);
    default: return {};
    }
}

QStringList ProcessTreeModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData *ProcessTreeModel::mimeData(const QModelIndexList &indexes) const {
    const OutlineProcessItem *item = nullptr;
    // Takes the first index that belongs to this model. A dragged row brings one index per column,
    // all leading to the same item; further rows are not carried.
    for (const QModelIndex &index : indexes) {
        if ((item = itemFromIndex(index))) break;
    }
    // With null data Qt's views start no drag. Otherwise the caller takes over the new object,
    // which holds the pid as text, "4321" for pid 4321.
    if (!item) return nullptr;
    auto *mime = new QMimeData;
    const ProcessSummary &summary = summaryOf(*item);
    mime->setText(QString::number(item->identity.pid));
    // A file URL, never a bare path under the URL type.
    if (!summary.executablePath.isEmpty()) mime->setUrls({QUrl::fromLocalFile(summary.executablePath)});
    return mime;
}

// Offering only a copy keeps Qt's views from removing the dragged rows, as they would after a
// move.
Qt::DropActions ProcessTreeModel::supportedDragActions() const { return Qt::CopyAction; }

}  // namespace quillmoor::appkit
