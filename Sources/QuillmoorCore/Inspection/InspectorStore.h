// What the inspector shows of the selected process: the selected tab and the five detail results.
// Lives on the GUI thread; its fetches run on a bounded worker pool and come back as queued calls.
// Each load or refresh has a generation number: only the newest one may publish, so the answers of
// an earlier selection never appear under a later one. A superseded load's jobs that have not started
// yet never run their query, and a load of what is already loaded or being loaded starts nothing.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Inspection/InspectorQuerying.h"
#include "Inspection/InspectorTab.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::core {

class InspectorStore : public QObject {
    Q_OBJECT
public:
    // Runs one job on some worker thread.
    using Executor = std::function<void(std::function<void()>)>;

    // Without an executor the jobs go to a small pool shared by every store.
    explicit InspectorStore(std::shared_ptr<InspectorQuerying> querier, Executor executor = {},
                            QObject *parent = nullptr);
    ~InspectorStore() override;

    InspectorTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(InspectorTab tab);

    const CapabilityResult<InspectorOverview> &overview() const { return overview_; }
    const CapabilityResult<std::vector<FileDescriptorRow>> &files() const { return files_; }
    const CapabilityResult<std::vector<NetworkEndpointRow>> &network() const { return network_; }
    const CapabilityResult<SecurityDetail> &security() const { return security_; }
    const CapabilityResult<ThreadInspection> &threads() const { return threads_; }
    // True while the files, network, security and threads tabs wait for the first answers about a
    // newly selected process; they hold no data meanwhile.
    bool isLoadingDetails() const { return loadingDetails_; }

    // Starts showing a process; nothing clears the inspector. The same identity and context as the
    // load in flight or last completed starts nothing: several views announce one selection change.
    void load(const std::optional<ProcessSummary> &summary, const InspectorQueryContext &context);
    // Drops the running load and clears the five results.
    void reset();
    // Fresh live figures from a poll into an available overview; publishes only a real change.
    void refreshOverview(const ProcessSummary &summary, const InspectorQueryContext &context);
    // Fetches files, network, security and threads again. A tick while a load or refresh of the same
    // process is still out is skipped: that one will answer.
    void refreshDetailTabs(const ProcessSummary &summary, const InspectorQueryContext &context);

signals:
    // Emitted right before any published value is replaced.
    void willChange();
    void selectedTabChanged();
    void overviewChanged();
    void filesChanged();
    void networkChanged();
    void securityChanged();
    void threadsChanged();
    void loadingDetailsChanged();

private:
    struct Batch;

    void cancel();
    void markTerminated();
    void clearDetailsForNewProcess();
    void start(const ProcessSummary &summary, const InspectorQueryContext &context, bool withOverview);
    void deliver(uint64_t generation);
    void syncOverviewArchitecture(const CapabilityResult<SecurityDetail> &security);
    void setLoadingDetails(bool loading);

    template <class T>
    void publish(T &field, T value, void (InspectorStore::*changed)()) {
        emit willChange();
        field = std::move(value);
        emit(this->*changed)();
    }

    std::shared_ptr<InspectorQuerying> querier_;
    Executor executor_;
    GuiReceiver<InspectorStore> self_;  // how the workers' answers come back

    InspectorTab selectedTab_ = InspectorTab::overview;
    CapabilityResult<InspectorOverview> overview_;
    CapabilityResult<std::vector<FileDescriptorRow>> files_;
    CapabilityResult<std::vector<NetworkEndpointRow>> network_;
    CapabilityResult<SecurityDetail> security_;
    CapabilityResult<ThreadInspection> threads_;
    bool loadingDetails_ = false;

    uint64_t generation_ = 0;
    std::shared_ptr<Batch> inFlight_;
    std::optional<ProcessIdentity> lastLoaded_;
    // What the last started load asked for, while its answers are out or shown.
    struct LoadKey {
        ProcessIdentity identity;
        InspectorQueryContext context;
        bool operator==(const LoadKey &) const = default;
    };
    std::optional<LoadKey> loadedKey_;
};

}  // namespace quillmoor::core
