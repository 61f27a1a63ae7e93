// What the user copied outlives the program: as the program ends, the desktop's clipboard manager is asked to
// take over the clipboard the program owns. The program ends without destroying its QApplication, which is
// where Qt would have asked, so the end asks itself, while the windows and stores are still alive to answer.
#pragma once

#include <chrono>

namespace quillmoor::appkit {

class DesktopClipboardManager;

namespace ClipboardHandOver {

enum class Outcome { notOwned, noManager, saved, refused, unanswered };

// How long the end waits for the manager's answer. Xfce's answers the whole hand-over within a few
// milliseconds, leaving a loaded machine ample room; a manager that hangs costs no more than this, and by then
// the windows are closed and the bus name given up, so all it shows is a process that lingers a moment.
inline constexpr std::chrono::milliseconds kAnswerLimit{500};

// When the program owns the clipboard and a manager runs, asks it to take the clipboard over and turns the
// event loop (taking no input from the user meanwhile) until it answers or `limit` has passed.
Outcome handOver(bool ownsClipboard, DesktopClipboardManager &manager, std::chrono::milliseconds limit);

// The program's end: the application's clipboard and the desktop's manager, within kAnswerLimit.
Outcome handOverAtEnd();

}  // namespace ClipboardHandOver
}  // namespace quillmoor::appkit
