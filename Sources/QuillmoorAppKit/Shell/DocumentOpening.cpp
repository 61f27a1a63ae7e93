#include "Shell/DocumentOpening.h"

#include <QFileInfo>

#include "Documents/QlmSnapshotDocument.h"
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
        return ExternalActionRequest::openSnapshot(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }
    return ExternalActionRequest::inspect(core::ProcessLookupQuery::byExecutablePath(path));
}

void openUrls(ExternalActionRouter *router, const QList<QUrl> &urls) {
    for (const QUrl &url : urls) {
        const auto request = requestFor(url);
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
