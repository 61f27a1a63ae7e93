// The structural reload: the whole tree again from the store's current snapshot, keeping the selection,
// keyboard focus, scroll position and expanded rows.
#include <QScrollBar>
#include <QTimer>

#include "Environment/AccessibilitySettings.h"
#include "Instrumentation/PollPipelineCounters.h"
#include "Instrumentation/PollPipelineSignposts.h"
#include "Outline/OutlineReloadFade.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/SelectionPropagationGuard.h"

namespace quillmoor::appkit {

using core::ProcessIdentity;

void ProcessOutlineHost::performReload(core::TreeReloadAnimation style, bool preserveScroll, ReloadBody) {
    metricCache_.clear();
    if (!view_) return;
    const bool wasFocused = view_->hasFocus();
    std::optional<ProcessIdentity> selection = outlineSelectedIdentity();
    if (!selection) selection = selectionIdentityForReload();
    const bool focusPop = store_.peekPendingFocusPopScrollIntoView();
    std::optional<QPoint> origin;
    if (preserveScroll) origin = QPoint(view_->horizontalScrollBar()->value(), view_->verticalScrollBar()->value());

    // The rows as shown are taken before the item cache moves on to the new snapshot.
    const double animation = OutlineReloadFade::duration(style, design::AccessibilitySettings::shared().reduceMotion());
    OutlineReloadFade::of(*view_).cover(animation);
    refreshItemCache();
    {
        const SelectionPropagationGuard guard(suppressSelectionDepth_);
        // The root order and the whole structure both come back through one reset.
        model_->reload();
    }
    // Another query shown (a search begun, changed or ended) forgets the rows closed in the last result.
    if (const auto &shown = model_->appliedSnapshot(); shown && shown->context.searchQuery != searchCollapsedQuery_) {
        searchCollapsed_.clear();
        searchCollapsedQuery_ = shown->context.searchQuery;
    }
    // The outline now shows the current snapshot: the pending diff is spent, and the next starts here.
    store_.restartTreeDiffAtCurrentSnapshot();
    const auto &current = store_.currentDisplayTreeSnapshot();
    appliedTreeRevision_ = current ? std::optional(current->revision) : std::nullopt;
    restoreExpansion();

    if (origin) {
        view_->horizontalScrollBar()->setValue(origin->x());
        view_->verticalScrollBar()->setValue(origin->y());
    } else if (!focusPop) {
        view_->scrollToTop();
    }
    if (!selection) {
        if (wasFocused && view_->window()) view_->setFocus(Qt::OtherFocusReason);
    } else {
        syncOutlineSelection(*selection, wasFocused, false);
        if (focusPop) {
            const int generation = ++focusPopRevealGeneration_;
            // After the reload's animation, so that the reveal scrolls the rows where they end up.
            QTimer::singleShot(OutlineReloadFade::revealDelayMs(animation), this, [this, generation] {
                if (generation == focusPopRevealGeneration_ && store_.consumePendingFocusPopScrollIntoView()) {
                    // On a busy event loop the fade's last frame can come after this timer; the cover must not
                    // lie over rows that the reveal scrolls.
                    if (view_) OutlineReloadFade::of(*view_).cover(0);
                    revealSelectionAfterFocusPop();
                }
            });
        }
    }
    fulfillPendingTreeFocusIfNeeded();
}

void ProcessOutlineHost::fallbackStructuralReload(bool preserveScroll) {
    core::PollPipelineSignposts::measured(core::PollPipelineSignposts::Interval::outlineStructuralReload, [&] {
        performReload(store_.consumeReloadAnimation(), preserveScroll, ReloadBody::structural);
    });
    core::PollPipelineCounters::recordStructuralReload();
}

void ProcessOutlineHost::revealSelectionAfterFocusPop() {
    if (!view_ || !store_.selectedIdentity()) return;
    const QModelIndex index = shownIndex(*store_.selectedIdentity());
    if (!index.isValid()) return;
    if (outlineSelectedIdentity() != store_.selectedIdentity()) {
        view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    view_->scrollTo(index);
    refreshAllVisibleRows();
}

}  // namespace quillmoor::appkit
