/*
 * Carries the outcome of a signal from the native library's codes into the helper's JSON envelope
 * and back, and words it for the log. fromNative() and encode() build the envelope, and decode()
 * reads it. Error code and message travel only with a failed outcome; the others are rebuilt
 * through of(), which leaves both empty.
 */
#include "Helper/HelperSignalReply.h"

#include <cstring>

#include "Support/JsonCoding.h"
#include "qlm/qlm_control.h"

namespace quillmoor::core {

HelperSignalReply HelperSignalReply::fromNative(uint32_t qlmOutcome, int32_t error) {
    switch (qlmOutcome) {
    case QLM_SIGNAL_SENT: return of(Outcome::success);
    case QLM_SIGNAL_NOT_FOUND: return of(Outcome::processNotFound);
    case QLM_SIGNAL_PERMISSION_DENIED: return of(Outcome::permissionDenied);
    case QLM_SIGNAL_INVALID: return of(Outcome::invalidTarget);
    // Every outcome without its own case counts as failed, and only then is the errno kept and put
    // into words.
    default: {
        char buffer[256] = {};
        // The GNU strerror_r returns its text, which may or may not be the buffer.
        const char *text = strerror_r(error, buffer, sizeof(buffer));
        return {Outcome::failed, error, QString::fromUtf8(text)};
    }
    }
}

nlohmann::json HelperSignalReply::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["outcomeCode"] = static_cast<int>(outcome);
    if (outcome == Outcome::failed) {
        out["errorCode"] = errorCode;
        out["errorMessage"] = json::text(errorMessage);
    }
    return out;
}

std::optional<HelperSignalReply> HelperSignalReply::decode(const nlohmann::json &in) {
    try {
        json::requireObject(in, "envelope");
        // Read as 64 bits and range-checked before the cast, because Outcome is one byte wide: 256
        // cast directly would become 0, success.
        const auto code = json::requireInteger<int64_t>(in, "outcomeCode");
        const auto errorCode = json::optionalInteger<int32_t>(in, "errorCode");
        const auto errorMessage = json::optionalText(in, "errorMessage");
        if (code >= 0 && code <= 3) {
            return of(static_cast<Outcome>(code));
        }
        // A failure without its details is still accepted, as failed(0, "unknown error").
        if (code == 4) {
            return HelperSignalReply{Outcome::failed, errorCode.value_or(0),
                                     errorMessage.value_or(QStringLiteral("unknown error"))};
        }
        return HelperSignalReply{Outcome::failed, 0, QStringLiteral("invalid helper response")};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString HelperSignalReply::describe() const {
    switch (outcome) {
    case Outcome::success: return QStringLiteral("success");
    case Outcome::permissionDenied: return QStringLiteral("permissionDenied");
    case Outcome::processNotFound: return QStringLiteral("processNotFound");
    case Outcome::invalidTarget: return QStringLiteral("invalidTarget");
    case Outcome::failed: return QStringLiteral("failed(%1: %2)").arg(errorCode).arg(errorMessage);
    }
    return QString();
}

}  // namespace quillmoor::core
