/*
 * Writes the settings record as a JSON object and reads it back. Encoding stores every field,
 * including those still at their default. Decoding starts from a copy of the defaults and
 * overwrites a field only where its key holds a value, so a record written without a newer key
 * still loads. The key spellings in encode and decode have to match: a mismatch raises no error,
 * the field just comes back as its default.
 */
#include "Persistence/AppPreferences.h"

#include "Support/JsonArrayCoding.h"

namespace quillmoor::core {

namespace {

nlohmann::json encodeStrings(const QStringList &items) {
    // Made an array up front, because a default json is null and an empty list would otherwise be
    // stored as null.
    nlohmann::json array = nlohmann::json::array();
    for (const QString &item : items) array.push_back(json::text(item));
    return array;
}

template <class T>
void decodeList(const nlohmann::json &object, const char *key, std::vector<T> &out) {
    if (const nlohmann::json *array = json::find(object, key)) out = json::decodeArray<T>(*array, key);
}

void decodeStrings(const nlohmann::json &object, const char *key, QStringList &out) {
    const nlohmann::json *array = json::find(object, key);
    if (!array) return;
    // Checked before the loop, since iterating a JSON object or a lone value would also work and
    // yield its values.
    if (!array->is_array()) json::fail(key, "expected an array");
    // The list comes in holding its default and append would add to it. A stored empty array thus
    // leaves the list empty.
    out.clear();
    for (const auto &item : *array) out.append(json::toText(item, key));
}

template <class Int>
void decodeInteger(const nlohmann::json &object, const char *key, Int &out) {
    if (auto v = json::optionalInteger<Int>(object, key)) out = *v;
}

void decodeBool(const nlohmann::json &object, const char *key, bool &out) {
    // Tests for the key, not for the value, so a stored false replaces a default of true, as for
    // pauseOnBackground.
    if (const nlohmann::json *v = json::find(object, key)) out = json::toBool(*v, key);
}

}  // namespace

const AppPreferences &AppPreferences::defaults() {
    // Initialised on the first call, and only once even when several threads make it; callers that
    // want changes copy it.
    static const AppPreferences record;
    return record;
}

nlohmann::json JsonCodec<AppPreferences>::encode(const AppPreferences &v) {
    return {
        {"pollingIntervalMs", v.pollingIntervalMs},
        {"inspectorRefreshIntervalMs", v.inspectorRefreshIntervalMs},
        {"pauseOnBackground", v.pauseOnBackground},
        {"density", json::text(v.density)},
        {"zebraStriping", v.zebraStriping},
        {"activityGutter", v.activityGutter},
        {"showSubprocessCount", v.showSubprocessCount},
        {"freezeOnSelection", v.freezeOnSelection},
        {"processColumnOrder", encodeStrings(v.processColumnOrder)},
        {"hiddenProcessColumns", encodeStrings(v.hiddenProcessColumns)},
        {"pinnedProcesses", json::encodeArray(v.pinnedProcesses, "pinnedProcesses")},
        {"savedFilters", json::encodeArray(v.savedFilters, "savedFilters")},
        {"savedTreeSnapshots", json::encodeArray(v.savedTreeSnapshots, "savedTreeSnapshots")},
        {"onboardingVersionSeen", v.onboardingVersionSeen},
        {"networkThroughputEnabled", v.networkThroughputEnabled},
        {"updateChannel", AppUpdateChannels::rawValue(v.updateChannel).toStdString()},
    };
}

AppPreferences JsonCodec<AppPreferences>::decode(const nlohmann::json &j) {
    // The lookups below go by key, so anything but an object is refused first.
    json::requireObject(j, "preferences");
    AppPreferences p = AppPreferences::defaults();
    decodeInteger(j, "pollingIntervalMs", p.pollingIntervalMs);
    decodeInteger(j, "inspectorRefreshIntervalMs", p.inspectorRefreshIntervalMs);
    decodeBool(j, "pauseOnBackground", p.pauseOnBackground);
    if (auto density = json::optionalText(j, "density")) p.density = *density;
    decodeBool(j, "zebraStriping", p.zebraStriping);
    decodeBool(j, "activityGutter", p.activityGutter);
    decodeBool(j, "showSubprocessCount", p.showSubprocessCount);
    decodeBool(j, "freezeOnSelection", p.freezeOnSelection);
    decodeStrings(j, "processColumnOrder", p.processColumnOrder);
    decodeStrings(j, "hiddenProcessColumns", p.hiddenProcessColumns);
    decodeList(j, "pinnedProcesses", p.pinnedProcesses);
    decodeList(j, "savedFilters", p.savedFilters);
    decodeList(j, "savedTreeSnapshots", p.savedTreeSnapshots);
    decodeInteger(j, "onboardingVersionSeen", p.onboardingVersionSeen);
    decodeBool(j, "networkThroughputEnabled", p.networkThroughputEnabled);
    // Read as plain text: an unknown channel name means stable, but a non-text value fails the record.
    p.updateChannel = AppUpdateChannels::decoded(json::optionalText(j, "updateChannel"));
    return p;
}

}  // namespace quillmoor::core
