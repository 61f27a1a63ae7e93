// The export save panel: a QFileDialog, then an atomic write through the document codec.
#include "Coordinator/Presentation/SnapshotExportPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QLocale>

#include "Coordinator/Presentation/AlertPresenter.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {
namespace {

QString withExtension(QString name) {
    const QString extension = QLatin1Char('.') + QLatin1String(core::QlmSnapshotDocument::fileExtension);
    if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
    return name;
}

}  // namespace

QString SnapshotExportPanel::suggestedFileName(const core::QlmSnapshotDocument &document,
                                               const std::optional<QString> &suggestedName) {
    QString name = suggestedName.value_or(document.capture.name).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Snapshot");
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return withExtension(name);
}

std::optional<QString> FileDialogSnapshotExportPanel::exportDocument(const core::QlmSnapshotDocument &document,
                                                                     const std::optional<QString> &suggestedName) {
    const QLocale locale;
    QFileDialog dialog(parent_, core::CoreL10n::string(QStringLiteral("snapshot.export.panelTitle"), locale));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, core::CoreL10n::string(QStringLiteral("snapshot.export.prompt"), locale));
    dialog.setNameFilter(QStringLiteral("*.%1").arg(QLatin1String(core::QlmSnapshotDocument::fileExtension)));
    dialog.setDefaultSuffix(QLatin1String(core::QlmSnapshotDocument::fileExtension));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(suggestedFileName(document, suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;

    const QString path = withExtension(dialog.selectedFiles().constFirst());
    if (const auto error = core::SnapshotDocumentCodec::write(document, path)) {
        alerts_.present({AlertRequest::Style::warning,
                         core::CoreL10n::string(QStringLiteral("snapshot.export.error.title"), locale), error->message,
                         {}});
        return std::nullopt;
    }
    return path;
}

}  // namespace quillmoor::appkit
