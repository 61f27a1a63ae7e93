// A dbus-daemon of a test's own, listening on a socket in a fresh temporary folder, so services
// that normally sit on the system bus (systemd, polkit) can be faked without touching the real one.
#pragma once

#include <string>
#include <sys/types.h>

namespace quillmoor::testing {

class PrivateDbusDaemon {
public:
    // With `socketPath`, the daemon listens there instead (a system bus's own address, on a machine that
    // has none: a program that finds the bus where it looks for it unasked), and the socket is removed
    // at the end.
    explicit PrivateDbusDaemon(std::string socketPath = {});
    ~PrivateDbusDaemon();
    PrivateDbusDaemon(const PrivateDbusDaemon &) = delete;
    PrivateDbusDaemon &operator=(const PrivateDbusDaemon &) = delete;

    static bool installed();
    // The daemon said it accepts connections.
    bool started() const { return started_; }
    const std::string &address() const { return address_; }

private:
    std::string dir_;
    std::string givenSocket_;
    std::string address_;
    pid_t daemon_ = -1;
    bool started_ = false;
};

}  // namespace quillmoor::testing
