// The export save panel: a QFileDialog, then an atomic write through the document codec.
#include "Coordinator/Presentation/SnapshotExportPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QLocale>

#include "Platform/AlertPresenter.h"
#include "Coordinator/Presentation/RecentDocuments.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {
namespace {

QString withExtension(QString name) {
    const QString extension = QLatin1Char('.') + QLatin1String(core::QlmSnapshotDocument::fileExtension);
    if (!name.endsWith(extension, Qt::CaseSensitive)) name += extension;
    return name;
}

}  // namespace

QString SnapshotExportPanel::suggestedFileName(const core::QlmSnapshotDocument &document,
                                               const std::optional<QString> &suggestedName) {
    QString name = suggestedName.value_or(document.capture.name);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    name = name.trimmed();
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.')) ++dots;
    name = name.mid(dots).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Snapshot");
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return withExtension(name);
}

FileDialogSnapshotExportPanel::FileDialogSnapshotExportPanel(AlertPresenter &alerts, RecentDocuments &recentDocuments,
                                                             QWidget *parent, PathChooser chooser)
    : alerts_(alerts), recentDocuments_(recentDocuments), parent_(parent), chooser_(std::move(chooser)) {}

std::optional<QString> FileDialogSnapshotExportPanel::chooseWithFileDialog(const QString &proposedFileName) const {
    const QLocale locale;
    QFileDialog dialog(parent_, core::CoreL10n::string(QStringLiteral("snapshot.export.panelTitle"), locale));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setLabelText(QFileDialog::Accept, core::CoreL10n::string(QStringLiteral("snapshot.export.prompt"), locale));
    dialog.setNameFilter(QStringLiteral("*.%1").arg(QLatin1String(core::QlmSnapshotDocument::fileExtension)));
    dialog.setDefaultSuffix(QLatin1String(core::QlmSnapshotDocument::fileExtension));
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(proposedFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> FileDialogSnapshotExportPanel::exportDocument(const core::QlmSnapshotDocument &document,
                                                                     const std::optional<QString> &suggestedName) {
    const QString proposed = suggestedFileName(document, suggestedName);
    const std::optional<QString> chosen = chooser_ ? chooser_(proposed) : chooseWithFileDialog(proposed);
    if (!chosen || chosen->isEmpty()) return std::nullopt;

    const QString path = withExtension(*chosen);
    if (const auto error = core::SnapshotDocumentCodec::write(document, path)) {
        alerts_.present({AlertRequest::Style::warning,
                         core::CoreL10n::string(QStringLiteral("snapshot.export.error.title"), QLocale()), error->message,
                         {}});
        return std::nullopt;
    }
    recentDocuments_.noteDocument(path);
    return path;
}

}  // namespace quillmoor::appkit
