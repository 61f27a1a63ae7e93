/*
 * Converts the security record to and from a JSON object with one key per field. Nothing is
 * computed or checked across fields here, so a decoded record carries the values as they were
 * written.
 */
#include "Inspection/SecurityDetail.h"

namespace quillmoor::core {

// The keys are the stored form of the record. Renaming one here without doing the same in decode
// breaks the round trip, and a field written only here would come back with its default.
nlohmann::json JsonCodec<SecurityDetail>::encode(const SecurityDetail &value) {
    nlohmann::json out = nlohmann::json::object();
    out["signingStatus"] = json::text(value.signingStatus);
    out["teamID"] = json::text(value.teamID);
    out["bundleID"] = json::text(value.bundleID);
    out["signingAuthority"] = json::text(value.signingAuthority);
    out["entitlementsSummary"] = json::text(value.entitlementsSummary);
    out["entitlementsApproximate"] = value.entitlementsApproximate;
    out["gatekeeperOrigin"] = json::text(value.gatekeeperOrigin);
    out["sandbox"] = value.sandbox;
    out["hardenedRuntime"] = value.hardenedRuntime;
    out["rosettaTranslated"] = value.rosettaTranslated;
    out["architecture"] = json::text(value.architecture);
    return out;
}

// The object check comes before the first key is read. Each field is asked for with the type
// encode gives it, text or bool.
SecurityDetail JsonCodec<SecurityDetail>::decode(const nlohmann::json &in) {
    json::requireObject(in, "SecurityDetail");
    SecurityDetail d;
    d.signingStatus = json::requireText(in, "signingStatus");
    d.teamID = json::requireText(in, "teamID");
    d.bundleID = json::requireText(in, "bundleID");
    d.signingAuthority = json::requireText(in, "signingAuthority");
    d.entitlementsSummary = json::requireText(in, "entitlementsSummary");
    d.entitlementsApproximate = json::requireBool(in, "entitlementsApproximate");
    d.gatekeeperOrigin = json::requireText(in, "gatekeeperOrigin");
    d.sandbox = json::requireBool(in, "sandbox");
    d.hardenedRuntime = json::requireBool(in, "hardenedRuntime");
    d.rosettaTranslated = json::requireBool(in, "rosettaTranslated");
    d.architecture = json::requireText(in, "architecture");
    return d;
}

}  // namespace quillmoor::core
