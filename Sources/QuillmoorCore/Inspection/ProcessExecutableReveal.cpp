/*
 * Finds a path to show for a process's executable from two sources: the summary's own path,
 * checked against what the signing cache last saw on disk, and the exe link under the proc root.
 * The first never stats the file on the caller's thread; the second reads the link directly.
 */
#include "Inspection/ProcessExecutableReveal.h"

#include <QFile>

#include <unistd.h>

#include <array>

#include "Inspection/SigningIdentityCache.h"

namespace quillmoor::core {

namespace ProcessExecutableReveal {

// The first ask about a path only starts a look and gives nothing; a later ask gets the result.
FilePresence lastSeenPresence() {
    return [](const QString &path) { return SigningIdentityCache::shared().isFilePresent(path); };
}

std::optional<QString> revealPath(const ProcessSummary &summary, const FilePresence &present) {
    const QString path = summary.executablePath.trimmed();
    // The presence has three states, and "not known yet" also differs from true, so only a
    // confirmed file is revealed.
    if (path.isEmpty() || present(path) != true) {
        return std::nullopt;
    }
    return path;
}

}  // namespace ProcessExecutableReveal

namespace ProcessExecutablePath {

std::optional<QString> resolve(int32_t pid, const QString &procRoot) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const QByteArray link = QFile::encodeName(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/exe"));
    std::array<char, 4096> buffer{};
    // readlink writes no terminating zero, so the path is cut by the returned length.
    const ssize_t length = ::readlink(link.constData(), buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    QString path = QFile::decodeName(QByteArray(buffer.data(), length));
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) {
        path.chop(deleted.size());
    }
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void fillPlaceholder(QString &path, int32_t pid, const QString &procRoot) {
    if (path.isEmpty() || path == QStringLiteral("\u2014")) {
        // When the link cannot be read, the placeholder stays as it was.
        if (std::optional<QString> resolved = resolve(pid, procRoot)) {
            path = *resolved;
        }
    }
}

}  // namespace ProcessExecutablePath
}  // namespace quillmoor::core
