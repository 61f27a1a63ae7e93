/*
 * Defines the layer's logging categories, with debug output off by default.
 */
#include "Platform/AppKitLogCategories.h"

namespace quillmoor::appkit {

Q_LOGGING_CATEGORY(lcAutomation, "quillmoor.automation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "quillmoor.desktop", QtInfoMsg)

}  // namespace quillmoor::appkit
