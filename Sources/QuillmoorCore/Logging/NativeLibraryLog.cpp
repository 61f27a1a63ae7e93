/*
 * Forwards the native library's debug lines to lcNative; qCDebug skips the text conversion
 * entirely while that category's debug level is off.
 */
#include "Logging/NativeLibraryLog.h"

#include <QString>

#include "Logging/LogCategories.h"
#include "qlm/qlm.h"

namespace quillmoor::core {

void routeNativeLibraryLog() {
    qlm_set_debug_log_handler([](const char *component, const char *message) {
        qCDebug(lcNative).noquote() << QString::fromUtf8(component) + QStringLiteral(": ") + QString::fromUtf8(message);
    });
}

}  // namespace quillmoor::core
