// quillmoor-helper: the privileged helper, started by systemd on the first connection to its socket.
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <memory>
#include <syslog.h>
#include <thread>
#include <unistd.h>

#include "ActivatedSocket.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperLog.h"
#include "Logging/SystemLogMessageHandler.h"
#include "Support/QtHandoff.h"
#include "HelperListener.h"
#include "HelperService.h"
#include "PolkitAuthorizer.h"
#include "qlm/qlm_detail.h"
#ifdef QLM_HELPER_TEST_BUILD
#include "AllowAllAuthorizer.h"
#endif

using namespace quillmoor;

namespace {

std::unique_ptr<helper::HelperAuthorizer> chooseAuthorizer() {
#ifdef QLM_HELPER_TEST_BUILD
    const char *skip = std::getenv("QLM_SKIP_HELPER_CLIENT_VALIDATION");
    if (skip != nullptr && std::strcmp(skip, "1") == 0) {
        return std::make_unique<helper::AllowAllAuthorizer>();
    }
#endif
    return std::make_unique<helper::PolkitAuthorizer>();
}

}  // namespace

int main(int argc, char **argv) {
    // A peer that hangs up must cost an error return, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    ::openlog(core::HelperConstants::executableName, LOG_PID, LOG_DAEMON);
    QCoreApplication app(argc, argv);
    core::SystemLogMessageHandler::install(core::HelperLog::systemLog());
    // A flood of peer lines is summed up once it is over, by a timer on this loop; the thread that logged
    // hands the delay over.
    core::HelperLog::setPeerFloodTimer([&app](std::chrono::milliseconds delay) {
        QMetaObject::invokeMethod(
            &app, core::QtHandoff([delay] { QTimer::singleShot(delay, [] { core::HelperLog::endPeerFlood(); }); }),
            Qt::QueuedConnection);
    });

    const int listenFd = helper::takeActivatedSocket();
    if (listenFd < 0) {
        std::fprintf(stderr, "%s: no listening socket was handed over; start it through %s\n",
                     core::HelperConstants::executableName, core::HelperConstants::socketUnitName);
        return 1;
    }
    core::HelperLog::info(QStringLiteral("lifecycle"),
                          QStringLiteral("helper started version=%1").arg(QString::fromLatin1(core::HelperConstants::toolVersion)));

    // A process's root folder may lead into a file system its owner serves and holds unanswered, or past
    // what this unit hides: no query looks below one.
    qlm_read_no_process_roots();

    const std::unique_ptr<helper::HelperAuthorizer> authorizer = chooseAuthorizer();
    helper::HelperService service(*authorizer, static_cast<int32_t>(::getpid()));
#ifdef QLM_HELPER_TEST_BUILD
    // Opening a FIFO nobody writes to blocks in the kernel as an unanswered FUSE open does.
    if (const char *stall = std::getenv("QLM_HELPER_TEST_STALL_FIFO"); stall != nullptr && *stall != '\0') {
        service.workPrelude = [path = std::string(stall)](const core::HelperRequest &) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        };
    }
#endif
    helper::PeerReading reading;
#ifdef QLM_HELPER_TEST_BUILD
    // As on a kernel without the peer's pidfd on the socket (before Linux 6.5), or without pidfd_open too.
    if (const char *without = std::getenv("QLM_HELPER_TEST_WITHOUT_PIDFD"); without != nullptr) {
        reading.socketPidfd = std::strcmp(without, "socket") != 0 && std::strcmp(without, "all") != 0;
        reading.pidfdOpen = std::strcmp(without, "all") != 0;
    }
#endif
    helper::HelperListener listener(listenFd, service, helper::HelperListenerLimits::standard(), reading);
#ifdef QLM_HELPER_TEST_BUILD
    // "UID:FIFO": the connections of that uid wait, before they are shown to hold their connection, until the
    // FIFO has a writer, as those of a client holding a great many descriptors wait for the walk through them.
    if (const char *hold = std::getenv("QLM_HELPER_TEST_HOLD_IDENTIFICATION"); hold != nullptr) {
        char *rest = nullptr;
        const unsigned long uid = std::strtoul(hold, &rest, 10);
        if (rest != hold && *rest == ':') {
            listener.beforeHolderCheck = [uid, path = std::string(rest + 1)](const helper::HelperPeer &peer) {
                if (peer.uid != uid) return;
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            };
        }
    }
#endif
    std::thread acceptor([&listener, &app] {
        listener.run();
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    const int status = app.exec();
    // The acceptor only returns when the socket failed; the process ends with it.
    std::_Exit(status);
}
