#include "Outline/Cells/ProcessMetricPresentationCache.h"

#include "Outline/Cells/ProcessCellConfiguration.h"

namespace quillmoor::appkit {

namespace {
using Texts = ProcessCellConfiguration;
}

std::optional<QString> ProcessMetricPresentationCache::update(const core::ProcessIdentity &identity,
                                                              std::optional<QString> Entry::*field, QString text) {
    Entry &entry = entries_[identity];
    if (entry.*field == text) return std::nullopt;
    entry.*field = text;
    return text;
}

std::optional<QString> ProcessMetricPresentationCache::cpuText(const core::ProcessIdentity &identity, double percent) {
    return update(identity, &Entry::cpu, Texts::percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::treeCPUText(const core::ProcessIdentity &identity,
                                                                   double percent) {
    return update(identity, &Entry::treeCPU, Texts::percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::gpuText(const core::ProcessIdentity &identity, double percent) {
    return update(identity, &Entry::gpu, Texts::percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::treeGPUText(const core::ProcessIdentity &identity,
                                                                   double percent) {
    return update(identity, &Entry::treeGPU, Texts::percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::rssText(const core::ProcessIdentity &identity, uint64_t bytes) {
    return update(identity, &Entry::rss, Texts::bytesText(bytes));
}

std::optional<QString> ProcessMetricPresentationCache::treeRSSText(const core::ProcessIdentity &identity,
                                                                   uint64_t bytes) {
    return update(identity, &Entry::treeRSS, Texts::bytesText(bytes));
}

std::optional<QString> ProcessMetricPresentationCache::netInText(const core::ProcessIdentity &identity,
                                                                 std::optional<double> bytesPerSecond,
                                                                 bool throughputEnabled,
                                                                 core::NetworkThroughputStatus status) {
    return update(identity, &Entry::netIn,
                  Texts::networkRateText(bytesPerSecond, throughputEnabled, std::nullopt, status));
}

std::optional<QString> ProcessMetricPresentationCache::netOutText(const core::ProcessIdentity &identity,
                                                                  std::optional<double> bytesPerSecond,
                                                                  bool throughputEnabled,
                                                                  core::NetworkThroughputStatus status) {
    return update(identity, &Entry::netOut,
                  Texts::networkRateText(bytesPerSecond, throughputEnabled, std::nullopt, status));
}

std::optional<QString> ProcessMetricPresentationCache::treeNetInText(const core::ProcessIdentity &identity,
                                                                     double bytesPerSecond) {
    return update(identity, &Entry::treeNetIn, Texts::rateText(bytesPerSecond));
}

std::optional<QString> ProcessMetricPresentationCache::treeNetOutText(const core::ProcessIdentity &identity,
                                                                      double bytesPerSecond) {
    return update(identity, &Entry::treeNetOut, Texts::rateText(bytesPerSecond));
}

}  // namespace quillmoor::appkit
