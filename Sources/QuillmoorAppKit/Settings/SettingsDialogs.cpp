/*
 * Shows the settings window's save panel and warning box as blocking Qt dialogs, and hands web
 * addresses to the desktop.
 */
#include "Settings/SettingsDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "Platform/DesktopOpen.h"

namespace quillmoor::appkit {

std::optional<QString> StandardSettingsDialogs::chooseTextFileToSave(QWidget *parent, const QString &title,
                                                                     const QString &proposedName) {
    // Application-modal like the designed panel; the folder starts where the dialog pleases.
    const QString path = QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(proposedName),
                                                      QStringLiteral("Text (*.txt)"));
    // The static dialog returns an empty string on cancel; turning it into nullopt lets callers
    // test one thing.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void StandardSettingsDialogs::showWarning(QWidget *parent, const QString &text, const QString &informativeText) {
    // The box can live on the stack because exec() returns only after the user dismisses it.
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent);
    box.setInformativeText(informativeText);
    box.exec();
}

void StandardSettingsDialogs::openUrl(const QUrl &url) { openOnDesktop(url); }

}  // namespace quillmoor::appkit
