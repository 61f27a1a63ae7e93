// A tree session that keeps its settings in fields and counts what it is asked to do.
#pragma once

#include "Outline/ProcessTreeSession.h"
#include "OutlineCells/ProcessColumnLayout.h"

namespace quillmoor::appkit::testing {

// Tests may set the public fields directly, but that emits nothing. Only the methods that change a
// setting emit sessionChanged(), so a view that is already listening learns of a change through
// them.
class FakeTreeSession final : public ProcessTreeSession {
public:
    int focusToken = 0;
    bool zebra = true;
    bool gutter = true;
    bool subprocessCount = true;
    QStringList order;
    QStringList hidden;
    bool network = false;
    int focusRequests = 0;
    int orderWrites = 0;

    int treeFocusToken() const override { return focusToken; }
    bool zebraStriping() const override { return zebra; }
    bool activityGutter() const override { return gutter; }
    bool showSubprocessCount() const override { return subprocessCount; }
    QStringList processColumnOrder() const override { return order; }
    QStringList hiddenProcessColumns() const override { return hidden; }
    bool networkThroughputEnabled() const override { return network; }

    // The token changes before the signal goes out, so a listener that reads treeFocusToken() in
    // its slot already sees the new value.
    void requestTreeFocus() override {
        ++focusRequests;
        ++focusToken;
        emit sessionChanged();
    }
    void selectProcess(std::optional<core::ProcessIdentity>) override {}
    void exitSubtreeFocus() override {}
    core::ProcessActionContext processActionContext(const core::ProcessSummary &) const override { return {}; }
    void performProcessAction(core::ProcessContextAction, const core::ProcessSummary &) override {}

    // Each call counts and emits, even when the order is the same as before, so orderWrites also
    // exposes redundant writes.
    void setProcessColumnOrder(const QStringList &newOrder) override {
        ++orderWrites;
        order = newOrder;
        emit sessionChanged();
    }
    // The rule for what may be hidden comes from ProcessColumnLayout, not from this fake. When it
    // hands back the same list, nothing is stored or announced.
    void toggleProcessColumnVisibility(const QString &identifier) override {
        const QStringList next = ProcessColumnLayout::toggledHidden(hidden, identifier);
        if (next == hidden) return;
        hidden = next;
        emit sessionChanged();
    }
    // Does not raise orderWrites, which counts calls to setProcessColumnOrder() alone.
    void resetProcessColumns() override {
        order.clear();
        hidden.clear();
        emit sessionChanged();
    }
    void setNetwork(bool on) {
        network = on;
        emit sessionChanged();
    }
};

}  // namespace quillmoor::appkit::testing
