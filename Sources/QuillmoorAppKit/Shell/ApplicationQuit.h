// Quitting ends the program whatever windows are open. The main window closes first, so its own closing
// (polling stops, start-up steps are dropped) runs as for any close; then every other window closes, and
// the event loop ends with the last of them.
#pragma once

class QWidget;

namespace quillmoor::appkit::ApplicationQuit {

// Nothing more closes when the main window refuses to close.
void quit(QWidget &mainWindow);

// The end a termination signal asks for: the main window closes as for Quit, then open menus and dialogs
// are dismissed (an alert's answer is its cancelling one), every other window closes, and every running
// event loop ends, a dialog's too. A loop that starts later ends at once, as long as the main window lives:
// the signal may arrive while an alert runs before the main loop has started.
void quitForSignal(QWidget &mainWindow);

}  // namespace quillmoor::appkit::ApplicationQuit
