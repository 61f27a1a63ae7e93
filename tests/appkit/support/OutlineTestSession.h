// A tree session of the tests' own over a real process store, a helper whose installation a test sets, and
// helpers that read what the tree view shows.
#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>

#include <vector>

#include "Helper/HelperServing.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeSession.h"
#include "Outline/Cells/ProcessColumnLayout.h"
#include "OutlineRows.h"
#include "Store/ProcessStore.h"
#include "Tree/DisplayTreeSnapshot.h"

namespace quillmoor::appkit::testing {

class FakeHelper final : public core::HelperServing {
public:
    bool isInstalled() const override { return installed; }
    bool isReachable() const override { return installed; }
    bool installed = true;
};

// Over a store, selection and subtree focus reach it; without one (cells and header tests) they do nothing.
class OutlineTestSession final : public ProcessTreeSession {
public:
    OutlineTestSession() = default;
    explicit OutlineTestSession(core::ProcessStore &store) : store_(&store) {}

    int treeFocusToken() const override { return focusToken; }
    bool zebraStriping() const override { return zebra; }
    bool activityGutter() const override { return gutter; }
    bool showSubprocessCount() const override { return subprocessCount; }
    QStringList processColumnOrder() const override { return order; }
    QStringList hiddenProcessColumns() const override { return hidden; }
    bool networkThroughputEnabled() const override { return network; }

    void requestTreeFocus() override {
        ++focusRequests;
        ++focusToken;
        emit treeFocusTokenChanged();
        emit sessionChanged();
    }
    void selectProcess(std::optional<core::ProcessIdentity> identity) override {
        if (store_) store_->select(identity);
    }
    void exitSubtreeFocus() override {
        if (store_ && store_->focusedIdentity()) store_->popSubtreeFocus();
    }
    // A row's children count as the coordinator counts them, so that Expand Subtree is offered where it can act.
    core::ProcessActionContext processActionContext(const core::ProcessSummary &summary) const override {
        if (!store_) return {};
        return {.childCount = static_cast<int>(store_->childIdentities(summary.identity).size())};
    }
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &summary) override {
        actions.emplace_back(action, summary.identity);
    }
    void setProcessColumnOrder(const QStringList &newOrder) override {
        ++orderWrites;
        order = newOrder;
        announceColumns();
    }
    void toggleProcessColumnVisibility(const QString &identifier) override {
        const QStringList next = ProcessColumnLayout::toggledHidden(hidden, identifier);
        if (next == hidden) return;
        hidden = next;
        announceColumns();
    }
    void resetProcessColumns() override {
        order.clear();
        hidden.clear();
        announceColumns();
    }

    void setNetwork(bool on) {
        network = on;
        announceColumns();
    }
    // After a test changed the fields directly: the row styling and the columns may both have changed.
    void announceEverything() {
        emit rowStylingChanged();
        announceColumns();
    }

    int focusToken = 0;
    bool zebra = false;
    bool gutter = true;
    bool subprocessCount = true;
    bool network = false;
    QStringList order;
    QStringList hidden;
    int focusRequests = 0;
    int orderWrites = 0;
    std::vector<std::pair<core::ProcessContextAction, core::ProcessIdentity>> actions;

private:
    void announceColumns() {
        emit columnsChanged();
        emit sessionChanged();
    }

    core::ProcessStore *store_ = nullptr;
};

// Lets the queued update pass run, and runs it directly when the event loop left it pending.
inline void settle(ProcessOutlineHost &host) {
    QApplication::processEvents();
    if (host.isUpdatePassScheduled()) host.updatePass();
}

}  // namespace quillmoor::appkit::testing
