/*
 * Builds a row's spoken label by collecting parts in a fixed order and joining them with commas at
 * the end, so a part that is left out leaves no stray separator. The overload without a locale
 * forwards to the other with the default QLocale.
 */
#include "Accessibility/ProcessRowAccessibility.h"

#include <QStringList>

#include "Localization/MemoryByteFormat.h"

namespace quillmoor::core {

QString ProcessRowAccessibility::voiceOverLabel(const ProcessSummary &summary, RowPresentationState rowState, bool pinned,
                                                bool restricted) {
    return voiceOverLabel(summary, rowState, pinned, restricted, QLocale());
}

QString ProcessRowAccessibility::voiceOverLabel(const ProcessSummary &summary, RowPresentationState rowState, bool pinned,
                                                bool restricted, const QLocale &locale) {
    QStringList parts;
    parts << summary.name << QStringLiteral("PID ") + QString::number(summary.identity.pid)
          << QString::fromLatin1(displayName(summary.status))
          // asprintf never follows the locale: the figure is always written with a full stop.
          << QString::asprintf("CPU %.1f percent", summary.cpuPercent);
    // Exactly zero leaves the GPU part out. The test comes before rounding, so 0.04 still passes
    // and reads as "GPU 0.0 percent".
    if (summary.gpuPercent > 0) parts << QString::asprintf("GPU %.1f percent", summary.gpuPercent);
    parts << QStringLiteral("memory ") + MemoryByteFormat::string(summary.rssBytes, locale);
    if (pinned) parts << QStringLiteral("pinned");
    if (restricted) parts << QStringLiteral("restricted, helper required");
    // A live row is the plain case and adds nothing; the other states put their note last.
    switch (rowState) {
    case RowPresentationState::live: break;
    case RowPresentationState::pendingSpawned: parts << QStringLiteral("new process"); break;
    case RowPresentationState::staleDead: parts << QStringLiteral("terminated"); break;
    case RowPresentationState::snapshotEnded: parts << QStringLiteral("ended since snapshot"); break;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace quillmoor::core
