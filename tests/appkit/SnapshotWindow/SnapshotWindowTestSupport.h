// A small captured tree with ended and stale rows, and recording stand-ins for the clipboard and the file manager.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <vector>

#include "Platform/ExecutableRevealer.h"
#include "SnapshotWindow/SnapshotWindowCoordinator.h"

namespace quillmoor::appkit::testing {

// The second identity field is derived from the pid, so sid(12) gives 1'700'000'000'012 on every
// call. That lets capturedStates() name the rows of capturedTree() by pid alone.
inline core::ProcessIdentity sid(int32_t pid) { return {pid, 1'700'000'000'000ull + static_cast<uint64_t>(pid)}; }

// A row made without `path` has an empty executable path, which the policy environment below
// reports as not revealable; "make" and "idle" are such rows. The uid of 1000 equals that
// environment's effectiveUID.
inline core::ProcessSummary srow(int32_t pid, int32_t ppid, const char *name, double cpu, QString path = {}) {
    return core::ProcessSummary::make({.identity = sid(pid),
                                       .ppid = ppid,
                                       .uid = 1000,
                                       .status = core::ProcessStatus::sleeping,
                                       .cpuPercent = cpu,
                                       .rssBytes = 48ull << 20,
                                       .name = QString::fromUtf8(name),
                                       .executablePath = std::move(path)});
}

// init above a shell with an editor, an ended build and a stale pager; a quiet second root.
inline core::SavedTreeSnapshot capturedTree(const QString &name = QStringLiteral("before the update")) {
    // The shell row carries the test program's own path, the one path for which services()
    // supplies a signing identity; the other rows get none.
    const QString self = QCoreApplication::applicationFilePath();
    return {QUuid::createUuid(),
            name,
            QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC),
            {srow(1, 0, "init", 2.0, QStringLiteral("/sbin/init")), srow(10, 1, "shell", 1.0, self),
             srow(11, 10, "editor", 6.0, QStringLiteral("/usr/bin/editor")), srow(12, 10, "make", 30.0),
             srow(13, 1, "pager", 0.5, QStringLiteral("/usr/bin/less")), srow(50, 0, "idle", 0.0)}};
}

inline core::RowStateMap capturedStates() {
    // The keys must equal identities in capturedTree(): 12 is the ended "make" and 13 the stale
    // "pager".
    return {{sid(12), core::RowPresentationState::snapshotEnded}, {sid(13), core::RowPresentationState::staleDead}};
}

class RecordingFileManager final : public FileManagerBackend {
public:
    void showItem(const QString &path, std::function<void(bool)> done) override {
        shown.push_back(path);
        // `done` runs before showItem() returns, so a test needs no event loop to see its effect.
        done(true);
    }
    bool openFolder(const QString &folder) override {
        opened.push_back(folder);
        return true;
    }
    std::vector<QString> shown;
    std::vector<QString> opened;
};

// Seams that record what the window would do to the desktop, and fetches that run at once.
struct RecordingServices {
    std::vector<QString> copied;
    std::shared_ptr<RecordingFileManager> fileManager = std::make_shared<RecordingFileManager>();

    SnapshotWindowServices services() {
        SnapshotWindowServices s;
        // The lambda holds `this`, so the RecordingServices object must stay at its address and
        // outlive whatever calls the returned services.
        s.copyText = [this](const QString &text) { copied.push_back(text); };
        // Ownership is shared, so a test can still read `shown` and `opened` after the window that
        // used the services is gone.
        s.fileManager = fileManager;
        s.policyEnvironment = [] {
            core::ProcessTreeActionPolicy::Environment e;
            e.effectiveUID = 1000;
            e.revealable = [](const core::ProcessSummary &summary) { return !summary.executablePath.isEmpty(); };
            e.signingIdentity = [](const core::ProcessSummary &summary,
                                   const core::ProcessActionContext &) -> std::optional<QString> {
                if (summary.executablePath == QCoreApplication::applicationFilePath()) {
                    return QStringLiteral("Debian package quillmoor 1.0");
                }
                return std::nullopt;
            };
            return e;
        };
        // The job runs on the caller's thread and has finished when the executor returns.
        s.inspectorExecutor = [](std::function<void()> job) { job(); };
        s.iconFolder = QStringLiteral("/home/someone/.cache/quillmoor/icons/v1");
        return s;
    }
};

}  // namespace quillmoor::appkit::testing
