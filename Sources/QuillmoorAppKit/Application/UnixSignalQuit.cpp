#include "Application/UnixSignalQuit.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "Application/QuitDeadline.h"

namespace quillmoor::appkit {

namespace {

int gPipe[2] = {-1, -1};
std::atomic<const QuitDeadline *> gDeadline{nullptr};
static_assert(std::atomic<const QuitDeadline *>::is_always_lock_free);
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: one byte carrying the signal number.
void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    // The GUI thread may be deep in a long operation and read the pipe only when it ends.
    if (const QuitDeadline *deadline = gDeadline.load()) deadline->arm();
    errno = savedErrno;
}

}  // namespace

UnixSignalQuit::UnixSignalQuit(const QuitDeadline *deadline, QObject *parent) : QObject(parent) {
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    // Before the handlers: a signal that came between the two would ask for an end nothing bounds.
    gDeadline.store(deadline);
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalQuit::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

UnixSignalQuit::~UnixSignalQuit() {
    if (notifier_ == nullptr) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    gDeadline.store(nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void UnixSignalQuit::drain() {
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(gPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit quitRequested(static_cast<unsigned char>(bytes[i]));
        }
    }
}

}  // namespace quillmoor::appkit
