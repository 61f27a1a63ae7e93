// The save panel through which a snapshot document leaves the application, behind a seam.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "Documents/QlmSnapshotDocument.h"

class QWidget;

namespace quillmoor::appkit {

class AlertPresenter;
class RecentDocuments;

class SnapshotExportPanel {
public:
    virtual ~SnapshotExportPanel() = default;
    // Modal: asks where to save, writes the document there and returns the path; none when cancelled
    // or when writing failed (the panel has then told the user).
    virtual std::optional<QString> exportDocument(const core::QlmSnapshotDocument &document,
                                                  const std::optional<QString> &suggestedName) = 0;

    // The file name offered: the suggestion, else the capture's name, without control characters, trimmed,
    // without leading dots (a name must not hide the file), "Snapshot" when empty, "/" replaced by "-", and
    // with the document extension unless it already ends in it (same letter case).
    static QString suggestedFileName(const core::QlmSnapshotDocument &document,
                                     const std::optional<QString> &suggestedName);
};

class FileDialogSnapshotExportPanel final : public SnapshotExportPanel {
public:
    // Asks where to save, proposing a file name; none when the user cancelled. Production: a QFileDialog.
    using PathChooser = std::function<std::optional<QString>(const QString &proposedFileName)>;

    FileDialogSnapshotExportPanel(AlertPresenter &alerts, RecentDocuments &recentDocuments, QWidget *parent = nullptr,
                                  PathChooser chooser = {});
    // A failed write shows a warning and is not listed among the recent documents; a successful one is.
    std::optional<QString> exportDocument(const core::QlmSnapshotDocument &document,
                                          const std::optional<QString> &suggestedName) override;

private:
    std::optional<QString> chooseWithFileDialog(const QString &proposedFileName) const;

    AlertPresenter &alerts_;
    RecentDocuments &recentDocuments_;
    QWidget *parent_;
    PathChooser chooser_;
};

}  // namespace quillmoor::appkit
