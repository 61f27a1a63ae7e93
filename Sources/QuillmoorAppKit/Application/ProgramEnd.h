// The program's last step. Its windows and stores are gone by then, but not the work it never waits for
// (the inspector's fetches, a sample, a read stuck on a file system that stopped answering): returning from
// main would destroy program-wide state under that work, Qt's own with ours (the text bundle, the logging
// categories, the locale data), so the process ends here instead, as the helper's does.
#pragma once

namespace quillmoor::appkit::ProgramEnd {

// Flushes the standard streams, runs the leak check a sanitizer build would have run at exit, and ends the
// process with `status`, running no exit handler and destroying nothing.
[[noreturn]] void endProcess(int status);

}  // namespace quillmoor::appkit::ProgramEnd
