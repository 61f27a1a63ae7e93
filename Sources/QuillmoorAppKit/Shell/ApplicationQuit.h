// Quitting ends the program whatever windows are open. The main window closes first, so its own closing
// (polling stops, start-up steps are dropped) runs as for any close; then every other window closes, and
// the event loop ends with the last of them.
#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QWidget;

namespace quillmoor::appkit::ApplicationQuit {

// Nothing more closes when the main window refuses to close.
void quit(QWidget &mainWindow);

// The keys that quit the program: the desktop's own, Ctrl+Q among them.
QList<QKeySequence> keys();

// Gives `window`, a window of its own (a dialog over the main window, which keeps its keys from the main
// window's menu), an action that runs `quit` on those keys while it has the keyboard.
QAction *addQuitKeys(QWidget &window, std::function<void()> quit);

// The end a termination signal asks for: the main window closes as for Quit, then open menus and dialogs
// are dismissed (an alert's answer is its cancelling one), every other window closes, and every running
// event loop ends, a dialog's too. A loop that starts later ends at once, as long as the main window lives:
// the signal may arrive while an alert runs before the main loop has started.
void quitForSignal(QWidget &mainWindow);

}  // namespace quillmoor::appkit::ApplicationQuit
