// A desktop session's process tree for tests of the whole main window, as the mock telemetry polls it.
#pragma once

#include <vector>

#include "RunModes/FixtureRows.h"
#include "Model/ProcessSnapshot.h"

namespace quillmoor::appkit::testing {

inline constexpr uint64_t kBoot = 1'700'000'000'000;

// A desktop session as a user's tree shows it: the user's service manager under init, the session bus and
// the session under it, the shell (with children, so it carries a count) in the session, and enough other
// processes to need the vertical scroll bar, as every real desktop does.
inline std::vector<core::ProcessSnapshot> desktopTree() {
    using core::fixtures::FixtureRow;
    std::vector<FixtureRow> rows = {
        {1, kBoot, 0, 0, 0.5, 12 << 20, "systemd", "/usr/lib/systemd/systemd"},
        {310, kBoot + 1, 1, 0, 0.1, 30 << 20, "systemd-journald", "/usr/lib/systemd/systemd-journald"},
        {620, kBoot + 2, 1, 102, 0.1, 6 << 20, "dbus-daemon", "/usr/bin/dbus-daemon"},
        {1200, kBoot + 3, 1, 1000, 0.1, 10 << 20, "systemd", "/usr/lib/systemd/systemd"},
        {1230, kBoot + 4, 1200, 1000, 0.2, 5 << 20, "dbus-daemon", "/usr/bin/dbus-daemon"},
        {1250, kBoot + 5, 1200, 1000, 0.1, 20 << 20, "gnome-session-b", "/usr/libexec/gnome-session-binary"},
        {1300, kBoot + 6, 1250, 1000, 9.0, 300 << 20, "gnome-shell", "/usr/bin/gnome-shell"},
        {1400, kBoot + 7, 1300, 1000, 1.0, 80 << 20, "Xwayland", "/usr/bin/Xwayland"},
        {1410, kBoot + 8, 1300, 1000, 0.1, 9 << 20, "ibus-daemon", "/usr/bin/ibus-daemon"},
    };
    for (int32_t pid = 5000; pid < 5060; ++pid) {
        rows.push_back({pid, kBoot + 100 + static_cast<uint64_t>(pid), 1200, 1000, 0.0, 2 << 20, "sleep", "/usr/bin/sleep"});
    }
    core::ProcessSnapshot first{.version = 1, .processes = {}, .mutations = {}, .networkStatus = {}};
    for (const FixtureRow &row : rows) first.processes.push_back(core::fixtures::makeRow(row));
    // The same tree polled again: it is live once more than one poll has come in.
    std::vector<core::ProcessSnapshot> polls(4, first);
    for (size_t i = 0; i < polls.size(); ++i) polls[i].version = i + 1;
    return polls;
}

inline core::ProcessIdentity identity(int32_t pid) {
    const std::vector<core::ProcessSnapshot> tree = desktopTree();
    for (const core::ProcessSummary &row : tree.front().processes) {
        if (row.identity.pid == pid) return row.identity;
    }
    return {};
}

}  // namespace quillmoor::appkit::testing
