/*
 * Gathers the inspector's detail results on worker threads and publishes each round of answers
 * together. A load first shows an overview made from the row, then start opens a batch and hands
 * its fetches to the executor; answers are posted back into the batch, and deliver publishes them
 * when the last one is in. The current batch and the generation counter decide which answers still
 * count, so cancel must run before start. Between loads, refreshOverview only patches figures
 * already held, while refreshDetailTabs starts a batch without an overview.
 */
#include "Inspection/InspectorStore.h"

#include <QThreadPool>

#include <atomic>

#include "Support/QtHandoff.h"
#include "RunModes/UITestRuntime.h"

namespace quillmoor::core {
namespace {

const QString kDash = QStringLiteral("\u2014");

// Five fetches of one load may run at once; a slow helper holds at most this many threads.
QThreadPool &sharedInspectorPool() {
    // The pool is never deleted: its destructor would wait for running jobs, and a blocked query
    // could then hold up the end of the program. Idle threads end after 30000 ms.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(5);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

}  // namespace

// The answers of one load or refresh, gathered on the GUI thread until all have come.
struct InspectorStore::Batch {
    // Set when a newer load or a reset supersedes this one; read by jobs that have not started yet.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    uint64_t generation = 0;
    ProcessIdentity identity;
    // Set by start and counted down in deliver, both on the GUI thread, so it needs no lock.
    int outstanding = 0;
    // Remains empty in a refresh, which tells deliver to leave the shown overview in place.
    std::optional<CapabilityResult<InspectorOverview>> overview;
    std::optional<CapabilityResult<std::vector<FileDescriptorRow>>> files;
    std::optional<CapabilityResult<std::vector<NetworkEndpointRow>>> network;
    std::optional<CapabilityResult<SecurityDetail>> security;
    std::optional<CapabilityResult<ThreadInspection>> threads;
};

InspectorStore::InspectorStore(std::shared_ptr<InspectorQuerying> querier, Executor executor, QObject *parent)
    : QObject(parent), querier_(std::move(querier)), executor_(std::move(executor)), self_(this) {
    // Calling an empty std::function throws, so the shared pool steps in when no executor is
    // given.
    if (!executor_) {
        executor_ = [](std::function<void()> job) { sharedInspectorPool().start(new QtHandoffJob(std::move(job))); };
    }
}

InspectorStore::~InspectorStore() = default;

void InspectorStore::setSelectedTab(InspectorTab tab) { publish(selectedTab_, tab, &InspectorStore::selectedTabChanged); }

void InspectorStore::setLoadingDetails(bool loading) {
    if (loadingDetails_ != loading) {
        publish(loadingDetails_, loading, &InspectorStore::loadingDetailsChanged);
    }
}

void InspectorStore::cancel() {
    // A query that is already running is not interrupted; its answer is turned away later because
    // the batch is gone or has another generation. The flag spares jobs that have not begun.
    // Relaxed order is enough, since the flag guards no other data and a job that misses it only
    // does work whose result is dropped.
    ++generation_;
    if (inFlight_) {
        inFlight_->cancelled->store(true, std::memory_order_relaxed);
    }
    inFlight_.reset();
}

void InspectorStore::reset() {
    cancel();
    // With both records gone, the next load counts as a new process and cannot be skipped as
    // already loaded.
    lastLoaded_.reset();
    loadedKey_.reset();
    publish(overview_, {}, &InspectorStore::overviewChanged);
    publish(files_, {}, &InspectorStore::filesChanged);
    publish(network_, {}, &InspectorStore::networkChanged);
    publish(security_, {}, &InspectorStore::securityChanged);
    publish(threads_, {}, &InspectorStore::threadsChanged);
    setLoadingDetails(false);
}

void InspectorStore::markTerminated() {
    cancel();
    // If the key stayed, a later load with the same identity and context would return early and
    // leave the terminated results on show.
    loadedKey_.reset();
    publish(overview_, {CapabilityState::terminated(), std::nullopt}, &InspectorStore::overviewChanged);
    publish(files_, {CapabilityState::terminated(), std::nullopt}, &InspectorStore::filesChanged);
    publish(network_, {CapabilityState::terminated(), std::nullopt}, &InspectorStore::networkChanged);
    publish(security_, {CapabilityState::terminated(), std::nullopt}, &InspectorStore::securityChanged);
    publish(threads_, {CapabilityState::terminated(), std::nullopt}, &InspectorStore::threadsChanged);
    setLoadingDetails(false);
}

// The overview is not cleared here, because load has already published the new row's by this
// point.
void InspectorStore::clearDetailsForNewProcess() {
    publish(files_, {}, &InspectorStore::filesChanged);
    publish(network_, {}, &InspectorStore::networkChanged);
    publish(security_, {}, &InspectorStore::securityChanged);
    publish(threads_, {}, &InspectorStore::threadsChanged);
    setLoadingDetails(true);
}

void InspectorStore::load(const std::optional<ProcessSummary> &summary, const InspectorQueryContext &context) {
    if (!summary) {
        reset();
        return;
    }
    if (context.rowPresentation == RowPresentationState::staleDead) {
        lastLoaded_.reset();
        markTerminated();
        return;
    }
    // The context is part of the key, so a child count going from 3 to 4 starts a new load even
    // though the process is the same.
    const LoadKey key{summary->identity, context};
    if (loadedKey_ == key) {
        return;  // loaded or on its way: the polls keep its overview's figures fresh
    }
    // The row alone shows the process at once; the fetched overview follows with the command line.
    // The row's executable path is the engine's reading for this identity: reading the link again
    // here, by pid alone, could only name a newer process that took the pid.
    InspectorOverview overview = InspectorOverview::from(*summary, context.childCount);
    overview = InspectorOverviewBuilder::patchMetrics(overview, *summary, context.childCount, std::nullopt);
    overview.commandLine = InspectorFieldAccess::value(kDash);
    publish(overview_, {CapabilityState::available(), std::move(overview)}, &InspectorStore::overviewChanged);

    const bool sameProcess = lastLoaded_ && *lastLoaded_ == summary->identity;
    // In screenshot mode a pid that was loaded before gets only the overview just published. The
    // comparison ignores the start time, so a changed identity under the same pid starts no fetch
    // either.
    if (UITestRuntime::screenshotMode() && lastLoaded_ && lastLoaded_->pid == summary->identity.pid) {
        return;
    }
    cancel();
    // When the same process is loaded again, its old details stay visible until the new answers
    // replace them, and the loading flag is not raised.
    if (!sameProcess) {
        clearDetailsForNewProcess();
    }
    lastLoaded_ = summary->identity;
    // Recorded before any answer is in, so a second load with the same key returns early while
    // this one is still out.
    loadedKey_ = key;
    start(*summary, context, true);
}

void InspectorStore::refreshOverview(const ProcessSummary &summary, const InspectorQueryContext &context) {
    if (!overview_.state.isAvailable() || !overview_.data) {
        return;
    }
    std::optional<CapabilityResult<SecurityDetail>> security;
    // Without an available security result, patchMetrics keeps the architecture the overview
    // already has, apart from the emulation mark.
    if (security_.state.isAvailable()) {
        security = security_;
    }
    InspectorOverview patched =
        InspectorOverviewBuilder::patchMetrics(*overview_.data, summary, context.childCount, security);
    // Polls that bring the same figures stop here and emit no signal.
    if (patched == *overview_.data) {
        return;
    }
    publish(overview_, {CapabilityState::available(), std::move(patched)}, &InspectorStore::overviewChanged);
}

void InspectorStore::refreshDetailTabs(const ProcessSummary &summary, const InspectorQueryContext &context) {
    if (context.rowPresentation == RowPresentationState::staleDead) {
        markTerminated();
        return;
    }
    if (inFlight_ && inFlight_->identity == summary.identity) {
        return;
    }
    // Either nothing is in flight here or the batch belongs to another process, whose answers are
    // now unwanted.
    cancel();
    // For the same process the key stays, so a repeated load is still recognised. For another one
    // it must go, or going back to the first process would be skipped while the other's details
    // are shown.
    if (loadedKey_ && loadedKey_->identity != summary.identity) {
        loadedKey_.reset();  // another process's details replace the loaded ones
    }
    if (!lastLoaded_ || *lastLoaded_ != summary.identity) {
        clearDetailsForNewProcess();
    }
    start(summary, context, false);
}

void InspectorStore::start(const ProcessSummary &summary, const InspectorQueryContext &context, bool withOverview) {
    auto batch = std::make_shared<Batch>();
    batch->generation = generation_;
    batch->identity = summary.identity;
    // Must equal the number of run calls below. Too high and the batch never publishes; too low
    // and deliver reads a result that has not come yet.
    batch->outstanding = withOverview ? 5 : 4;
    // Set before the first job is handed over, so that an answer finds its batch however soon it
    // comes.
    inFlight_ = batch;

    const uint64_t generation = generation_;
    // fetch runs on the worker and store back on the GUI thread, where it picks the batch slot to
    // fill. The job takes copies of the querier, receiver and flag instead of this, so it reads no
    // store member from the worker and keeps the querier alive while it runs.
    auto run = [this, generation, cancelled = batch->cancelled](auto fetch, auto store) {
        executor_([querier = querier_, self = self_, generation, cancelled, fetch = std::move(fetch),
                   store = std::move(store)]() mutable {
            if (cancelled->load(std::memory_order_relaxed)) {
                return;  // superseded before it ran: nobody waits for this answer
            }
            auto result = fetch(*querier);
            self.post([generation, store = std::move(store), result = std::move(result)](InspectorStore &s) mutable {
                // If generation 7 answers after a load has raised the counter to 8, the numbers
                // differ and the answer is dropped without touching the new batch's count.
                if (!s.inFlight_ || s.inFlight_->generation != generation) {
                    return;  // a newer load or a reset came in between
                }
                store(*s.inFlight_) = std::move(result);
                s.deliver(generation);
            });
        });
    };
    if (withOverview) {
        // The row and context are captured by value, because the job may run after start has
        // returned and the caller's objects are gone.
        run([summary, context](InspectorQuerying &q) { return q.fetchOverview(summary, context); },
            [](Batch &b) -> auto & { return b.overview; });
    }
    run([summary](InspectorQuerying &q) { return q.fetchFiles(summary); }, [](Batch &b) -> auto & { return b.files; });
    run([summary](InspectorQuerying &q) { return q.fetchNetwork(summary); },
        [](Batch &b) -> auto & { return b.network; });
    run([summary](InspectorQuerying &q) { return q.fetchSecurity(summary); },
        [](Batch &b) -> auto & { return b.security; });
    run([summary](InspectorQuerying &q) { return q.fetchThreads(summary); },
        [](Batch &b) -> auto & { return b.threads; });
}

void InspectorStore::deliver(uint64_t generation) {
    // In a full load the first four answers return here and the fifth goes on to publish, in
    // whatever order they come.
    if (--inFlight_->outstanding > 0) {
        return;
    }
    // All answers are in: publish them in tab order, in one burst.
    std::shared_ptr<Batch> batch = std::move(inFlight_);
    // inFlight_ is already empty at this point, so a slot that reacts to these signals can start a
    // new refresh without it being skipped. The other four results are read unchecked because
    // start requests them in every batch.
    if (batch->overview) {
        publish(overview_, std::move(*batch->overview), &InspectorStore::overviewChanged);
    }
    publish(files_, std::move(*batch->files), &InspectorStore::filesChanged);
    publish(network_, std::move(*batch->network), &InspectorStore::networkChanged);
    publish(security_, std::move(*batch->security), &InspectorStore::securityChanged);
    publish(threads_, std::move(*batch->threads), &InspectorStore::threadsChanged);
    setLoadingDetails(false);
    // A directly connected slot may have called load or reset during the signals above. That
    // raises generation_, and security_ may then no longer belong to the overview on show.
    if (generation == generation_) {
        syncOverviewArchitecture(security_);
    }
}

void InspectorStore::syncOverviewArchitecture(const CapabilityResult<SecurityDetail> &security) {
    if (!overview_.state.isAvailable() || !overview_.data || !security.data) {
        return;
    }
    // Matters when the overview lacks what the security answer knows, as after a refresh, which
    // fetches no overview. An unknown or unchanged architecture is ignored, so it neither wipes a
    // known one nor emits a needless signal.
    const QString &candidate = security.data->architecture;
    if (candidate.isEmpty() || candidate == kDash || candidate == overview_.data->architecture) {
        return;
    }
    InspectorOverview updated = *overview_.data;
    updated.architecture = candidate;
    publish(overview_, {CapabilityState::available(), std::move(updated)}, &InspectorStore::overviewChanged);
}

}  // namespace quillmoor::core
