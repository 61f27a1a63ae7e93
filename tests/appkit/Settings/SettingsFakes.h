// Stand-ins for the coordinator, the helper client and the modal panels, recording what the window asks.
#pragma once

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>

#include "Helper/HelperRegistration.h"
#include "Settings/PreferencesWindow.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsSession.h"

namespace quillmoor::appkit::testing {

// The child with this object name, as automation finds it.
template <typename T>
T *findNamed(const QWidget &root, const char *name) {
    // A missing child is recorded as a failure that prints the name, but the test runs on and gets
    // null back, so a caller that dereferences the result at once would crash after the message.
    T *widget = root.findChild<T *>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Behaves as the coordinator does: clamps the inspector interval, saves in its setters, announces every write
// to the window it is told of, as the application wires the coordinator to its settings window.
class FakeSettingsSession final : public SettingsSession {
public:
    // Null until a test sets it, because the window is built from the session and so exists only
    // after it. While it is null, writes are still counted in announcements but reach nobody.
    PreferencesWindow *announcesTo = nullptr;
    core::AppPreferences record = core::AppPreferences::defaults();
    std::vector<core::AppPreferences> saves;
    QStringList calls;
    int inspectorLoopRestarts = 0;
    int announcements = 0;
    bool freezeOnSelection = false;
    core::NetworkThroughputStatus status = core::NetworkThroughputStatus::disabled;
    QString diagnosticsText = QStringLiteral("app report\n---\nhelper report");
    // Held back until the test calls them, as a real report arrives later.
    std::vector<std::function<void(QString)>> pendingDiagnostics;

    const core::AppPreferences &preferences() const override { return record; }
    // The record is replaced before the window is told, so a window that reads preferences() from
    // inside preferencesAnnounced() gets the new values.
    void setPreferences(const core::AppPreferences &preferences) override {
        record = preferences;
        ++announcements;
        if (announcesTo) announcesTo->preferencesAnnounced();
    }
    // Logs a copy and leaves record alone, so saving by itself neither changes what preferences()
    // returns nor announces anything.
    void savePreferences(const core::AppPreferences &preferences) override {
        calls << QStringLiteral("save");
        saves.push_back(preferences);
    }
    void setFreezeOnSelection(bool on) override {
        calls << QStringLiteral("freeze");
        freezeOnSelection = on;
    }
    // With 200 as input, the record and the one entry in saves both hold 500, calls gains
    // "inspector" then "save", and announcements and inspectorLoopRestarts each rise by one. An
    // input of 2000 is kept as it is.
    void setInspectorRefreshIntervalMs(int64_t milliseconds) override {
        calls << QStringLiteral("inspector");
        core::AppPreferences copy = record;
        copy.inspectorRefreshIntervalMs = std::max<int64_t>(milliseconds, 500);
        setPreferences(copy);
        // Reads record again instead of using the copy, so a change the window makes while it is
        // being told is saved as well.
        savePreferences(record);
        ++inspectorLoopRestarts;
    }
    // Announces and saves like the interval setter but restarts no inspector loop. The status does
    // not follow the switch: networkThroughputStatus() keeps returning what the test put into
    // status.
    void setNetworkThroughputEnabled(bool on) override {
        calls << QStringLiteral("network");
        core::AppPreferences copy = record;
        copy.networkThroughputEnabled = on;
        setPreferences(copy);
        savePreferences(record);
    }
    core::NetworkThroughputStatus networkThroughputStatus() const override { return status; }
    void showWelcomeTour() override { calls << QStringLiteral("showWelcomeTour"); }
    void resetOnboarding() override { calls << QStringLiteral("resetOnboarding"); }
    void buildDiagnosticsText(std::function<void(QString)> done) override { pendingDiagnostics.push_back(std::move(done)); }
    void deliverDiagnostics() {
        // The list is taken out before any callback runs, so a callback that asks for another
        // report adds to the member and not to the vector being walked. That new request waits for
        // the next delivery.
        auto pending = std::move(pendingDiagnostics);
        pendingDiagnostics.clear();
        for (auto &done : pending) done(diagnosticsText);
    }
    // Forgets only what was logged, so a test can set up first and then count from zero. The
    // record, the status and the reports still pending stay.
    void clearLog() {
        saves.clear();
        calls.clear();
        inspectorLoopRestarts = 0;
        announcements = 0;
    }
};

class FakeHelperRegistration final : public HelperRegistration {
public:
    HelperRegistrationState current{false, false, std::nullopt, QStringLiteral("Not registered"),
                                     QStringLiteral("Disabled"), std::nullopt, false};
    QStringList calls;
    std::vector<std::function<void(bool)>> pendingOperations;
    QString report = QStringLiteral("helper report: état ✓");

    HelperRegistrationState state() const override { return current; }
    QString toolPath() const override { return QStringLiteral("/usr/libexec/quillmoor/quillmoor-helper"); }
    QStringList unitNames() const override {
        return {QStringLiteral("quillmoor-helper.socket"), QStringLiteral("quillmoor-helper.service")};
    }
    // Finishes before it returns and emits no stateChanged; a test that wants a new state to be
    // seen calls setState().
    void refreshStatus(std::function<void()> done) override {
        calls << QStringLiteral("refresh");
        done();
    }
    void install(std::function<void(bool)> done) override { start(QStringLiteral("install"), std::move(done)); }
    void reinstall(std::function<void(bool)> done) override { start(QStringLiteral("reinstall"), std::move(done)); }
    void uninstall(std::function<void(bool)> done) override { start(QStringLiteral("uninstall"), std::move(done)); }
    void buildDiagnosticsText(std::function<void(QString)> done) override { done(report); }

    // Stores the state before emitting, so a slot that calls state() reads the new one.
    void setState(const HelperRegistrationState &state) {
        current = state;
        emit stateChanged();
    }
    // Ends the oldest running operation as the client does: the error text first, then the result.
    void endOperation(std::optional<QString> error) {
        // Needs an operation started earlier, since front() on an empty vector is undefined. The
        // callback leaves the queue before the signal and the callback itself run, so either of
        // them may start another operation.
        auto done = std::move(pendingOperations.front());
        pendingOperations.erase(pendingOperations.begin());
        HelperRegistrationState next = current;
        next.isOperationInProgress = false;
        next.lastError = error;
        setState(next);
        // Success means that no error was given; an empty string still counts as a failure.
        done(!error.has_value());
    }

private:
    void start(const QString &name, std::function<void(bool)> done) {
        calls << name;
        // Queued before the state goes out, so the operation can already be ended from a slot of
        // stateChanged. It stays in progress until endOperation().
        pendingOperations.push_back(std::move(done));
        HelperRegistrationState next = current;
        next.isOperationInProgress = true;
        next.lastError.reset();
        setState(next);
    }
};

class FakeSettingsDialogs final : public SettingsDialogs {
public:
    // What the save panel returns. It stays without a value, as when no file is chosen, until a
    // test sets it.
    std::optional<QString> answer;
    QStringList proposedNames;
    QStringList titles;
    QStringList warnings;
    std::vector<QUrl> opened;

    std::optional<QString> chooseTextFileToSave(QWidget *, const QString &title, const QString &proposedName) override {
        titles << title;
        proposedNames << proposedName;
        return answer;
    }
    void showWarning(QWidget *, const QString &text, const QString &informativeText) override {
        warnings << text + QStringLiteral(" | ") + informativeText;
    }
    void openUrl(const QUrl &url) override { opened.push_back(url); }
};

}  // namespace quillmoor::appkit::testing
