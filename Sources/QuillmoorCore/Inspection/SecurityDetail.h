// The security tab's record. On Linux: the package check stands for the signature, the package for the
// signing authority, capabilities for entitlements, sandboxing facts and no-new-privileges for the flags.
#pragma once

#include <QString>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct SecurityDetail {
    QString signingStatus;
    QString teamID;
    QString bundleID;
    QString signingAuthority;
    QString entitlementsSummary;
    bool entitlementsApproximate = false;
    QString gatekeeperOrigin;
    bool sandbox = false;
    bool hardenedRuntime = false;
    bool rosettaTranslated = false;
    QString architecture;

    bool operator==(const SecurityDetail &) const = default;
};

template <>
struct JsonCodec<SecurityDetail> {
    static nlohmann::json encode(const SecurityDetail &value);
    static SecurityDetail decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
