#include "Shell/ApplicationQuit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace quillmoor::appkit::ApplicationQuit {

void quit(QWidget &mainWindow) {
    if (mainWindow.isVisible() && !mainWindow.close()) return;
    // Snapshot and settings windows are windows of their own: left open, they would keep the program running.
    QApplication::closeAllWindows();
}

QList<QKeySequence> keys() {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    if (!keys.contains(ctrlQ)) keys.prepend(ctrlQ);
    return keys;
}

QAction *addQuitKeys(QWidget &window, std::function<void()> quit) {
    auto *action = new QAction(&window);
    action->setObjectName(QStringLiteral("qlm.quit"));
    action->setShortcuts(keys());
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, &window, std::move(quit));
    window.addAction(action);
    return action;
}

namespace {

// A message box may refuse to close, and while a modal dialog refuses, closing all windows closes none.
void dismissMenusAndDialogs() {
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup) popup->hide();
    }
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
        if (QApplication::activeModalWidget() == modal) modal->hide();
    }
}

}  // namespace

void quitForSignal(QWidget &mainWindow) {
    if (mainWindow.isVisible()) mainWindow.close();
    dismissMenusAndDialogs();
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    // Posted, so the main loop ends as soon as it runs, should it not have started yet. The main window
    // outlives the main loop, so this ends that loop; once the window is gone, so is this, and no later
    // loop (another window's run in the same process) ends at once for it.
    QMetaObject::invokeMethod(&mainWindow, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace quillmoor::appkit::ApplicationQuit
