/*
 * Gathers a report asynchronously, then puts it on the clipboard or writes it to a file the user
 * picks. The save path runs from the helper's report through the file dialog on the GUI thread to
 * a file worker, and comes back only if the write failed. Callbacks hold guarded references, so a
 * report or failure that arrives after the settings window has gone is dropped.
 */
#include "Settings/DiagnosticsExport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>
#include <QWidget>

#include "Localization/CoreL10n.h"
#include "Logging/AppLog.h"
#include "Helper/HelperRegistration.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsSession.h"
#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::appkit {

// The window is also the QObject parent, so this object dies with it; the session, helper and
// dialogs are held by reference and must outlive it.
DiagnosticsExport::DiagnosticsExport(SettingsSession &session, HelperRegistration &helper, SettingsDialogs &dialogs,
                                     const QLocale &locale, QWidget *window)
    : QObject(window), session_(session), helper_(helper), dialogs_(dialogs), locale_(locale), window_(window) {}

void DiagnosticsExport::copyToClipboard() {
    session_.buildDiagnosticsText([self = QPointer<DiagnosticsExport>(this)](const QString &report) {
        if (self) self->copy(report);
    });
}

void DiagnosticsExport::copy(const QString &report) {
    // setText replaces whatever the clipboard held with this one plain text.
    QGuiApplication::clipboard()->setText(report);
    if (copied_) return;
    // Set before the signal, so that slots reading diagnosticsCopied() already see true. Later
    // copies still replace the clipboard but emit nothing.
    copied_ = true;
    emit diagnosticsCopiedChanged();
}

void DiagnosticsExport::saveHelperReport() {
    // Gathered before the panel opens, so it shows the moment the button was pressed.
    helper_.buildDiagnosticsText([self = QPointer<DiagnosticsExport>(this)](const QString &report) {
        if (self) self->save(report);
    });
}

void DiagnosticsExport::save(const QString &report) {
    const QString title = core::CoreL10n::string(QStringLiteral("helper.action.saveDiagnostics"), locale_);
    const auto path = dialogs_.chooseTextFileToSave(window_, title, proposedFileName);
    if (!path) return;
    // The worker gets its own copies of the writer, path and report and never touches this object
    // directly.
    core::FileJobs::postWrite(*path, [back = core::GuiReceiver<DiagnosticsExport>(this), writer = writer_, path = *path,
                                      report] {
        if (auto error = writer(path, report)) {
            back.post([path, error = std::move(*error)](DiagnosticsExport &self) { self.saveFailed(path, error); });
        }
    });
}

void DiagnosticsExport::saveFailed(const QString &path, const QString &reason) {
    core::AppLog::warning(QStringLiteral("diagnostics"),
                          QStringLiteral("The helper report could not be saved to %1: %2").arg(path, reason));
    dialogs_.showWarning(window_, core::CoreL10n::string(QStringLiteral("helper.diagnostics.saveFailed"), locale_),
                         reason);
}

std::optional<QString> DiagnosticsExport::writeText(const QString &path, const QString &text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Read before cancelWriting(), which sets an error of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    return std::nullopt;
}

}  // namespace quillmoor::appkit
