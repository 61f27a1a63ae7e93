// The inspector's periodic detail refresh and the small cache through which it knows what to refresh.
// It runs on the GUI thread: a one-shot timer, re-armed after each pass with the interval read afresh.
// The overview is not its business: every poll patches it (refreshOverviewIfSelected).
#pragma once

#include <QObject>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <optional>

#include "Inspector/InspectorLoopTimer.h"
#include "Inspector/InspectorSelection.h"

namespace quillmoor::core {
class InspectorStore;
}

namespace quillmoor::appkit {

// What the loop reads of its owner (the application coordinator), each time it needs it.
class InspectorRefreshSource {
public:
    virtual ~InspectorRefreshSource() = default;
    virtual std::optional<InspectorSelection> inspectorSelection() const = 0;
    virtual bool isPollingRunning() const = 0;
    virtual bool isInspectorVisible() const = 0;
    // The preference as stored; the loop clamps it.
    virtual int64_t inspectorRefreshIntervalMs() const = 0;
};

class InspectorRefreshLoop final : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t minimumIntervalMs = 500;
    static int64_t effectiveIntervalMs(int64_t preferenceMs) { return std::max(preferenceMs, minimumIntervalMs); }

    InspectorRefreshLoop(const InspectorRefreshSource &source, core::InspectorStore &store,
                         std::unique_ptr<InspectorLoopTimer> timer = InspectorLoopTimer::qt(),
                         QObject *parent = nullptr);

    // (Re)starts the loop; its first refresh comes one interval later. Does nothing while polling is
    // stopped: then no detail query runs at all.
    void start();
    void stop();
    bool isRunning() const { return timer_->isArmed(); }

    // Loads the inspector for the selection, or resets it when there is none. A row that is not live is
    // shown as ended without a query, and is not refreshed later.
    void reloadSelection();
    // After each poll: patches the overview of a live selection and arms the detail refresh for it; a
    // selection that has ended since is shown as ended.
    void refreshOverviewIfSelected();
    // Recomputes what the loop refreshes: nothing unless the pane is visible and a live row is selected.
    void syncRefreshState();
    // Recomputes, then refreshes the detail tabs once, now.
    void catchUpDetailsIfNeeded();
    // The owner changed the pane's visibility: hiding stops refreshing at once, showing refreshes at once.
    void inspectorVisibilityChanged();

    const std::optional<InspectorSelection> &refreshState() const { return refreshState_; }

private:
    void showEnded(const InspectorSelection &selection);
    void arm();
    void pass();
    void refreshDetails();

    const InspectorRefreshSource &source_;
    core::InspectorStore &store_;
    std::unique_ptr<InspectorLoopTimer> timer_;
    std::optional<InspectorSelection> refreshState_;
    bool lastVisible_ = false;
};

}  // namespace quillmoor::appkit
