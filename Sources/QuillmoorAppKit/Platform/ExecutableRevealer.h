// Shows a process's executable in the file manager: the desktop's FileManager1 service selects the
// file; when no file manager answers, the containing folder is opened instead. Never blocks.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "Inspection/ProcessExecutableReveal.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

// The two ways to show a file; production talks to D-Bus and the desktop, tests record.
class FileManagerBackend {
public:
    virtual ~FileManagerBackend() = default;
    // Asks the file manager to select the file; `done` runs later on this thread with whether it agreed.
    virtual void showItem(const QString &path, std::function<void(bool shown)> done) = 0;
    virtual bool openFolder(const QString &folder) = 0;

    // org.freedesktop.FileManager1 on the session bus, and the desktop's URL opener.
    static std::unique_ptr<FileManagerBackend> system();
};

class ExecutableRevealer : public QObject {
    Q_OBJECT
public:
    // `present` says whether the file is there without touching it (this runs on the GUI thread).
    explicit ExecutableRevealer(
        std::unique_ptr<FileManagerBackend> backend = FileManagerBackend::system(),
        core::ProcessExecutableReveal::FilePresence present = core::ProcessExecutableReveal::lastSeenPresence(),
        QObject *parent = nullptr);

    // False at once when there is nothing known to be there to reveal; otherwise the outcome arrives as `finished`, and to
    // `done` when given.
    bool reveal(const core::ProcessSummary &summary, std::function<void(bool shown)> done = {});

signals:
    void finished(const QString &path, bool shown);

private:
    std::unique_ptr<FileManagerBackend> backend_;
    core::ProcessExecutableReveal::FilePresence present_;
};

}  // namespace quillmoor::appkit
