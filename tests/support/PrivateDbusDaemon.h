// A dbus-daemon of a test's own, listening on a socket in a fresh temporary folder, so services
// that normally sit on the system bus (systemd, polkit) can be faked without touching the real one.
#pragma once

#include <string>
#include <sys/types.h>

namespace quillmoor::testing {

class PrivateDbusDaemon {
public:
    PrivateDbusDaemon();
    ~PrivateDbusDaemon();
    PrivateDbusDaemon(const PrivateDbusDaemon &) = delete;
    PrivateDbusDaemon &operator=(const PrivateDbusDaemon &) = delete;

    static bool installed();
    // The daemon said it accepts connections.
    bool started() const { return started_; }
    const std::string &address() const { return address_; }

private:
    std::string dir_;
    std::string address_;
    pid_t daemon_ = -1;
    bool started_ = false;
};

}  // namespace quillmoor::testing
