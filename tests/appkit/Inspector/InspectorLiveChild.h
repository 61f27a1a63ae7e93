// A forked child of the test that holds a known open file, a TCP listener on an ephemeral loopback port
// and a connected UDP socket, and runs three threads; the inspector is pointed at it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <array>
#include <memory>

#include "../../core/Control/ChildProcess.h"

namespace quillmoor::appkit::testing {

class LiveInspectorChild {
public:
    static constexpr int threadCount = 3;

    LiveInspectorChild() {
        filePath_ = dir_.filePath(QStringLiteral("inspected-notes.txt"));
        const QByteArray path = filePath_.toLocal8Bit();
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(tcp, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback);
        ::listen(tcp, 4);
        socklen_t length = sizeof loopback;
        ::getsockname(tcp, reinterpret_cast<sockaddr *>(&loopback), &length);
        listenerPort_ = ntohs(loopback.sin_port);
        ::connect(udp, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback);
        int ready[2];
        ::pipe2(ready, O_CLOEXEC);
        stacks_ = std::make_unique<std::array<std::array<char, 64 * 1024>, threadCount - 1>>();
        auto *stacks = stacks_.get();
        // Only system calls in the child: the parent runs Qt's threads, so nothing else is safe after fork.
        child_ = std::make_unique<core::testing::ChildProcess>([=] {
            // Out of the way first, so that placing one descriptor cannot close another.
            const int high[] = {::fcntl(file, F_DUPFD, 1000), ::fcntl(tcp, F_DUPFD, 1000), ::fcntl(udp, F_DUPFD, 1000)};
            const int signal = ::fcntl(ready[1], F_DUPFD, 1000);
            for (int i = 0; i < 3; ++i) ::dup2(high[i], 3 + i);
            // Every other descriptor goes, however high: a parent that keeps thousands open would otherwise
            // leave its copy of the pipe's write end here, and the test would never see end of file.
            ::close_range(6, static_cast<unsigned>(signal) - 1, 0);
            ::close_range(static_cast<unsigned>(signal) + 1, ~0U, 0);
            for (auto &stack : *stacks) {
                ::clone([](void *) -> int {
                            core::testing::sleepForever();
                            return 0;
                        },
                        stack.data() + stack.size(),
                        CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, nullptr);
            }
            ::close(signal);  // its end of file tells the test that all is in place
            core::testing::sleepForever();
        });
        ::close(ready[1]);
        char byte = 0;
        pollfd wait{ready[0], POLLIN, 0};
        ::poll(&wait, 1, 10000);
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
        ::close(file);
        ::close(tcp);
        ::close(udp);
    }

    core::ProcessIdentity identity() const { return child_->identity(); }
    const QString &filePath() const { return filePath_; }
    uint16_t listenerPort() const { return listenerPort_; }

private:
    QTemporaryDir dir_;
    QString filePath_;
    uint16_t listenerPort_ = 0;
    std::unique_ptr<std::array<std::array<char, 64 * 1024>, threadCount - 1>> stacks_;
    std::unique_ptr<core::testing::ChildProcess> child_;
};

}  // namespace quillmoor::appkit::testing
