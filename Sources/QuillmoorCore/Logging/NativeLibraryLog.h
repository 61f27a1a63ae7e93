// The native library's debug lines (entries it skipped, and why) reach Qt's logging under
// "quillmoor.native", as "component: message"; like every debug line they are off unless a rule such as
// QT_LOGGING_RULES="quillmoor.native.debug=true" turns them on.
#pragma once

namespace quillmoor::core {

// Process-wide; call once at start-up.
void routeNativeLibraryLog();

}  // namespace quillmoor::core
