/*
 * Keeps one child tool running and turns the samples its reader thread collects into rates at each
 * poll. latestRatesByPid() starts or replaces the stream, passes the newest sample to the tracker,
 * restarts a stream gone silent and sets the status, while recoverIfStuck() counts consecutive
 * polls in which the tool runs hot. The public calls that touch the stream take mutex_, and the
 * private helpers rely on it being held already, since a std::mutex must not be locked twice by
 * one thread. A restart resets the tracker, so rates reappear only with the new stream's second
 * sample.
 */
#include "network/NetworkSampler.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unordered_map>

#include "enumeration/ProcParsers.h"
#include "platform/ProcStat.h"
#include "platform/ToolLocation.h"

namespace quillmoor::native {

namespace {

std::string baseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a stream's lines say of it: active when it writes rows, or headers without garbage (no
// traffic); parse failure when it writes only garbage; nothing yet when it has written nothing.
std::optional<NetworkSamplerStatus> judgeStream(const NetworkStreamReader *reader) {
    NetworkStreamReader::Progress progress = reader ? reader->progress() : NetworkStreamReader::Progress{};
    // One row outweighs any amount of garbage, but a header does not: one header with one rejected
    // line and no rows is a parse failure.
    if (progress.rows > 0 || (progress.headers > 0 && progress.rejected == 0)) {
        return NetworkSamplerStatus::active;
    }
    if (progress.rejected > 0) {
        return NetworkSamplerStatus::parseFailed;
    }
    return std::nullopt;
}

}  // namespace

NetworkSampler::NetworkSampler(std::string toolPath, NetworkToolLauncher &launcher, const Clock &clock,
                               std::string procRoot)
    : toolPath_(std::move(toolPath)), toolName_(baseName(toolPath_)), launcher_(launcher), clock_(clock),
      procFs_(std::move(procRoot)) {}

NetworkSampler::~NetworkSampler() {
    std::lock_guard lock(mutex_);
    stopStream();
}

std::shared_ptr<NetworkSampler> NetworkSampler::shared() {
    // The launcher is never destroyed: an engine that still holds the sampler may poll while the program
    // exits. The sampler goes at exit, stopping its tool, unless an engine holds it.
    static SpawningNetworkToolLauncher *const launcher = new SpawningNetworkToolLauncher;
    static const auto sampler = std::make_shared<NetworkSampler>(networkToolPath(), *launcher, SystemClock::instance());
    return sampler;
}

uint64_t NetworkSampler::intervalSeconds(uint64_t pollingIntervalMs) noexcept {
    // The division rounds down: 2900 ms gives 2, and 400 ms gives 0, raised to 1.
    return std::max<uint64_t>(1, pollingIntervalMs / 1000);
}

uint64_t NetworkSampler::stallLimitMs(uint64_t intervalSeconds) noexcept {
    // Four intervals in milliseconds, held at the maximum instead of wrapping, with a floor of ten
    // seconds: 2 s gives 8000, raised to 10000, and 5 s gives 20000.
    uint64_t scaled = intervalSeconds > std::numeric_limits<uint64_t>::max() / 4000
                          ? std::numeric_limits<uint64_t>::max()
                          : intervalSeconds * 4000;
    return std::max<uint64_t>(10000, scaled);
}

NetworkSamplerStatus NetworkSampler::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

uint64_t NetworkSampler::samplesTaken() const {
    std::lock_guard lock(mutex_);
    return samplesTaken_;
}

NetworkSamplerStatus NetworkSampler::streamStatus() const {
    // The current stream's own lines decide first. While it has written none, the failure carried
    // over from the one before shows, so a tool that keeps dying silently does not flip back to
    // active at each restart.
    return judgeStream(reader_.get()).value_or(carriedFailure_.value_or(NetworkSamplerStatus::active));
}

void NetworkSampler::noteStreamEnd() {
    std::optional<NetworkSamplerStatus> judged = judgeStream(reader_.get());
    if (judged == NetworkSamplerStatus::active) {
        carriedFailure_.reset();
    } else {
        // Ended or stalled without a single line: the tool does not work here.
        carriedFailure_ = judged.value_or(NetworkSamplerStatus::commandFailed);
    }
}

void NetworkSampler::stopStream() {
    // The reader goes first: its destructor joins the thread that polls the child's descriptor,
    // which must stay open until then.
    reader_.reset();
    if (child_) {
        child_->stop();
        child_.reset();
    }
    streamInterval_.reset();
    streamStartMs_.reset();
    lastSampleMs_.reset();
    hotCounter_ = 0;
}

bool NetworkSampler::startStream(uint64_t intervalSeconds) {
    stopStream();
    tracker_.reset();
    streamStartMs_ = wallMillis(clock_);
    lastSampleMs_.reset();
    hotCounter_ = 0;

    NetworkToolLaunch launch = launcher_.launch({toolPath_, "-s", std::to_string(intervalSeconds)});
    if (!launch.process) {
        // With either error the path leads to no file. child_ stays empty after a failed launch,
        // so the next latestRatesByPid() tries again.
        carriedFailure_ = (launch.error == ENOENT || launch.error == ENOTDIR) ? NetworkSamplerStatus::missingTool
                                                                            : NetworkSamplerStatus::commandFailed;
        status_ = *carriedFailure_;
        return false;
    }
    child_ = std::move(launch.process);
    reader_ = std::make_unique<NetworkStreamReader>(child_->stdoutFd(), clock_);
    streamInterval_ = intervalSeconds;
    return true;
}

NetworkRateMap NetworkSampler::latestRatesByPid(uint64_t polling_interval_ms) {
    std::lock_guard lock(mutex_);
    const uint64_t interval = intervalSeconds(polling_interval_ms);
    // An exit is judged before the reader is replaced, since the verdict comes from its line
    // counts. A change of interval is no failure and is not judged.
    if (!child_) {
        if (!startStream(interval)) return {};
    } else if (child_->hasExited()) {
        noteStreamEnd();
        if (!startStream(interval)) return {};
    } else if (streamInterval_ != interval) {
        if (!startStream(interval)) return {};
    }

    if (std::optional<NetworkSample> sample = reader_->takeLatest()) {
        tracker_.apply(*sample);
        ++samplesTaken_;
        lastSampleMs_ = wallMillis(clock_);
    }

    // Until the first sample arrives the wait is measured from the start of the stream. A clock
    // set back gives an elapsed time of 0 rather than a huge unsigned number.
    std::optional<uint64_t> reference = lastSampleMs_ ? lastSampleMs_ : streamStartMs_;
    if (reference) {
        uint64_t now = wallMillis(clock_);
        uint64_t elapsed = now > *reference ? now - *reference : 0;
        if (elapsed > stallLimitMs(interval)) {
            noteStreamEnd();
            if (!startStream(interval)) return {};
        }
    }
    // Proven healthy: a later restart (new interval, hot tool) must not show the old failure again.
    if (judgeStream(reader_.get()) == NetworkSamplerStatus::active) {
        carriedFailure_.reset();
    }
    status_ = streamStatus();
    return tracker_.latestRates();
}

void NetworkSampler::recoverIfStuck(const std::vector<ProcessRecord> &records) {
    std::lock_guard lock(mutex_);
    if (!child_ || child_->hasExited()) {
        hotCounter_ = 0;
        return;
    }
    const int32_t childPid = child_->pid();
    std::unordered_map<int32_t, int32_t> parentOf;
    parentOf.reserve(records.size());
    for (const ProcessRecord &record : records) {
        parentOf.emplace(record.pid, record.ppid);
    }
    auto descendsFromChild = [&](int32_t pid) {
        // The child itself counts, at step 0. The step limit ends the walk when parent pids form a
        // loop, such as 7 and 8 naming each other.
        for (size_t steps = 0; steps <= parentOf.size(); ++steps) {
            if (pid == childPid) return true;
            auto it = parentOf.find(pid);
            if (it == parentOf.end() || it->second == pid) return false;
            pid = it->second;
        }
        return false;
    };
    // runsTool() is tested last because it may read the process's files; this way it runs only for
    // hot descendants of the child.
    bool hot = std::any_of(records.begin(), records.end(), [&](const ProcessRecord &record) {
        return record.cpu_percent >= kHotCpuPercent && descendsFromChild(record.pid) && runsTool(record);
    });
    if (!hot) {
        hotCounter_ = 0;
        return;
    }
    if (hotCounter_ < std::numeric_limits<uint32_t>::max()) {
        ++hotCounter_;
    }
    // The fifth hot poll in a row restarts the tool; stopStream(), reached on either path, sets
    // the counter back to 0.
    if (hotCounter_ >= kHotPollLimit) {
        if (streamInterval_) {
            startStream(*streamInterval_);
        } else {
            stopStream();
        }
    }
}

bool NetworkSampler::runsTool(const ProcessRecord &record) const {
    if (record.name == toolName_ || record.executable_path == toolPath_) {
        return true;
    }
    // Run through an interpreter or a shell: only the arguments name it. Read through the folder of
    // the process the record describes, checked by its start, never of whoever holds the pid now.
    const UniqueFd dir = procFs_.openPidDir(record.pid);
    std::string text;
    ProcStat stat;
    if (!dir.valid() || ProcFs::readFileAt(dir.get(), "stat", text) != 0 || !parseProcStat(text, stat) ||
        stat.starttimeTicks != record.start_time_ticks) {
        return false;
    }
    return ProcFs::readFileAt(dir.get(), "cmdline", text) == 0 &&
           commandLineFromRaw(text).find(toolPath_) != std::string::npos;
}

// Not final: a later latestRatesByPid() finds no child and starts the tool again. Clearing the
// carried failure keeps an old one from showing then.
void NetworkSampler::shutdown() {
    std::lock_guard lock(mutex_);
    stopStream();
    carriedFailure_.reset();
    status_ = NetworkSamplerStatus::disabled;
}

}  // namespace quillmoor::native
