/*
 * Shows a process's executable in the file manager. reveal() resolves the path and has the backend
 * select the file over D-Bus; if that fails, it opens the containing folder instead. The outcome
 * goes out through the finished signal first, then the caller's callback. It normally arrives
 * later through the event loop, but without a session bus both run before reveal() returns.
 */
#include "Platform/ExecutableRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "Inspection/ProcessExecutableReveal.h"
#include "Platform/DesktopOpen.h"

namespace quillmoor::appkit {
namespace {

constexpr int kFileManagerTimeoutMs = 5000;

class DBusFileManager final : public FileManagerBackend {
public:
    void showItem(const QString &path, std::function<void(bool)> done) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            done(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs));
        // The watcher has no parent and deletes itself once finished. A call that times out
        // finishes with an error too, which leads reveal() to the folder.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher *w) {
                             done(!w->isError());
                             w->deleteLater();
                         });
    }
    bool openFolder(const QString &folder) override { return openOnDesktop(QUrl::fromLocalFile(folder)); }
};

}  // namespace

std::unique_ptr<FileManagerBackend> FileManagerBackend::system() { return std::make_unique<DBusFileManager>(); }

ExecutableRevealer::ExecutableRevealer(std::unique_ptr<FileManagerBackend> backend,
                                       core::ProcessExecutableReveal::FilePresence present, QObject *parent)
    : QObject(parent), backend_(std::move(backend)), present_(std::move(present)) {}

bool ExecutableRevealer::reveal(const core::ProcessSummary &summary, std::function<void(bool shown)> done) {
    const std::optional<QString> path = core::ProcessExecutableReveal::revealPath(summary, present_);
    // False means nothing was started: neither the signal nor the callback follows.
    if (!path) {
        return false;
    }
    // The answer may come after this object is destroyed; the lambda then stops before touching
    // backend_, and done is not called.
    QPointer<ExecutableRevealer> self(this);
    backend_->showItem(*path, [self, path = *path, done = std::move(done)](bool shown) {
        if (!self) {
            return;
        }
        if (!shown) {
            shown = self->backend_->openFolder(QFileInfo(path).absolutePath());
        }
        emit self->finished(path, shown);
        if (done) {
            done(shown);
        }
    });
    return true;
}

}  // namespace quillmoor::appkit
