// Applies one tree diff to the loaded rows of the process tree model in place (inserts, removes and moves in
// contiguous runs, without a reset), or declines and says why so that the host reloads instead.
#pragma once

#include <QPointer>
#include <QTreeView>

#include <optional>

#include "Diff/TreeDiff.h"
#include "Diff/TreePatchInteractionContext.h"
#include "Outline/ProcessTreeModel.h"
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit {

struct OutlinePatchResult {
    bool applied = false;
    std::optional<core::TreePatchFallbackReason> fallbackReason;

    bool operator==(const OutlinePatchResult &) const = default;
};

class OutlinePatchApplier final : public QObject {
    Q_OBJECT
public:
    // `view` may be null (no scroll position or focus to keep).
    OutlinePatchApplier(ProcessTreeModel *model, QTreeView *view, QObject *parent = nullptr);

    // Records the patch counters, and on a fallback its reason only: the reload that follows counts itself.
    OutlinePatchResult apply(const core::TreeDiff &diff, const core::DisplayTreeSnapshot *from,
                             const core::DisplayTreeSnapshot &to, const core::TreePatchInteractionContext &interaction,
                             bool preserveScroll);

    // Whether the loaded rows of every group the operations touch are the `from` tree's, and the operations,
    // applied as apply() does, give the `to` tree's. Changes nothing.
    static bool patchIsConsistentWithLoadedRows(const std::vector<core::TreePatchOperation> &operations,
                                                const core::DisplayTreeSnapshot *from,
                                                const core::DisplayTreeSnapshot &to, const ProcessTreeModel &model);

    // Move positions count the rows a group keeps, so a group's moves run after its removals and before its
    // insertions; otherwise the diff's order stands.
    static std::vector<const core::TreePatchOperation *> applicationOrder(
        const std::vector<core::TreePatchOperation> &operations);

signals:
    // The diff asks for the visible rows' figures to be redrawn, at this point of the patch.
    void visibleMetricsRefreshRequested();

private:
    bool applyOne(const core::TreePatchOperation &operation, bool &structureChanged, bool &metricsRefreshed);

    QPointer<ProcessTreeModel> model_;
    QPointer<QTreeView> view_;
};

}  // namespace quillmoor::appkit
