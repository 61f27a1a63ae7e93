// The export save panel: a QFileDialog, then an atomic write through the document codec on the file worker.
#include "Coordinator/Presentation/SnapshotExportPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QLocale>

#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Localization/CoreL10n.h"
#include "Support/FileJobs.h"
#include "Support/GuiReceiver.h"

namespace quillmoor::appkit {
namespace {

QString withExtension(QString name) {
    const QString extension = QLatin1Char('.') + QLatin1String(core::QlmSnapshotDocument::fileExtension);
    // For an extension "ext", "Tree" becomes "Tree.ext" and "Tree.EXT" becomes "Tree.EXT.ext".
    if (!name.endsWith(extension, Qt::CaseSensitive)) name += extension;
    return name;
}

}  // namespace

QString SnapshotExportPanel::suggestedFileName(const core::QlmSnapshotDocument &document,
                                               const std::optional<QString> &suggestedName) {
    // Only an absent suggestion falls back to the capture's name; one that is present but empty
    // ends up as "Snapshot".
    QString name = suggestedName.value_or(document.capture.name);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.')) ++dots;
    // Trimmed again because removing dots can expose a space: ".. Tree" gives " Tree", then
    // "Tree".
    name = name.mid(dots).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Snapshot");
    // A slash would be read as a folder separator, so "a/b" is offered as "a-b".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return withExtension(name);
}

// An empty writer is replaced by the codec's here, while an empty chooser stays empty and makes
// exportDocument() open the file dialog.
FileDialogSnapshotExportPanel::FileDialogSnapshotExportPanel(AlertPresenter &alerts, RecentDocuments &recentDocuments,
                                                             QWidget *parent, PathChooser chooser, Writer writer)
    : alerts_(alerts),
      recentDocuments_(recentDocuments),
      parent_(parent),
      chooser_(std::move(chooser)),
      writer_(writer ? std::move(writer) : Writer(&core::SnapshotDocumentCodec::write)) {}

std::optional<QString> FileDialogSnapshotExportPanel::chooseWithFileDialog(const QString &proposedFileName) {
    const QLocale locale;
    QFileDialog dialog(parent_, core::CoreL10n::string(QStringLiteral("snapshot.export.panelTitle"), locale));
    // The dialog lives on this stack frame; the QPointer clears itself when it is destroyed, so
    // raiseFileDialog() cannot reach a dead one.
    dialog_ = &dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, core::CoreL10n::string(QStringLiteral("snapshot.export.prompt"), locale));
    dialog.setNameFilter(QStringLiteral("*.%1").arg(QLatin1String(core::QlmSnapshotDocument::fileExtension)));
    // Qt adds this only to a name without any suffix; exportDocument() completes the others
    // through withExtension().
    dialog.setDefaultSuffix(QLatin1String(core::QlmSnapshotDocument::fileExtension));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(proposedFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void FileDialogSnapshotExportPanel::exportDocument(const core::QlmSnapshotDocument &document,
                                                   const std::optional<QString> &suggestedName, Finished finished) {
    if (choosing_) {
        // The question runs its own event loop, in which a second request arrives: one dialog, brought forward.
        if (raiser_) {
            raiser_();
        } else {
            raiseFileDialog();
        }
        // The callback is optional, and calling an empty std::function would throw.
        if (finished) finished(std::nullopt);
        return;
    }
    const QString proposed = suggestedFileName(document, suggestedName);
    // Covers only the question, not the write, so another export may be asked for while an earlier
    // file is still being written. The caller's document must stay alive through the chooser's
    // event loop, since it is copied only afterwards.
    choosing_ = true;
    const std::optional<QString> chosen = chooser_ ? chooser_(proposed) : chooseWithFileDialog(proposed);
    choosing_ = false;
    // An empty path counts as a cancel; completing it would otherwise yield a name that is nothing
    // but the extension.
    if (!chosen || chosen->isEmpty()) {
        if (finished) finished(std::nullopt);
        return;
    }

    // This completed path, not the chosen one, is what gets written, listed and reported.
    const QString path = withExtension(*chosen);
    // The worker gets its own copies: the panel may be gone before the write returns.
    core::FileJobs::postWrite(path, [back = core::GuiReceiver<QObject>(&lifetime_), writer = writer_, document, path,
                                     this, finished = std::move(finished)] {
        // On the worker only the captured copies are used; the panel pointer is merely passed on.
        auto error = writer(document, path);
        // Comes back through lifetime_, which is destroyed with the panel, so written() is not run
        // on a panel that has gone.
        back.post([this, path, error = std::move(error), finished] { written(path, error, finished); });
    });
}

void FileDialogSnapshotExportPanel::raiseFileDialog() {
    // Null when an injected chooser asks the question instead of the file dialog.
    if (!dialog_) return;
    dialog_->raise();
    dialog_->activateWindow();
}

void FileDialogSnapshotExportPanel::written(const QString &path, const std::optional<core::SnapshotFileError> &error,
                                            const Finished &finished) {
    if (error) {
        alerts_.present({AlertRequest::Style::warning,
                         core::CoreL10n::string(QStringLiteral("snapshot.export.error.title"), QLocale()), error->message,
                         {}});
    } else {
        recentDocuments_.noteDocument(path);
    }
    // Called last, after the alert or the listing. A failed write gives the same empty path as a
    // cancel, so the caller cannot tell them apart from it.
    if (finished) finished(error ? std::nullopt : std::optional<QString>(path));
}

}  // namespace quillmoor::appkit
