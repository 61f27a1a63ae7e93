// Paths around one process's executable: what to show in the file manager, and what the kernel says
// the executable is when the row does not know.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "Model/ProcessSummary.h"

namespace quillmoor::core {

namespace ProcessExecutableReveal {
// Whether a regular file is at a path; nothing while not known yet. Must not wait on the file.
using FilePresence = std::function<std::optional<bool>(const QString &path)>;
// What the file worker last found (the caller's thread never stats the file).
FilePresence lastSeenPresence();
// The trimmed executable path when a file is known to be there; nothing otherwise.
std::optional<QString> revealPath(const ProcessSummary &summary, const FilePresence &present = lastSeenPresence());
}  // namespace ProcessExecutableReveal

namespace ProcessExecutablePath {
// The link <procRoot>/PID/exe without the kernel's " (deleted)" mark; nothing for pid <= 0 or when
// the link cannot be read.
std::optional<QString> resolve(int32_t pid, const QString &procRoot = QStringLiteral("/proc"));
// Replaces an empty or "—" path with the kernel's answer when there is one.
void fillPlaceholder(QString &path, int32_t pid, const QString &procRoot = QStringLiteral("/proc"));
}  // namespace ProcessExecutablePath

}  // namespace quillmoor::core
