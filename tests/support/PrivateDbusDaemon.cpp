#include "PrivateDbusDaemon.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillmoor::testing {

namespace {
constexpr const char *kDaemon = "/usr/bin/dbus-daemon";
}

bool PrivateDbusDaemon::installed() { return std::filesystem::exists(kDaemon); }

PrivateDbusDaemon::PrivateDbusDaemon() {
    std::string templ = (std::filesystem::temp_directory_path() / "qlm-bus-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    // Peers of other uids (the helper tests' clients) must reach the socket too.
    ::chmod(templ.c_str(), 0755);
    dir_ = templ;
    const std::string busPath = dir_ + "/bus";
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
    const std::string configArgument = "--config-file=" + config;
    daemon_ = ::fork();
    if (daemon_ == 0) {
        ::execl(kDaemon, "dbus-daemon", "--nofork", "--nopidfile", configArgument.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    address_ = "unix:path=" + busPath;
    for (int i = 0; i < 500 && !std::filesystem::exists(busPath); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    started_ = std::filesystem::exists(busPath);
}

PrivateDbusDaemon::~PrivateDbusDaemon() {
    if (daemon_ > 0) {
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace quillmoor::testing
