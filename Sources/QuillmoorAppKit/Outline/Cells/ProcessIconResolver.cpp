// An application here is its desktop entry (appBundlePath holds the .desktop file), which the engine finds
// itself; unlike bundles, nothing about it can be derived from the executable's path.
#include "Outline/Cells/ProcessIconResolver.h"

#include <array>

namespace quillmoor::appkit {

bool ProcessIconResolver::isDaemon(const core::ProcessSummary &summary) {
    static constexpr std::array<const char *, 4> prefixes{"/usr/sbin", "/usr/libexec", "/sbin/", "/system/"};
    const QString path = summary.executablePath.toLower();
    for (const char *prefix : prefixes) {
        if (path.startsWith(QLatin1String(prefix))) return true;
    }
    return summary.ppid == 1 && summary.executablePath.isEmpty();
}

QString ProcessIconResolver::iconCacheKey(const core::ProcessSummary &summary) {
    if (summary.iconURI && !summary.iconURI->isEmpty()) return QStringLiteral("icon:") + *summary.iconURI;
    if (!summary.appBundlePath.isEmpty()) return QStringLiteral("pending-app:") + summary.appBundlePath;
    return isDaemon(summary) ? QStringLiteral("symbol:daemon") : QStringLiteral("symbol:terminal");
}

ProcessIconRequest ProcessIconResolver::request(const core::ProcessSummary &summary) {
    ProcessIconRequest out;
    out.cacheKey = iconCacheKey(summary);
    if (summary.iconURI && !summary.iconURI->isEmpty()) out.iconURI = summary.iconURI;
    out.daemon = isDaemon(summary);
    return out;
}

}  // namespace quillmoor::appkit
