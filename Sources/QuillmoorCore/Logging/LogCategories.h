// The core's logging categories, one per subsystem, all named "quillmoor.<subsystem>" so that
// QT_LOGGING_RULES (e.g. "quillmoor.documents=false") filters them. Debug lines are off unless a rule
// turns them on.
#pragma once

#include <QLoggingCategory>
#include <QStringView>

namespace quillmoor::core {

// What every one of the program's category names starts with; the message handler keys on it.
inline constexpr char logCategoryPrefix[] = "quillmoor.";

Q_DECLARE_LOGGING_CATEGORY(lcDocuments)    // snapshot documents read and written
Q_DECLARE_LOGGING_CATEGORY(lcHelper)       // the privileged helper, from the application's side
Q_DECLARE_LOGGING_CATEGORY(lcSampling)     // call-stack samples taken with the sampler tool
Q_DECLARE_LOGGING_CATEGORY(lcNative)       // the native library's debug lines
// The application log's categories (AppLog), which reach Qt's logging under these names.
Q_DECLARE_LOGGING_CATEGORY(lcPoll)         // failed polls of the engine
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)  // stored preferences
Q_DECLARE_LOGGING_CATEGORY(lcDiagnostics)  // diagnostics reports saved or copied

// The declared category for an application log category ("poll" gives lcPoll), or nothing.
const QLoggingCategory *declaredLogCategory(QStringView subsystem);

}  // namespace quillmoor::core
