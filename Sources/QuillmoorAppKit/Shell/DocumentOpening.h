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

// Hands the requests to the router in order; without a router they are dropped.
void openUrls(ExternalActionRouter *router, const QList<QUrl> &urls);
void openFiles(ExternalActionRouter *router, const QStringList &paths);

}  // namespace DocumentOpening
}  // namespace quillmoor::appkit
