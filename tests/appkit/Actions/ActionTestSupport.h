// A coordinator whose process actions run against recorded seams: the local sender records what it would
// signal, blocking work runs inline, and the alerts answer from a script.
#pragma once

#include <deque>
#include <functional>

#include "../Coordinator/CoordinatorTestSupport.h"
#include "Actions/ProcessActionServices.h"
#include "Localization/CoreL10n.h"
#include "Platform/WindowActivator.h"

namespace quillmoor::appkit::testing {

// Answers each alert with the next scripted button index (0, consent, when the script has run out).
class AnsweringAlerts final : public AlertPresenter {
public:
    // The request is recorded and onPresent run before an answer is taken. A hook therefore sees
    // its own alert as the last entry of `shown`, and an alert raised from inside the hook takes
    // the front answer first.
    int present(const AlertRequest &request) override {
        shown.push_back(request);
        if (onPresent) onPresent(request);
        if (answers.empty()) return 0;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Texts an open alert was changed to, in order; a change after the alert closed is not recorded.
    int presentRevisable(const AlertRequest &request, const std::function<void(Revise)> &opened) override {
        // The flag is shared with the callback because the receiver may keep that callback longer
        // than this call lasts; a plain local would be gone by then.
        auto open = std::make_shared<bool>(true);
        if (opened) {
            // The callback is handed over before present() runs, so code reached through onPresent
            // can already revise the alert while it counts as open.
            opened([this, open](const QString &message, const QString &informative) {
                if (*open) revisions.push_back({message, informative});
            });
        }
        const int answer = present(request);
        *open = false;
        return answer;
    }
    std::vector<std::pair<QString, QString>> revisions;
    std::deque<int> answers;
    // Runs once for each alert, nested ones included, so a hook that raises alerts itself has to
    // tell them apart, for example by the size of `shown`.
    std::function<void(const AlertRequest &)> onPresent;
    std::vector<AlertRequest> shown;
};

// A window system as the test says it is: whether a window manager answers, and which pids were raised.
class FakeWindowActivator final : public WindowActivator {
public:
    bool isAvailable() const override { return available; }
    std::vector<uint32_t> windowsOf(int32_t pid) const override {
        // The pid doubles as the window's id, so process 11 has the single window 11. There are
        // none without a window manager or for a pid of 0 or less.
        return available && pid > 0 ? std::vector<uint32_t>{static_cast<uint32_t>(pid)} : std::vector<uint32_t>{};
    }
    // A refused call is not recorded: `activated` lists only the pids that were really raised.
    bool activate(int32_t pid) override {
        if (!available) return false;
        activated.push_back(pid);
        return true;
    }
    bool available = true;
    std::vector<int32_t> activated;
};

inline QString l10n(const char *key) { return core::CoreL10n::string(QString::fromLatin1(key), QLocale()); }

// Both the recorded services and ownRow() use this uid, which is what makes ownRow's processes
// count as the program's own.
constexpr uint32_t kOwnUID = 501;

// recordedServices() builds the seams, make() puts a coordinator on them, and makeReady() does
// both and delivers rows. The seams capture the fixture and read most answers when they are
// called, so a test may change localAnswer, sampleOutcome or openAnswer after the coordinator
// exists.
class ActionFixture : public ::testing::Test {
protected:
    struct Sent {
        core::ProcessControlSignalKind kind;
        core::ProcessIdentity identity;
        // Lets a test compare the whole list of sent signals at once, which checks their number,
        // kind and identity together.
        bool operator==(const Sent &) const = default;
    };

    // Recorded seams: this program is uid 501 and may signal only its own processes.
    ProcessActionServices recordedServices() {
        ProcessActionServices s;
        s.control = core::ProcessControlService::Environment{
            kOwnUID, false, [this](core::ProcessControlSignalKind kind, const core::ProcessIdentity &identity) {
                sent.push_back({kind, identity});
                return localAnswer;
            }};
        s.policyEnvironment = [this] {
            return core::ProcessTreeActionPolicy::Environment{
                kOwnUID, [](const core::ProcessSummary &) { return true; },
                [this](const core::ProcessSummary &summary, const core::ProcessActionContext &) -> std::optional<QString> {
                    // Only a row with this exact path has a signing identity. The path is read
                    // from the summary passed in, so a test can edit its own copy of a row without
                    // delivering it again.
                    return summary.executablePath == QStringLiteral("/usr/bin/signed") ? std::optional(signingIdentity)
                                                                                       : std::nullopt;
                }};
        };
        // The task runs before the call returns, so its outcome is fixed at that moment; whatever
        // is posted to the executor afterwards waits for runPosted().
        s.runSignalTask = [](ProcessActionServices::Task task) { task(); };
        s.runSampleTask = [](ProcessActionServices::Task task) { task(); };
        s.sample = [this](const core::ProcessIdentity &target) {
            sampled.push_back(target);
            return sampleOutcome;
        };
        s.reveal = [this](const core::ProcessSummary &summary, std::function<void(bool)> done) {
            revealed.push_back(summary.identity);
            // `done` is called only when the request was accepted. So revealAnswer = false means a
            // refusal at once, while revealAnswer = true with revealShown = false means accepted
            // but shown by nobody.
            if (revealAnswer && done) done(revealShown);
            return revealAnswer;
        };
        // The pointer is copied here, so a test that wants another activator must replace
        // `windows` before it calls recordedServices().
        s.windowActivator = windows;
        s.openFile = [this](const QString &path) {
            opened.push_back(path);
            return openAnswer;
        };
        return s;
    }

    // Each call replaces the coordinator, so a reference returned by an earlier call is no longer
    // valid.
    AppCoordinator &make(ProcessActionServices actions) {
        AppCoordinatorServices services;
        services.sleeper = std::make_shared<ScriptedSleeper>();
        services.executor = executor;
        services.alerts = alerts;
        services.exportPanel = std::make_shared<RecordingExportPanel>();
        services.recentDocuments = std::make_shared<MemoryRecentDocuments>();
        services.clock = &clock;
        // The flag is copied into the lambda, so a later change to uiTestActive does not reach a
        // coordinator already made.
        services.isUITestActive = [uiTest = uiTestActive] { return uiTest; };
        services.processActions = std::move(actions);
        services.inspectorExecutor = droppingInspectorExecutor();
        coordinator = std::make_unique<AppCoordinator>(std::make_shared<ScriptedTelemetry>(),
                                                       std::make_shared<core::MockInspectorQuerier>(), &helper,
                                                       std::make_shared<MemoryPreferencesStore>(), std::move(services));
        coordinator->polling().markStartupHelperResolved();
        return *coordinator;
    }

    // A poll result as if the loop had delivered it.
    void deliver(std::vector<core::ProcessSummary> rows) {
        // The version is raised before use: the first snapshot has number 1, and the count goes on
        // across coordinators made in the same test.
        AppCoordinatorTestAccess::deliver(*coordinator, snapshot(++version, std::move(rows)));
    }
    AppCoordinator &makeReady(std::vector<core::ProcessSummary> rows) {
        AppCoordinator &c = make(recordedServices());
        // deliver() takes its rows by value, so the second call passes the same list again under
        // the next version number.
        deliver(rows);
        deliver(rows);
        return c;
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    FakeHelper helper;
    FixedClock clock;
    // The coordinator holds plain pointers to `helper` and `clock`. Both are declared above it, so
    // they are destroyed after it.
    std::unique_ptr<AppCoordinator> coordinator;
    bool uiTestActive = false;  // read when the coordinator is made
    uint64_t version = 0;

    std::vector<Sent> sent;
    core::ProcessControlOutcome localAnswer = core::ProcessControlOutcome::success();
    std::vector<core::ProcessIdentity> sampled;
    core::ProcessSampler::Outcome sampleOutcome = core::ProcessSampler::Outcome::success(QStringLiteral("/tmp/s.txt"));
    std::vector<core::ProcessIdentity> revealed;
    bool revealAnswer = true;
    bool revealShown = true;  // a file manager (or the folder's opener) acted
    bool openAnswer = true;
    std::shared_ptr<FakeWindowActivator> windows = std::make_shared<FakeWindowActivator>();
    std::vector<QString> opened;
    QString signingIdentity = QStringLiteral("bash 5.2 (Debian)");
};

// The start time is part of the identity: ownRow(11, 10, "other", 5000) is a different process
// from ownRow(11, 10, "editor"), although both have pid 11.
inline core::ProcessSummary ownRow(int32_t pid, int32_t ppid, const char *name = "proc", uint64_t start = 1000,
                                   core::ProcessStatus status = core::ProcessStatus::sleeping) {
    core::ProcessSummary summary = row(pid, ppid, name, start, kOwnUID);
    summary.status = status;
    return summary;
}

}  // namespace quillmoor::appkit::testing
