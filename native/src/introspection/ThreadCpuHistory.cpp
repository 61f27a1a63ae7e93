/*
 * Keeps one sample of per-thread CPU times per process and turns the next sample into percentages
 * of the growth between the two. Under one lock, record prunes, compares with the stored entry and
 * then replaces it, so each call sets the baseline for the next. pruneLocked expects its caller to
 * hold the mutex.
 */
#include "introspection/ThreadCpuHistory.h"

#include <algorithm>
#include <limits>

namespace quillmoor::native {

ThreadCpuHistory &ThreadCpuHistory::shared() {
    static ThreadCpuHistory *const history = new ThreadCpuHistory;
    return *history;
}

ThreadCpuHistory::Shares ThreadCpuHistory::record(const ProcessIdentityKey &identity, const Samples &samples,
                                                  uint64_t nowNs) {
    Shares shares;
    shares.percent.assign(samples.size(), 0.0);
    Entry current;
    current.takenAtNs = nowNs;
    for (const auto &[tid, time] : samples) {
        current.samples[tid] = time;
    }

    std::lock_guard lock(mutex_);
    pruneLocked(nowNs);
    auto it = entries_.find(identity);
    if (it != entries_.end() && nowNs > it->second.takenAtNs) {
        std::vector<uint64_t> deltas(samples.size(), 0);
        uint64_t total = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            auto before = it->second.samples.find(samples[i].first);
            // A thread without an earlier time counts from 0, and a time that went backwards
            // counts as no growth. Earlier {1: 100, 2: 50} and now {1: 160, 2: 70, 3: 20} give
            // deltas of 60, 20 and 20, so 60%, 20% and 20%.
            const uint64_t previous = before == it->second.samples.end() ? 0 : before->second;
            deltas[i] = samples[i].second > previous ? samples[i].second - previous : 0;
            total = deltas[i] > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                             : total + deltas[i];
        }
        if (total > 0) {
            for (size_t i = 0; i < samples.size(); ++i) {
                shares.percent[i] = static_cast<double>(deltas[i]) / static_cast<double>(total) * 100.0;
            }
        }
        shares.approximate = true;
    }
    entries_[identity] = std::move(current);
    // The insert above may have made one entry too many.
    pruneLocked(nowNs);
    return shares;
}

void ThreadCpuHistory::forgetPid(int32_t pid) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [pid](const auto &entry) { return entry.first.pid == pid; });
}

size_t ThreadCpuHistory::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ThreadCpuHistory::pruneLocked(uint64_t nowNs) {
    std::erase_if(entries_, [nowNs](const auto &entry) {
        const uint64_t taken = entry.second.takenAtNs;
        // The first test also keeps the unsigned subtraction from wrapping.
        return taken > nowNs || nowNs - taken > kMaxAgeNs;
    });
    if (entries_.size() <= kMaxEntries) {
        return;
    }
    std::vector<std::pair<uint64_t, ProcessIdentityKey>> byAge;
    byAge.reserve(entries_.size());
    for (const auto &[key, entry] : entries_) {
        byAge.emplace_back(entry.takenAtNs, key);
    }
    std::sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // With 65 entries only index 0, the oldest, goes.
    for (size_t i = 0; i + kMaxEntries < byAge.size(); ++i) {
        entries_.erase(byAge[i].second);
    }
}

}  // namespace quillmoor::native
