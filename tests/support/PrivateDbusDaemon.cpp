#include "PrivateDbusDaemon.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace quillmoor::testing {

namespace {
constexpr const char *kDaemon = "/usr/bin/dbus-daemon";
// Only a bound for a daemon that neither starts nor fails; a loaded machine may take seconds.
constexpr int kStartBoundMs = 120'000;

// The line the daemon prints on `fd` once it accepts connections; empty when it ended or never said.
std::string readAddressLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kStartBoundMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return line;
        line += c;
    }
}
}  // namespace

bool PrivateDbusDaemon::installed() { return std::filesystem::exists(kDaemon); }

PrivateDbusDaemon::PrivateDbusDaemon(std::string socketPath) : givenSocket_(std::move(socketPath)) {
    std::string templ = (std::filesystem::temp_directory_path() / "qlm-bus-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    // Peers of other uids (the helper tests' clients) must reach the socket too.
    ::chmod(templ.c_str(), 0755);
    dir_ = templ;
    const std::string busPath = givenSocket_.empty() ? dir_ + "/bus" : givenSocket_;
    const std::string config = dir_ + "/bus.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << busPath
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
    }
    // The socket file exists from its bind on, before the daemon listens on it: a client that connects
    // then is refused. The daemon prints its address only once it listens, so that is what is waited for.
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) return;
    const std::string configArgument = "--config-file=" + config;
    const std::string printArgument = "--print-address=" + std::to_string(addressPipe[1]);
    daemon_ = ::fork();
    if (daemon_ == 0) {
        ::fcntl(addressPipe[1], F_SETFD, 0);  // the one descriptor the daemon keeps
        ::execl(kDaemon, "dbus-daemon", "--nofork", "--nopidfile", configArgument.c_str(), printArgument.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(addressPipe[1]);
    address_ = "unix:path=" + busPath;
    started_ = daemon_ > 0 && readAddressLine(addressPipe[0]).starts_with(address_);
    ::close(addressPipe[0]);
}

PrivateDbusDaemon::~PrivateDbusDaemon() {
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) {
        std::filesystem::remove_all(dir_, ec);
    }
    if (!givenSocket_.empty()) {
        std::filesystem::remove(givenSocket_, ec);
    }
}

}  // namespace quillmoor::testing
