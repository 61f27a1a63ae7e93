#include "Shell/ApplicationQuit.h"

#include <QApplication>
#include <QWidget>

namespace quillmoor::appkit::ApplicationQuit {

void quit(QWidget &mainWindow) {
    if (mainWindow.isVisible() && !mainWindow.close()) return;
    // Snapshot and settings windows are windows of their own: left open, they would keep the program running.
    QApplication::closeAllWindows();
}

}  // namespace quillmoor::appkit::ApplicationQuit
