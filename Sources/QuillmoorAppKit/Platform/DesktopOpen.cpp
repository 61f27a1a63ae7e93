/*
 * Opens URLs through QDesktopServices and reports failure to log and caller.
 */
#include "Platform/DesktopOpen.h"

#include <QDesktopServices>

#include "Platform/AppKitLogCategories.h"

namespace quillmoor::appkit {

bool openOnDesktop(const QUrl &url) {
    if (QDesktopServices::openUrl(url)) return true;
    // toDisplayString() keeps a URL's password out of the log.
    qCWarning(lcDesktop).noquote() << QStringLiteral("The desktop did not open %1").arg(url.toDisplayString());
    return false;
}

}  // namespace quillmoor::appkit
