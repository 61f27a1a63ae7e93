// What the window benchmarks share: an onboarded run's preferences, the machine's process count, waiting on the
// event loop, and the resident memory of this process.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <malloc.h>

#include <memory>

#include "Persistence/InMemoryPreferencesStore.h"
#include "Persistence/OnboardingGate.h"

namespace quillmoor::bench {

inline std::shared_ptr<core::PreferencesStoring> onboardedPreferences() {
    core::AppPreferences preferences = core::AppPreferences::defaults();
    preferences.onboardingVersionSeen = core::OnboardingFlow::currentVersion;
    return std::make_shared<core::InMemoryPreferencesStore>(preferences);
}

// How many processes the machine has now.
inline size_t processesOnMachine() {
    size_t count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toInt(&numeric);
        count += numeric ? 1 : 0;
    }
    return count;
}

// Runs the event loop until `done` holds or `timeoutMs` has passed.
template <class Predicate>
bool waitUntil(Predicate done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// What the C allocator holds: in use by the program, and freed but kept (resident where it was touched).
struct HeapMegabytes {
    double inUse = 0;
    double freeKept = 0;
};
inline HeapMegabytes heapMegabytes() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = ::mallinfo2();
    constexpr double mb = 1024.0 * 1024.0;
    return {static_cast<double>(info.uordblks + info.hblkhd) / mb, static_cast<double>(info.fordblks) / mb};
#else
    return {};
#endif
}

// A line of /proc/self/status in MB: "VmRSS" (all resident), "RssFile" (shared libraries and fonts).
inline double residentMegabytes(const char *field = "VmRSS") {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

}  // namespace quillmoor::bench
