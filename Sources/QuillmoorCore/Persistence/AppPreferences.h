// All user settings as one record, stored as one JSON text; it also carries pins, saved filters and snapshots.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "Model/PinnedProcessRef.h"
#include "Persistence/AppUpdateChannel.h"
#include "Snapshots/SavedFilter.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct AppPreferences {
    int64_t pollingIntervalMs = 1000;  // stored unclamped; the scheduler applies its floor
    int64_t inspectorRefreshIntervalMs = 2000;
    bool pauseOnBackground = true;
    QString density = QStringLiteral("comfortable");
    bool zebraStriping = false;
    bool activityGutter = false;
    bool showSubprocessCount = true;
    bool freezeOnSelection = false;
    QStringList processColumnOrder;
    QStringList hiddenProcessColumns;
    std::vector<PinnedProcessRef> pinnedProcesses;
    std::vector<SavedFilter> savedFilters;
    std::vector<SavedTreeSnapshot> savedTreeSnapshots;
    int64_t onboardingVersionSeen = 0;
    bool networkThroughputEnabled = false;
    AppUpdateChannel updateChannel = AppUpdateChannel::stable;

    // The record of defaults, built once; every other record is decoded or a modified copy.
    static const AppPreferences &defaults();

    bool operator==(const AppPreferences &) const = default;
};

// Absent and null keys take their defaults; a wrong type anywhere fails the whole record.
template <>
struct JsonCodec<AppPreferences> {
    static nlohmann::json encode(const AppPreferences &value);
    static AppPreferences decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
