// The application's version, set once in the build.
#pragma once

#include <QString>

namespace quillmoor::core {

inline QString appVersion() { return QStringLiteral(QLM_APP_VERSION); }

}  // namespace quillmoor::core
