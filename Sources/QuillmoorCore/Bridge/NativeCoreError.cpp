// Fixed diagnostic texts of the engine client's errors.
#include "Bridge/NativeCoreError.h"

namespace quillmoor::core {

QString NativeCoreError::description() const {
    switch (kind) {
    case Kind::engine:
        return QStringLiteral("native engine error %1: %2").arg(code).arg(message);
    case Kind::engineUnavailable:
        return QStringLiteral("native engine unavailable");
    case Kind::pollFailed:
        break;
    }
    return QStringLiteral("native engine poll returned no batch");
}

}  // namespace quillmoor::core
