// One engine poll per call: native poll, error check, decoding, phase timing, batch release on every path.
#include "Bridge/NativeCoreClient.h"

#include <cstdio>
#include <cstring>

#include "Bridge/QlmFFIProcessLayout.h"
#include "Instrumentation/PollPipelineSignposts.h"

namespace quillmoor::core {
namespace {

using Signposts = PollPipelineSignposts;

// Releases the batch however the poll ends.
struct BatchGuard {
    QlmEngineApi &api;
    QlmBatch *batch;
    ~BatchGuard() {
        // The batch may be null, as the guard is built directly from the poll's result before that
        // is checked.
        if (batch) {
            api.batchDestroy(batch);
        }
    }
};

// The sampler's state as the store names it; a code this build does not know says nothing.
std::optional<NetworkThroughputStatus> networkStatusFromNative(uint32_t code) {
    switch (code) {
        case QLM_NETWORK_STATUS_DISABLED: return NetworkThroughputStatus::disabled;
        case QLM_NETWORK_STATUS_ACTIVE: return NetworkThroughputStatus::active;
        case QLM_NETWORK_STATUS_MISSING_TOOL: return NetworkThroughputStatus::unavailableMissingNettop;
        case QLM_NETWORK_STATUS_COMMAND_FAILED: return NetworkThroughputStatus::unavailableCommandFailed;
        case QLM_NETWORK_STATUS_PARSE_FAILED: return NetworkThroughputStatus::unavailableParseFailed;
        default: return std::nullopt;
    }
}

}  // namespace

NativeCoreClient::NativeCoreClient(const QlmEngineConfig &config, QlmEngineApi &api) : api_(api) {
    engine_ = api_.engineCreate(&config);
    if (!engine_) {
        std::fputs("Quillmoor: qlm_engine_create returned null \xE2\x80\x94 is libquillmoor_core built? Run "
                   "make build (Makefile)\n",
                   stderr);
    }
}

NativeCoreClient::~NativeCoreClient() {
    if (engine_) {
        api_.engineDestroy(engine_);
    }
}

void NativeCoreClient::setNetworkSampling(bool enabled) {
    if (engine_ != nullptr) {
        api_.engineSetNetworkSampling(engine_, enabled);
    }
}

PollOutcome NativeCoreClient::poll() {
    ProcessSnapshot snapshot;
    {
        // The lock covers only the swap, so a thread handing rows back does not wait for a whole
        // poll. An overlapping poll finds the spare vector empty and allocates its own.
        const std::lock_guard lock(spareRowsMutex_);
        snapshot.processes.swap(spareRows_);
    }
    if (auto error = pollInto(snapshot)) {
        return PollOutcome::failure({error->description(), *error});
    }
    return PollOutcome::success(std::move(snapshot));
}

std::optional<NativeCoreError> NativeCoreClient::pollInto(ProcessSnapshot &out) {
    if (!engine_) {
        return NativeCoreError::engineUnavailable();
    }
    const auto pollState = Signposts::begin(Signposts::Interval::ffiPoll);
    // The guard exists before the first check, so each return below releases the batch. It must
    // also outlive the decoding, which reads records inside the batch.
    BatchGuard guard{api_, api_.enginePoll(engine_)};
    Signposts::end(Signposts::Interval::ffiPoll, pollState);
    if (!guard.batch) {
        return NativeCoreError::pollFailed();
    }
    // The error and its message are read while the guard still holds the batch; the text is copied
    // into a QString before the release.
    if (const QlmError *error = api_.batchError(guard.batch)) {
        const char *message = api_.errorMessage(error);
        // The engine's message is repaired rather than dropped: it is all the user gets to see.
        return NativeCoreError::engine(api_.errorCode(error), message ? QString::fromUtf8(message) : QString());
    }

    size_t processCount = 0;
    const QlmProcessInfo *processes = api_.batchProcesses(guard.batch, &processCount);
    size_t mutationCount = 0;
    const QlmTreeMutation *mutations = api_.batchMutations(guard.batch, &mutationCount);
    out.version = api_.batchSnapshotVersion(guard.batch);
    // Clearing keeps the capacity, which the next test then judges: with room for 1000 rows, 400
    // processes drop the storage (1000 > 800) and 600 keep it (1000 < 1200).
    out.processes.clear();
    // Storage sized for a peak goes once the count has fallen well below it.
    if (out.processes.capacity() > 2 * processCount) out.processes = std::vector<ProcessSummary>();
    out.mutations.clear();

    Signposts::measured(Signposts::Interval::ffiDecode, [&] {
        // Held for the whole decoding, because the decoder is given pointers into lastTexts_ and
        // an overlapping poll would swap that list away.
        const std::lock_guard lock(textsMutex_);
        nextTexts_.clear();
        if (processes && processCount > 0) {
            out.processes.reserve(processCount);
            nextTexts_.reserve(processCount);
            const auto *first = reinterpret_cast<const unsigned char *>(processes);
            size_t known = 0;
            for (size_t i = 0; i < processCount; ++i) {
                // Records are stepped through by the layout's size in bytes. The identity is
                // copied out ahead of the full decoding, since it decides whether known texts can
                // be passed along.
                const auto *record = first + i * QlmFFIProcessLayout::kRecordSize;
                ProcessIdentity identity;
                std::memcpy(&identity.pid, record + QlmFFIProcessLayout::kPid, sizeof identity.pid);
                std::memcpy(&identity.startTimeUnixMs, record + QlmFFIProcessLayout::kStartTimeUnixMs,
                            sizeof identity.startTimeUnixMs);
                // Both lists ascend by pid, so the index only moves forward and one pass serves
                // all records. With 10, 20, 30 last time and 10, 30 now, record 30 skips the entry
                // for 20. A record out of order merely finds no match.
                while (known < lastTexts_.size() && lastTexts_[known].identity.pid < identity.pid) {
                    ++known;
                }
                // The whole identity has to match, not just the pid: a pid reused by a process
                // with another start time must not inherit the old one's texts.
                const bool seen = known < lastTexts_.size() && lastTexts_[known].identity == identity;
                ProcessSummary row = QlmFFIDecoder::decodeProcess(i, first, seen ? &lastTexts_[known].texts : nullptr);
                // The texts are copied before the row is moved into the snapshot on the next step;
                // after the move they could no longer be relied on.
                nextTexts_.push_back(
                    {row.identity, QlmFFIDecoder::RowTexts{row.name, row.executablePath, row.appBundlePath, row.iconURI}});
                out.processes.push_back(std::move(row));
            }
        }
        // This poll's texts become the ones to look up next time. The swap also runs when there
        // were no processes, which leaves nothing to match.
        std::swap(lastTexts_, nextTexts_);
        if (mutations && mutationCount > 0) {
            out.mutations.reserve(mutationCount);
            for (size_t i = 0; i < mutationCount; ++i) {
                out.mutations.push_back(QlmFFIDecoder::decodeMutation(mutations[i]));
            }
        }
    });

    out.networkStatus = networkStatusFromNative(api_.engineNetworkStatus(engine_));

    QlmPollTiming timing{};
    // Zero means no timing was delivered, and the figures of an earlier poll then stay in place.
    if (api_.engineLastPollTiming(engine_, &timing) != 0) {
        const std::lock_guard lock(timingMutex_);
        lastPollPhaseTiming_ = PollPhaseTiming{timing.enumerate_us, timing.cpu_enrich_us, timing.delta_us};
    }
    return std::nullopt;
}

void NativeCoreClient::recycleRows(std::vector<ProcessSummary> storage) {
    // The old rows are destroyed before the lock is taken, so a poll starting meanwhile is not
    // held up by it.
    storage.clear();
    const std::lock_guard lock(spareRowsMutex_);
    // The larger storage wins. The smaller one ends up in the parameter and is freed once the
    // function is left, after the lock.
    if (storage.capacity() > spareRows_.capacity()) spareRows_.swap(storage);
}

std::optional<PollPhaseTiming> NativeCoreClient::lastPollPhaseTiming() const {
    // The value is copied out under the lock, as a poll on another thread may be writing it.
    const std::lock_guard lock(timingMutex_);
    return lastPollPhaseTiming_;
}

}  // namespace quillmoor::core
