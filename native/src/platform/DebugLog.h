// Debug lines from the library to whoever listens: the core hands them to Qt's logging, where they are
// off unless a logging rule turns them on. Without a listener a line costs nothing but the check.
#pragma once

#include <string_view>

#include "qlm/qlm.h"

namespace quillmoor::native {

// Any thread. `component` names the part of the library ("applications"); both texts are UTF-8.
void debugLog(const char *component, std::string_view message);
// Whether anyone listens: lets a caller skip building a line nobody reads.
bool debugLogListened();
// Process-wide; null stops the lines.
void setDebugLogHandler(QlmDebugLogHandler handler);

}  // namespace quillmoor::native
