// An external action target for tests: a real process store filled from rows, every call recorded in
// order as a short text.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

#include "Model/ProcessSnapshot.h"
#include "Shell/ExternalActionTarget.h"
#include "Store/ProcessStore.h"

namespace quillmoor::appkit::testing {

inline core::ProcessSummary row(int32_t pid, const char *name, const char *path = "", uint32_t uid = 1000,
                                int32_t ppid = 1) {
    return core::ProcessSummary::make({.identity = {pid, static_cast<uint64_t>(pid) * 1000},
                                       .ppid = ppid,
                                       .uid = uid,
                                       .status = core::ProcessStatus::running,
                                       .name = QString::fromUtf8(name),
                                       .executablePath = QString::fromUtf8(path)});
}

inline core::ProcessIdentity idOf(int32_t pid) { return {pid, static_cast<uint64_t>(pid) * 1000}; }

class FakeExternalActionTarget final : public QObject, public ExternalActionTarget {
public:
    core::ProcessStore store;
    bool freezePreference = false;
    core::HelperReachability reachability;
    // Open: the rows are there. A test closes it to stand for a tree that has yet to show its first rows.
    LiveTreeGate gate{true};
    QStringList calls;
    // What whyTreeHasNoRows() answers.
    QString whyNoRows;
    // What userKeyboardPlacements() answers: a test raises it where the user puts the keyboard somewhere.
    uint64_t keyboardPlacements = 0;
    // Runs inside each call that would ask the user in the application (a confirmation, a save dialog, an
    // alert), as a modal dialog's own event loop would: the call returns when it does.
    std::function<void()> whileAsking;

    explicit FakeExternalActionTarget(std::vector<core::ProcessSummary> rows = {}) {
        store.setFreezeOnSelection(false);  // the router's own freeze rule is what tests look at
        setRows(std::move(rows));
    }
    void setRows(std::vector<core::ProcessSummary> rows) {
        store.applySnapshot({.version = ++version_, .processes = std::move(rows), .mutations = {}, .networkStatus = {}});
    }

    core::ProcessStore &processStore() override { return store; }
    bool freezeOnSelection() const override { return freezePreference; }
    core::HelperReachability helperReachability() const override { return reachability; }
    QString appVersionString() const override { return QStringLiteral("1.2.3"); }
    const LiveTreeGate &liveTreeGate() const override { return gate; }
    QString whyTreeHasNoRows() const override { return whyNoRows; }
    void activateApplication() override { calls << QStringLiteral("activate"); }
    void orderFrontMainWindow() override { calls << QStringLiteral("front"); }
    void requestSearchFocus() override { calls << QStringLiteral("searchFocus"); }
    void requestSearchFocusKeepingText() override { calls << QStringLiteral("searchFocusKeepingText"); }
    void requestTreeFocus() override { calls << QStringLiteral("treeFocus"); }
    uint64_t userKeyboardPlacements() const override { return keyboardPlacements; }
    void reloadInspectorSelection() override { calls << QStringLiteral("reloadInspector"); }
    void openSnapshotDocument(const QString &path) override { calls << QStringLiteral("open:") + path; }
    void sampleProcess(const core::ProcessSummary &s) override {
        asking(QStringLiteral("sample:%1").arg(s.identity.pid));
    }
    void performProcessAction(core::ProcessContextAction action, const core::ProcessSummary &s) override {
        asking(QStringLiteral("action:%1:%2").arg(static_cast<int>(action)).arg(s.identity.pid));
    }
    void revealExecutable(const core::ProcessSummary &s) override {
        asking(QStringLiteral("reveal:%1").arg(s.identity.pid));
    }
    void freezeAndExportSnapshot() override { asking(QStringLiteral("freezeAndExport")); }
    void exportProcessTree() override { asking(QStringLiteral("exportPanel")); }

private:
    void asking(const QString &call) {
        calls << call;
        if (whileAsking) whileAsking();
    }

    uint64_t version_ = 0;
};

}  // namespace quillmoor::appkit::testing
