/*
 * Defines the automation log category; by default its debug messages stay off.
 */
#include "Application/AppKitLogCategories.h"

namespace quillmoor::appkit {

Q_LOGGING_CATEGORY(lcAutomation, "quillmoor.automation", QtInfoMsg)

}  // namespace quillmoor::appkit
