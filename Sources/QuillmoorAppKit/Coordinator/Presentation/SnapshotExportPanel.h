// The save panel through which a snapshot document leaves the application, behind a seam.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Documents/QlmSnapshotDocument.h"
#include "Documents/SnapshotDocumentCodec.h"

class QFileDialog;
class QWidget;

namespace quillmoor::appkit {

class AlertPresenter;
class RecentDocuments;

class SnapshotExportPanel {
public:
    // GUI thread, once the export has ended: the saved path; none when cancelled or when writing failed
    // (the panel has then told the user).
    using Finished = std::function<void(const std::optional<QString> &path)>;

    virtual ~SnapshotExportPanel() = default;
    // Modal while asking where to save; the document is written afterwards, off the GUI thread (the folder may
    // sit on a mount that never answers), and `finished` follows on the GUI thread. A cancel finishes at once.
    // Asked again while it asks where to save (a request that came meanwhile), it brings that question
    // forward instead of asking a second time; that call finishes at once with no path.
    virtual void exportDocument(const core::QlmSnapshotDocument &document, const std::optional<QString> &suggestedName,
                                Finished finished = {}) = 0;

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
    // Writes the document to the path; runs on a file worker and may block. Production: the codec's atomic write.
    using Writer = std::function<std::optional<core::SnapshotFileError>(const core::QlmSnapshotDocument &document,
                                                                         const QString &path)>;

    // The alerts and the recent documents outlive the panel. A write still under way when the panel goes
    // finishes unseen: nothing is shown, listed or called back.
    FileDialogSnapshotExportPanel(AlertPresenter &alerts, RecentDocuments &recentDocuments, QWidget *parent = nullptr,
                                  PathChooser chooser = {}, Writer writer = {});
    // A failed write shows a warning and is not listed among the recent documents; a successful one is.
    void exportDocument(const core::QlmSnapshotDocument &document, const std::optional<QString> &suggestedName,
                        Finished finished = {}) override;

    // Brings the open question forward. Production: raises the file dialog.
    using Raiser = std::function<void()>;
    void setRaiser(Raiser raiser) { raiser_ = std::move(raiser); }

private:
    std::optional<QString> chooseWithFileDialog(const QString &proposedFileName);
    void raiseFileDialog();
    void written(const QString &path, const std::optional<core::SnapshotFileError> &error, const Finished &finished);

    AlertPresenter &alerts_;
    RecentDocuments &recentDocuments_;
    QWidget *parent_;
    PathChooser chooser_;
    Writer writer_;
    Raiser raiser_;
    bool choosing_ = false;
    QPointer<QFileDialog> dialog_;
    QObject lifetime_;  // what a finished write comes back to; gone with the panel
};

}  // namespace quillmoor::appkit
