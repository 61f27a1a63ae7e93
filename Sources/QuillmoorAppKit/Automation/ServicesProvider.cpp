/*
 * Turns a selection of URLs and text into at most one request and passes it to the router. The
 * choice is made in request, which touches the file system, so routeSelection runs it on a worker
 * and posts only the finished request back. URLs are tried in order, and the text counts only when
 * none of them qualifies.
 */
#include "Automation/ServicesProvider.h"

#include <QFileInfo>

#include "Documents/QlmSnapshotDocument.h"
#include "Shell/ExternalActionRouter.h"
#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::appkit::ServicesProvider {

bool isExecutableFile(const QString &path) {
    // The isFile test matters because folders usually carry the execute permission too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<ExternalActionRequest> request(const QList<QUrl> &urls, const std::optional<QString> &text,
                                             const ExecutableTest &isExecutable) {
    for (const QUrl &url : urls) {
        // Remote addresses are never documents and never fetched.
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        // The suffix is what follows the last dot, compared with case. This test precedes the
        // executable one, so a snapshot with its execute bit set is still opened as a document.
        if (QFileInfo(path).suffix() == QLatin1String(core::QlmSnapshotDocument::fileExtension)) {
            return ExternalActionRequest::openSnapshot(url);
        }
        // An empty test function is allowed; then only desktop entries qualify here.
        if (path.endsWith(QLatin1String(".desktop")) || (isExecutable && isExecutable(path))) {
            return ExternalActionRequest::inspect(core::ProcessLookupQuery::byExecutablePath(path));
        }
    }
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return ExternalActionRequest::inspect(core::ProcessLookupQuery::byPlainText(trimmed));
}

void routeSelection(ExternalActionRouter *router, const QList<QUrl> &urls, const std::optional<QString> &text,
                    const ExecutableTest &isExecutable) {
    if (router == nullptr) {
        return;
    }
    // Telling an executable from other files stats them: on a file worker, one lane per selection's first file.
    const QString lane = urls.isEmpty() ? QStringLiteral("services") : urls.constFirst().toString();
    // The selection is captured by value, since the caller's references may be gone when the
    // worker runs.
    core::FileJobs::post(lane, [back = core::GuiReceiver<ExternalActionRouter>(router), urls, text, isExecutable] {
        auto found = request(urls, text, isExecutable);
        if (!found) {
            return;
        }
        back.post([found = std::move(*found)](ExternalActionRouter &target) { target.route(found); });
    });
}

}  // namespace quillmoor::appkit::ServicesProvider
