/*
 * Supplies the fixed lists behind the settings pickers, each pairing a stored value with the key
 * of its label. Each list is a function-local static, built on first use and alive until the
 * program ends; PreferenceControls relies on that, as its combo boxes keep references to the
 * lists. The order is the order of the rows, and a row's index leads back to its value.
 */
#include "Settings/PreferenceChoices.h"

namespace quillmoor::appkit {

const std::vector<PreferenceChoice<int64_t>> &PreferenceChoices::pollingInterval() {
    static const std::vector<PreferenceChoice<int64_t>> choices{{250, "prefs.interval.250ms"},
                                                               {500, "prefs.interval.500ms"},
                                                               {1000, "prefs.interval.1000ms"},
                                                               {2500, "prefs.interval.2500ms"},
                                                               {5000, "prefs.interval.5000ms"}};
    return choices;
}

const std::vector<PreferenceChoice<int64_t>> &PreferenceChoices::inspectorRefreshInterval() {
    // In milliseconds like the polling list, though these keys count in seconds: 2000 goes with
    // "2s".
    static const std::vector<PreferenceChoice<int64_t>> choices{
        {1000, "prefs.interval.1s"}, {2000, "prefs.interval.2s"}, {5000, "prefs.interval.5s"}, {10000, "prefs.interval.10s"}};
    return choices;
}

// A stored string must match one of these exactly to show as selected.
const std::vector<PreferenceChoice<QString>> &PreferenceChoices::density() {
    // The stored strings are the row densities' raw values.
    static const std::vector<PreferenceChoice<QString>> choices{{QStringLiteral("compact"), "prefs.density.compact"},
                                                               {QStringLiteral("comfortable"), "prefs.density.comfortable"},
                                                               {QStringLiteral("roomy"), "prefs.density.roomy"}};
    return choices;
}

const std::vector<PreferenceChoice<core::AppUpdateChannel>> &PreferenceChoices::updateChannel() {
    static const std::vector<PreferenceChoice<core::AppUpdateChannel>> choices{
        {core::AppUpdateChannel::stable, "prefs.updates.track.stable"},
        {core::AppUpdateChannel::beta, "prefs.updates.track.beta"}};
    return choices;
}

}  // namespace quillmoor::appkit
