// The application layer's logging categories, beside the core's (Logging/LogCategories.h) and named the
// same way, "quillmoor.<subsystem>".
#pragma once

#include <QLoggingCategory>

namespace quillmoor::appkit {

Q_DECLARE_LOGGING_CATEGORY(lcAutomation)  // the session-bus interface and single-instance hand-over
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)     // links and folders handed to the desktop

}  // namespace quillmoor::appkit
