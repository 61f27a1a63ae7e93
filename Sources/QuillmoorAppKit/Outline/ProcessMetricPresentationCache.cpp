/*
 * Turns a process's figures into display text and reports a text only when it differs from the one
 * last returned for that process and figure. The public per-figure methods format their value,
 * then hand it to update with a pointer to the Entry member that remembers it. Because texts are
 * compared rather than numbers, a change that rounding hides yields nullopt and the caller can
 * leave its cell alone.
 */
#include "Outline/ProcessMetricPresentationCache.h"

#include <QLocale>

#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"

namespace quillmoor::appkit {

// Expects a percentage, not a fraction: 12.34 gives "12.3%" where the decimal sign is a point. The
// default locale is read on each call, so after it changes the next update can report a new text
// for an unchanged value.
QString ProcessMetricPresentationCache::percentText(double percent) {
    // One decimal in the user's locale, then the per-cent sign.
    return QLocale().toString(percent, 'f', 1) + QLatin1Char('%');
}

QString ProcessMetricPresentationCache::bytesText(uint64_t bytes) { return core::MemoryByteFormat::string(bytes); }

QString ProcessMetricPresentationCache::rateText(double bytesPerSecond) {
    return core::NetworkByteFormat::rateString(bytesPerSecond);
}

// A member not yet set equals no text, not even an empty one, so the first call for a figure
// returns its text. After that, 12.31 and then 12.34 both read "12.3%", and the second returns
// nullopt.
std::optional<QString> ProcessMetricPresentationCache::update(const core::ProcessIdentity &identity,
                                                              std::optional<QString> Entry::*field, QString text) {
    Entry &entry = entries_[identity];
    if (entry.*field == text) return std::nullopt;
    // Stored before it is returned: a caller that drops the result is not given it again until the
    // text changes.
    entry.*field = text;
    return text;
}

std::optional<QString> ProcessMetricPresentationCache::cpuText(const core::ProcessIdentity &identity, double percent) {
    return update(identity, &Entry::cpu, percentText(percent));
}

// Kept apart from the process's own figure, so if both read "5.0%" each is still reported once.
std::optional<QString> ProcessMetricPresentationCache::treeCPUText(const core::ProcessIdentity &identity,
                                                                   double percent) {
    return update(identity, &Entry::treeCPU, percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::gpuText(const core::ProcessIdentity &identity, double percent) {
    return update(identity, &Entry::gpu, percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::treeGPUText(const core::ProcessIdentity &identity,
                                                                   double percent) {
    return update(identity, &Entry::treeGPU, percentText(percent));
}

std::optional<QString> ProcessMetricPresentationCache::rssText(const core::ProcessIdentity &identity, uint64_t bytes) {
    return update(identity, &Entry::rss, bytesText(bytes));
}

std::optional<QString> ProcessMetricPresentationCache::treeRSSText(const core::ProcessIdentity &identity,
                                                                   uint64_t bytes) {
    return update(identity, &Entry::treeRSS, bytesText(bytes));
}

std::optional<QString> ProcessMetricPresentationCache::netInText(const core::ProcessIdentity &identity,
                                                                 double bytesPerSecond) {
    return update(identity, &Entry::netIn, rateText(bytesPerSecond));
}

std::optional<QString> ProcessMetricPresentationCache::netOutText(const core::ProcessIdentity &identity,
                                                                  double bytesPerSecond) {
    return update(identity, &Entry::netOut, rateText(bytesPerSecond));
}

std::optional<QString> ProcessMetricPresentationCache::treeNetInText(const core::ProcessIdentity &identity,
                                                                     double bytesPerSecond) {
    return update(identity, &Entry::treeNetIn, rateText(bytesPerSecond));
}

// Expects a rate, as the other net methods do, not a running total: no difference between samples
// is taken here.
std::optional<QString> ProcessMetricPresentationCache::treeNetOutText(const core::ProcessIdentity &identity,
                                                                      double bytesPerSecond) {
    return update(identity, &Entry::treeNetOut, rateText(bytesPerSecond));
}

}  // namespace quillmoor::appkit
