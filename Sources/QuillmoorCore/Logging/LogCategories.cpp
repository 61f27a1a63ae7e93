#include "Logging/LogCategories.h"

namespace quillmoor::core {

Q_LOGGING_CATEGORY(lcDocuments, "quillmoor.documents", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHelper, "quillmoor.helper", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPreferences, "quillmoor.preferences", QtInfoMsg)

}  // namespace quillmoor::core
