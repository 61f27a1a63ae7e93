/*
 * Sorts incoming URLs and paths into snapshot or inspect requests by their suffix alone, then
 * passes them to the router one at a time. That choice never looks at the disk, so a path that
 * names nothing still yields a request. Only notAFileReason asks the file system, and its answer
 * is a localised sentence or an empty string.
 */
#include "Shell/DocumentOpening.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>

#include "Documents/QlmSnapshotDocument.h"
#include "Localization/CoreL10n.h"
#include "Shell/ExternalActionRouter.h"

namespace quillmoor::appkit::DocumentOpening {

namespace {
bool hasSnapshotExtension(const QString &path) {
    return QFileInfo(path).suffix() == QLatin1String(core::QlmSnapshotDocument::fileExtension);
}
}  // namespace

std::optional<ExternalActionRequest> requestFor(const QUrl &url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    if (hasSnapshotExtension(path)) {
        return ExternalActionRequest::openSnapshot(url);
    }
    return ExternalActionRequest::inspect(core::ProcessLookupQuery::byExecutablePath(path));
}

ExternalActionRequest requestForPath(const QString &path) {
    if (hasSnapshotExtension(path)) {
        // A relative path is resolved against the current working directory here, so the request
        // still names the same file should that directory change later.
        return ExternalActionRequest::openSnapshot(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    return ExternalActionRequest::inspect(core::ProcessLookupQuery::byExecutablePath(path));
}

QString notAFileReason(const QString &path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder. When stat fails, for
    // a missing file or a denied directory, the answer is empty too.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    const char *key = S_ISDIR(info.st_mode) ? "snapshot.open.reason.folder" : "snapshot.open.reason.notAFile";
    return core::CoreL10n::formatted(QString::fromLatin1(key), QLocale(), {path});
}

void openUrls(ExternalActionRouter *router, const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        const auto request = requestFor(url);
        // A URL that gives no request is skipped, and those after it are still routed.
        if (request && router != nullptr) {
            router->route(*request);
        }
    }
}

void openFiles(ExternalActionRouter *router, const QStringList &paths) {
    for (const QString &path : paths) {
        if (router != nullptr) {
            router->route(requestForPath(path));
        }
    }
}

}  // namespace quillmoor::appkit::DocumentOpening
