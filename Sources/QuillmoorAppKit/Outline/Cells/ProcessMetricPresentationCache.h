// The text last handed out per process and metric column: a refresh rewrites a cell only when the figure
// formats to a different text than before. The texts are the cells' own (ProcessCellConfiguration), so a cell
// and the cache agree.
#pragma once

#include <QString>

#include <optional>
#include <unordered_map>

#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::appkit {

class ProcessMetricPresentationCache {
public:
    // Each returns the text when it differs from the remembered one, nothing when it is the same.
    std::optional<QString> cpuText(const core::ProcessIdentity &identity, double percent);
    std::optional<QString> treeCPUText(const core::ProcessIdentity &identity, double percent);
    std::optional<QString> gpuText(const core::ProcessIdentity &identity, double percent);
    std::optional<QString> treeGPUText(const core::ProcessIdentity &identity, double percent);
    std::optional<QString> rssText(const core::ProcessIdentity &identity, uint64_t bytes);
    std::optional<QString> treeRSSText(const core::ProcessIdentity &identity, uint64_t bytes);
    // A process's own rate: its cell shows "—" or a zero rate when there is none, after the throughput state.
    std::optional<QString> netInText(const core::ProcessIdentity &identity, std::optional<double> bytesPerSecond,
                                     bool throughputEnabled, core::NetworkThroughputStatus status);
    std::optional<QString> netOutText(const core::ProcessIdentity &identity, std::optional<double> bytesPerSecond,
                                      bool throughputEnabled, core::NetworkThroughputStatus status);
    std::optional<QString> treeNetInText(const core::ProcessIdentity &identity, double bytesPerSecond);
    std::optional<QString> treeNetOutText(const core::ProcessIdentity &identity, double bytesPerSecond);

    void clear() { entries_.clear(); }
    // Drops what a process that ended left behind.
    void remove(const core::ProcessIdentity &identity) { entries_.erase(identity); }
    bool contains(const core::ProcessIdentity &identity) const { return entries_.contains(identity); }

private:
    struct Entry {
        std::optional<QString> cpu, treeCPU, gpu, treeGPU, rss, treeRSS, netIn, netOut, treeNetIn, treeNetOut;
        bool operator==(const Entry &) const = default;
    };

    std::optional<QString> update(const core::ProcessIdentity &identity, std::optional<QString> Entry::*field,
                                  QString text);

    std::unordered_map<core::ProcessIdentity, Entry> entries_;
};

}  // namespace quillmoor::appkit
