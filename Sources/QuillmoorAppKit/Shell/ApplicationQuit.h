// Quitting ends the program whatever windows are open. The main window closes first, so its own closing
// (polling stops, start-up steps are dropped) runs as for any close; then every other window closes, and
// the event loop ends with the last of them.
#pragma once

class QWidget;

namespace quillmoor::appkit::ApplicationQuit {

// Nothing more closes when the main window refuses to close.
void quit(QWidget &mainWindow);

}  // namespace quillmoor::appkit::ApplicationQuit
