/*
 * Defines the logging categories and maps application log names to some of them. Each has a
 * default threshold of info, which keeps debug lines off until a rule enables them.
 */
#include "Logging/LogCategories.h"

#include <array>
#include <utility>

namespace quillmoor::core {

Q_LOGGING_CATEGORY(lcDocuments, "quillmoor.documents", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHelper, "quillmoor.helper", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSampling, "quillmoor.sampling", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNative, "quillmoor.native", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPoll, "quillmoor.poll", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPreferences, "quillmoor.preferences", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiagnostics, "quillmoor.diagnostics", QtInfoMsg)

const QLoggingCategory *declaredLogCategory(QStringView subsystem) {
    using Declared = const QLoggingCategory &(*)();
    // The table holds the accessor functions, not the category objects, so a category is only
    // created when its accessor is called. A name absent here, such as "native", gives null, and
    // the caller must handle that.
    static constexpr std::array<std::pair<const char *, Declared>, 5> declared = {{
        {"documents", lcDocuments},
        {"helper", lcHelper},
        {"poll", lcPoll},
        {"preferences", lcPreferences},
        {"diagnostics", lcDiagnostics},
    }};
    for (const auto &[name, category] : declared) {
        if (subsystem == QLatin1String(name)) return &category();
    }
    return nullptr;
}

}  // namespace quillmoor::core
