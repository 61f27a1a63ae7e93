/*
 * Passes inspection text lookups on to the localization layer, key and fallback unchanged.
 */
#include "Inspection/InspectorTexts.h"

#include "Localization/LocalizedText.h"

namespace quillmoor::core {

QString inspectorText(const char *key, const char *fallback) { return text(key, fallback); }

}  // namespace quillmoor::core
