/*
 * Turns constant tables into two process snapshots and a set of metric curves. Both snapshots come
 * from the same row table, the second with one row altered, and each brings its own mutations. The
 * curves are computed from a profile per process and handed to the store under the identity that
 * the process's row carries, which is how the two meet. Snapshots and expanded pids are built on
 * first use and shared from then on.
 */
#include "RunModes/MarketingFixtures.h"

#include <cmath>

#include "Store/ProcessStore.h"
#include "RunModes/FixtureRows.h"

namespace quillmoor::core::MarketingFixtures {

namespace {

using fixtures::makeRow;
using fixtures::mutation;

constexpr uint64_t kKiB = 1024;

// One line of the process table, without a start time, which rows() derives from the pid. Each
// ppid is the pid of another line, except for pid 1, whose parent 0 has no row.
struct MarketingRow {
    int32_t pid;
    int32_t ppid;
    uint32_t uid;
    double cpuPercent;
    uint64_t rssKiB;  // as ps shows it; rows carry bytes
    const char *name;
    const char *executablePath;
};

// A Debian desktop: init and system services, the session, a browser with its helpers, a terminal,
// a build, containers, web and database servers and a few desktop applications.
constexpr MarketingRow kRows[] = {
    {1, 0, 0, 0.1, 4096, "systemd", "/usr/lib/systemd/systemd"},
    {388, 1, 0, 6.2, 98304, "Xorg", "/usr/lib/xorg/Xorg"},
    {392, 1, 101, 0.3, 6144, "systemd-resolved", "/usr/lib/systemd/systemd-resolved"},
    {401, 1, 1000, 1.1, 12288, "pipewire", "/usr/bin/pipewire"},
    {410, 1, 996, 0.2, 8192, "polkitd", "/usr/lib/polkit-1/polkitd"},
    {420, 1, 0, 0.4, 7168, "bluetoothd", "/usr/libexec/bluetooth/bluetoothd"},
    {430, 1, 119, 0.5, 9216, "geoclue", "/usr/libexec/geoclue"},
    {440, 1, 0, 0.1, 4096, "upowerd", "/usr/libexec/upowerd"},
    {450, 1, 0, 0.0, 2048, "udisksd", "/usr/libexec/udisks2/udisksd"},
    {500, 1, 1000, 2.4, 86016, "nautilus", "/usr/bin/nautilus"},
    {510, 1, 1000, 0.8, 24576, "gnome-shell", "/usr/bin/gnome-shell"},
    {520, 1, 1000, 0.3, 16384, "xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal"},
    {1234, 1, 1000, 18.4, 251904, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr"},
    {1235, 1234, 1000, 4.8, 81920, "GPU Process", "/usr/lib/firefox-esr/firefox-esr"},
    {1236, 1234, 1000, 42.1, 912384, "Web Content", "/usr/lib/firefox-esr/firefox-esr"},
    {1237, 1234, 1000, 2.3, 45056, "Socket Process", "/usr/lib/firefox-esr/firefox-esr"},
    {2100, 1, 1000, 0.6, 32768, "gnome-terminal-server", "/usr/libexec/gnome-terminal-server"},
    {2101, 2100, 1000, 0.1, 8192, "bash", "/usr/bin/bash"},
    {2200, 1, 1000, 12.6, 1048576, "make", "/usr/bin/make"},
    {2201, 2200, 1000, 8.2, 524288, "cc1plus", "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus"},
    {2300, 1, 1000, 1.8, 45056, "quillmoor-explorer", "/usr/bin/quillmoor-explorer"},
    {3000, 1, 0, 3.2, 196608, "dockerd", "/usr/sbin/dockerd"},
    {3001, 3000, 0, 2.1, 131072, "containerd", "/usr/bin/containerd"},
    {3002, 3000, 0, 0.4, 24576, "docker-proxy", "/usr/sbin/docker-proxy"},
    {4500, 1, 0, 0.2, 8192, "nginx", "/usr/sbin/nginx"},
    {4501, 4500, 33, 1.4, 12288, "nginx: worker process", "/usr/sbin/nginx"},
    {4502, 4500, 33, 1.1, 11264, "nginx: worker process", "/usr/sbin/nginx"},
    {5600, 1, 106, 3.8, 65536, "postgres", "/usr/lib/postgresql/15/bin/postgres"},
    {5601, 5600, 106, 0.6, 16384, "postgres: checkpointer", "/usr/lib/postgresql/15/bin/postgres"},
    {5700, 1, 107, 0.5, 12288, "redis-server", "/usr/bin/redis-server"},
    {5800, 1, 1000, 4.2, 245760, "spotify", "/usr/share/spotify/spotify"},
    {5900, 1, 1000, 6.8, 312320, "slack", "/usr/lib/slack/slack"},
    {6000, 1, 1000, 1.9, 128000, "thunderbird", "/usr/lib/thunderbird/thunderbird"},
    {6100, 1, 1000, 0.9, 98304, "evolution-data-server", "/usr/libexec/evolution-data-server/evolution-alarm-notify"},
    {7890, 1, 1000, 88.5, 524288, "esbuild", "/home/demo/project/node_modules/@esbuild/linux-x64/bin/esbuild"},
};

// Shape of one process's two curves: CPU swings around a base, memory climbs from a start to an
// end. The MB figures are multiplied by 1048576 in ramp, and the counts are numbers of samples.
// Each pid here also has a row in the table above.
struct MetricProfile {
    int32_t pid;
    double cpuBase, cpuAmplitude;
    int cpuCount;
    double rssBaseMB, rssEndMB;
    int rssCount;
};

constexpr MetricProfile kProfiles[] = {
    {1234, 14, 8, 28, 220, 260, 28},  {1236, 38, 18, 28, 780, 920, 28}, {1235, 4, 2.5, 24, 72, 84, 24},
    {1237, 2, 1.2, 24, 40, 46, 24},   {4500, 0.4, 0.3, 20, 7, 8.5, 20}, {5600, 3.5, 1.5, 24, 58, 68, 24},
    {7890, 75, 20, 24, 480, 540, 24},
};

// The start time is the base plus the pid, so pid 388 gets 1704061200388. identity() makes the
// same sum; if the two differed, the histories would be filed under identities that no row has.
std::vector<ProcessSummary> rows() {
    std::vector<ProcessSummary> out;
    out.reserve(std::size(kRows));
    for (const MarketingRow &row : kRows) {
        // The table's KiB become bytes here: 251904 for pid 1234 gives 257949696.
        out.push_back(makeRow({row.pid, kStartTimeBaseMs + static_cast<uint64_t>(row.pid), row.ppid, row.uid,
                               row.cpuPercent, row.rssKiB * kKiB, row.name, row.executablePath}));
    }
    return out;
}

std::vector<ProcessSnapshot> build() {
    ProcessSnapshot stable{.version = 1, .processes = rows(), .mutations = {}, .networkStatus = {}};
    // Repeats the table's figures for pid 7890 by hand, so a change to that row has to be made
    // here too.
    stable.mutations = {mutation(ProcessMutationKind::spawned, 7890, 1, 88.5, 524288 * kKiB)};

    ProcessSnapshot pulse{.version = 2, .processes = rows(), .mutations = {}, .networkStatus = {}};
    for (ProcessSummary &row : pulse.processes) {
        if (row.identity.pid == 1236) {
            // Own and tree figures change together because 1236 has no children in the table. CPU
            // goes from 42.1 to 36.8 and memory from 912384 to 934912 KiB.
            row.cpuPercent = row.treeCPUPercent = 36.8;
            row.rssBytes = row.treeRSSBytes = 934912 * kKiB;
        }
    }
    // The parent's own row keeps its figures; only its mutation carries the pulse.
    pulse.mutations = {mutation(ProcessMutationKind::metricUpdated, 1236, 1234, 36.8, 934912 * kKiB),
                       mutation(ProcessMutationKind::metricUpdated, 1234, 1, 16.2, 253952 * kKiB)};
    return {stable, pulse};
}

}  // namespace

// The reference stays valid until the program ends, and a concurrent first call is covered by the
// static's initialisation.
const std::vector<ProcessSnapshot> &snapshots() {
    static const std::vector<ProcessSnapshot> value = build();
    return value;
}

// Each of these pids has children in the row table, so expanding it reveals rows.
const std::vector<int32_t> &expandedPIDs() {
    static const std::vector<int32_t> value = {1, 1234, 4500, 3000};
    return value;
}

// Does not check that a row with this pid exists.
ProcessIdentity identity(int32_t pid) { return {pid, kStartTimeBaseMs + static_cast<uint64_t>(pid)}; }

// Adds a slow sine and a smaller, faster cosine over a phase from 0 to pi, both ends included, so
// a larger count gives finer steps over the same shape. The first sample is base plus 0.35 times
// the amplitude: 14 and 8 give 16.8.
std::vector<double> wave(double base, double amplitude, int count) {
    // Keeps count - 1 from being zero below and a negative count out of reserve. Even a count of 0
    // therefore yields two samples.
    if (count < 2) {
        return {base, base + 0.5 * amplitude};
    }
    std::vector<double> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(count - 1) * 3.141592653589793;
        const double v = (std::sin(2.4 * t) + 0.35 * std::cos(5.2 * t)) * amplitude + base;
        out.push_back(v >= 0 ? v : 0);  // NaN fails the comparison and becomes 0 too
    }
    return out;
}

// A straight line in MiB with a ripple of at most 1.5 MiB, scaled to bytes. The first sample is
// exactly the start value, while the last is off the end by the ripple: 220 to 260 over 28 samples
// ends near 260.08 MiB. Unlike wave, it does not cut off negative values.
std::vector<double> ramp(double baseMB, double endMB, int count) {
    constexpr double kMiB = 1048576;
    // Same guard as in wave; the two values returned carry no ripple.
    if (count < 2) {
        return {baseMB * kMiB, endMB * kMiB};
    }
    std::vector<double> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        out.push_back((x / static_cast<double>(count - 1) * (endMB - baseMB) + baseMB + 1.5 * std::sin(0.7 * x)) * kMiB);
    }
    return out;
}

void applyMetricHistories(ProcessStore &store) {
    MetricHistoryMap cpu;
    MetricHistoryMap rss;
    for (const MetricProfile &profile : kProfiles) {
        cpu[identity(profile.pid)] = wave(profile.cpuBase, profile.cpuAmplitude, profile.cpuCount);
        rss[identity(profile.pid)] = ramp(profile.rssBaseMB, profile.rssEndMB, profile.rssCount);
    }
    // The empty braces are the GPU histories. CPU samples keep the profile's unit, memory samples
    // are in bytes.
    store.replaceMetricHistories(cpu, {}, rss);
}

}  // namespace quillmoor::core::MarketingFixtures
