// Signals a program the test started, only while it is still the test's child. Once QProcess has reaped it, its
// pid reads 0, and kill(0, ...) would signal the test's own process group: the test binary and whatever runs it
// (a shell, a runner) with it.
#pragma once

#include <QProcess>

#include <csignal>

namespace quillmoor::appkit::testing {

inline void signalChild(const QProcess &process, int signal) {
    const qint64 pid = process.processId();
    if (pid > 0) ::kill(static_cast<pid_t>(pid), signal);
}

}  // namespace quillmoor::appkit::testing
