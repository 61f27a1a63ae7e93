// The "inspect this" entry that other programs reach over D-Bus with a selection: file URLs and/or a
// text. The first qualifying local file wins (a snapshot document, a desktop entry, an executable);
// otherwise the trimmed text is looked up. Nothing is reported back.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "Shell/ExternalActionRequest.h"

namespace quillmoor::appkit {

class ExternalActionRouter;

namespace ServicesProvider {

using ExecutableTest = std::function<bool(const QString &path)>;

// Executable files as the file system reports them.
bool isExecutableFile(const QString &path);

std::optional<ExternalActionRequest> request(const QList<QUrl> &urls, const std::optional<QString> &text,
                                             const ExecutableTest &isExecutable = isExecutableFile);

// Returns at once: the request is made on a file worker (the files are looked at) and handed to the router
// on the GUI thread, while it lives. Without a router, or without a request, nothing happens.
void routeSelection(ExternalActionRouter *router, const QList<QUrl> &urls, const std::optional<QString> &text,
                    const ExecutableTest &isExecutable = isExecutableFile);

}  // namespace ServicesProvider
}  // namespace quillmoor::appkit
