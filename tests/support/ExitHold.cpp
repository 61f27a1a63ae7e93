// Preloaded into a program under test: holds its exit after the exit handlers and destructors of what the
// program made while it ran, as a loaded machine that deschedules an ending process does, so that work the
// program left running meets whatever that exit destroyed. QLM_TEST_EXIT_HOLD_MARKER names a file made as
// the hold begins; QLM_TEST_EXIT_HOLD_MS is how long it lasts (default 4,000).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

void holdExit() {
    if (const char *marker = std::getenv("QLM_TEST_EXIT_HOLD_MARKER"); marker != nullptr && *marker != '\0') {
        const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    long ms = 4000;
    if (const char *given = std::getenv("QLM_TEST_EXIT_HOLD_MS"); given != nullptr && *given != '\0') {
        ms = std::strtol(given, nullptr, 10);
    }
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0) {
    }
}

// Registered before the program's own first-use objects (function-local statics, Qt's global statics), so
// it runs after they have been destroyed.
[[gnu::constructor]] void registerHold() { std::atexit(holdExit); }

}  // namespace
