// Hands an address to the desktop (browser, file manager, the handler of its scheme).
#pragma once

#include <QUrl>

namespace quillmoor::appkit {

// Whether the desktop took it; a refusal is logged, as the user sees nothing happen.
bool openOnDesktop(const QUrl &url);

}  // namespace quillmoor::appkit
