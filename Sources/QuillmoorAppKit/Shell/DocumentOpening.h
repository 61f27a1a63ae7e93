// Turns documents and files handed to the application (command line, D-Bus Open) into router requests:
// a snapshot document opens in its own window, any other local file is looked up as an executable.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "Shell/ExternalActionRequest.h"

namespace quillmoor::appkit {

class ExternalActionRouter;

namespace DocumentOpening {

// The extension is compared exactly: "x.QLMSNAPSHOT" is looked up as an executable path. Anything that
// is not a local file gives nothing: no remote address is ever fetched.
std::optional<ExternalActionRequest> requestFor(const QUrl &url);
// A path as given on a command line; the inspect request carries it unchanged.
ExternalActionRequest requestForPath(const QString &path);

// Why a path handed over as a document can never be read as one: it names a folder, or something that is
// not a file (a device such as /dev/zero, a pipe, a socket). Empty for a file or a path that names nothing.
// It asks the file system, which may block: only on a file worker.
QString notAFileReason(const QString &path);

// Hands the requests to the router in order; without a router they are dropped.
void openUrls(ExternalActionRouter *router, const QList<QUrl> &urls);
void openFiles(ExternalActionRouter *router, const QStringList &paths);

}  // namespace DocumentOpening
}  // namespace quillmoor::appkit
