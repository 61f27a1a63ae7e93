// What the window benchmarks share: an onboarded run's preferences, the machine's process count, waiting on the
// event loop, the resident memory of this process, the CPU of processes by /proc, and the assembled program
// over the real engine (LiveWindow).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <malloc.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "Application/ApplicationGraph.h"
#include "Application/MainScene.h"
#include "Coordinator/AppCoordinator.h"
#include "MainWindow/MainWindow.h"
#include "Outline/ProcessOutlineHost.h"
#include "Outline/ProcessTreeContainerView.h"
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

// utime + stime of a process in clock ticks, 0 once it is gone.
inline uint64_t cpuTicksOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15 (1-based, of the whole line).
    if (fields.size() < 13) return 0;
    return fields[11].toULongLong() + fields[12].toULongLong();
}

inline pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toInt()) : 0;
}

// The children of this process (the network tool among them, the sleepers too), leaving out the ones named.
inline std::vector<pid_t> programChildren(std::vector<pid_t> excluded) {
    std::sort(excluded.begin(), excluded.end());
    std::vector<pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (!numeric || std::binary_search(excluded.begin(), excluded.end(), pid)) continue;
        if (parentOf(pid) == ::getpid()) children.push_back(pid);
    }
    return children;
}

// CPU ticks of each child named.
inline std::map<pid_t, uint64_t> childrenCpuTicks(const std::vector<pid_t> &children) {
    std::map<pid_t, uint64_t> ticks;
    for (const pid_t child : children) ticks[child] = cpuTicksOf(child);
    return ticks;
}

// What the children spent between two readings; one started in between counts from 0.
inline uint64_t childrenSpent(const std::map<pid_t, uint64_t> &before, const std::map<pid_t, uint64_t> &after) {
    uint64_t spent = 0;
    for (const auto &[pid, ticks] : after) {
        const auto earlier = before.find(pid);
        const uint64_t from = earlier != before.end() ? earlier->second : 0;
        spent += ticks > from ? ticks - from : 0;
    }
    return spent;
}

// The program as it runs: real engine, real helper status, window shown, freed memory released.
struct LiveWindow {
    appkit::ApplicationGraph graph{{.mode = appkit::RunMode::normal, .preferences = onboardedPreferences()}};
    appkit::MainScene scene{graph};

    bool showUntilRows(int timeoutMs = 20000) {
        scene.window()->show();
        return waitUntil(
            [&] {
                return graph.coordinator().processStore().isLiveTreeReady() &&
                       scene.treeArea().host->view()->model()->rowCount() > 0;
            },
            timeoutMs);
    }
    // The inspector shows this very process, as a user's selection would.
    void selectOwnProcess() {
        appkit::AppCoordinator &coordinator = graph.coordinator();
        for (const auto &[identity, row] : coordinator.processStore().liveProcessesByIdentity()) {
            if (identity.pid == static_cast<int32_t>(QCoreApplication::applicationPid())) {
                coordinator.selectProcess(identity);
                return;
            }
        }
    }
};

}  // namespace quillmoor::bench
