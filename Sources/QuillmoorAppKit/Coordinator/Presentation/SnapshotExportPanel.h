// The save panel through which a snapshot document leaves the application, behind a seam.
#pragma once

#include <QString>

#include <optional>

#include "Documents/QlmSnapshotDocument.h"

class QWidget;

namespace quillmoor::appkit {

class AlertPresenter;

class SnapshotExportPanel {
public:
    virtual ~SnapshotExportPanel() = default;
    // Modal: asks where to save, writes the document there and returns the path; none when cancelled
    // or when writing failed (the panel has then told the user).
    virtual std::optional<QString> exportDocument(const core::QlmSnapshotDocument &document,
                                                  const std::optional<QString> &suggestedName) = 0;

    // The file name offered: the suggestion, else the capture's name, trimmed, "Snapshot" when empty,
    // "/" replaced by "-", with the document extension.
    static QString suggestedFileName(const core::QlmSnapshotDocument &document,
                                     const std::optional<QString> &suggestedName);
};

class FileDialogSnapshotExportPanel final : public SnapshotExportPanel {
public:
    FileDialogSnapshotExportPanel(AlertPresenter &alerts, QWidget *parent = nullptr) : alerts_(alerts), parent_(parent) {}
    std::optional<QString> exportDocument(const core::QlmSnapshotDocument &document,
                                          const std::optional<QString> &suggestedName) override;

private:
    AlertPresenter &alerts_;
    QWidget *parent_;
};

}  // namespace quillmoor::appkit
