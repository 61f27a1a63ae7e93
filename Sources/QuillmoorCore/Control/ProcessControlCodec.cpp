/*
 * Translates control outcomes to and from a small JSON envelope, and native signal results into
 * outcomes. Reading goes in stages: decode parses the bytes, decodeObject checks types and ranges,
 * and decodeOutcome maps the code. A value of the wrong shape gives nothing, while a well-shaped
 * envelope with an unknown code gives a failed outcome.
 */
#include "Control/ProcessControlCodec.h"

#include <limits>

#include "Support/SystemErrorText.h"
#include "qlm/qlm_control.h"

namespace quillmoor::core::ProcessControlCodec {

nlohmann::json encodeObject(const ProcessControlOutcome &outcome) {
    nlohmann::json object = nlohmann::json::object();
    // The code is the raw value of Kind, and decodeOutcome matches the same numbers as literals,
    // so the two must change together.
    object["outcomeCode"] = static_cast<int>(outcome.kind());
    if (outcome.kind() == ProcessControlOutcome::Kind::failed) {
        object["errorCode"] = outcome.code();
        object["errorMessage"] = outcome.message().toStdString();
    }
    return object;
}

std::optional<QByteArray> encode(const ProcessControlOutcome &outcome) {
    try {
        const std::string text = encodeObject(outcome).dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;  // a message that is not valid UTF-8
    }
}

// The error number and text count only for code 4 and are dropped for any other. A failure that
// came without them reads as number 0 with "unknown error".
ProcessControlOutcome decodeOutcome(int64_t outcomeCode, std::optional<int32_t> errorCode,
                                    std::optional<QString> errorMessage) {
    switch (outcomeCode) {
    case 0: return ProcessControlOutcome::success();
    case 1: return ProcessControlOutcome::permissionDenied();
    case 2: return ProcessControlOutcome::processNotFound();
    case 3: return ProcessControlOutcome::invalidTarget();
    case 4:
        return ProcessControlOutcome::failed(errorCode.value_or(0),
                                             errorMessage.value_or(QStringLiteral("unknown error")));
    default: return ProcessControlOutcome::failed(0, QStringLiteral("invalid helper response"));
    }
}

std::optional<ProcessControlOutcome> decodeObject(const nlohmann::json &object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto code = object.find("outcomeCode");
    // Signed and unsigned integers both pass this test, but a floating-point 1.0 does not.
    if (code == object.end() || !code->is_number_integer()) {
        return std::nullopt;
    }
    std::optional<int32_t> errorCode;
    // A missing key and an explicit null both leave the number unset. A value of another type
    // rejects the whole envelope, even when the outcome code would not have used it.
    if (const auto it = object.find("errorCode"); it != object.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            return std::nullopt;
        }
        // Signed and unsigned JSON integers alike must fit the 32-bit error number.
        if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                     : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                        it->get<int64_t>() > std::numeric_limits<int32_t>::max())) {
            // 2147483648, one above the largest int32, ends here instead of wrapping to a negative
            // number.
            return std::nullopt;
        }
        errorCode = static_cast<int32_t>(it->get<int64_t>());
    }
    std::optional<QString> errorMessage;
    if (const auto it = object.find("errorMessage"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) {
            return std::nullopt;
        }
        errorMessage = QString::fromStdString(it->get<std::string>());
    }
    // A code above the int64 range would change its value in the conversion below. It is replaced
    // by -1, which matches no case in decodeOutcome and so reads as an invalid helper response.
    if (code->is_number_unsigned() && code->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
        return decodeOutcome(-1, errorCode, errorMessage);
    }
    return decodeOutcome(code->get<int64_t>(), errorCode, errorMessage);
}

std::optional<ProcessControlOutcome> decode(const QByteArray &bytes) {
    // The last argument turns parse exceptions off: malformed text gives a discarded value, which
    // is no object, so decodeObject returns nothing.
    return decodeObject(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false));
}

// The error number is used only for results not named in the switch; the named ones drop it, and a
// withdrawn signal is a failure with number 0 and its own text.
ProcessControlOutcome fromNative(uint32_t qlmOutcome, int32_t error) {
    switch (qlmOutcome) {
    case QLM_SIGNAL_SENT: return ProcessControlOutcome::success();
    case QLM_SIGNAL_NOT_FOUND: return ProcessControlOutcome::processNotFound();
    case QLM_SIGNAL_PERMISSION_DENIED: return ProcessControlOutcome::permissionDenied();
    case QLM_SIGNAL_INVALID: return ProcessControlOutcome::invalidTarget();
    case QLM_SIGNAL_WITHDRAWN: return ProcessControlOutcome::failed(0, withdrawnMessage());
    default: break;
    }
    return ProcessControlOutcome::failed(error, systemErrorText(error));
}

QString withdrawnMessage() { return QStringLiteral("withdrawn: not sent"); }

QString describe(const ProcessControlOutcome &outcome) {
    switch (outcome.kind()) {
    case ProcessControlOutcome::Kind::success: return QStringLiteral("success");
    case ProcessControlOutcome::Kind::permissionDenied: return QStringLiteral("permissionDenied");
    case ProcessControlOutcome::Kind::processNotFound: return QStringLiteral("processNotFound");
    case ProcessControlOutcome::Kind::invalidTarget: return QStringLiteral("invalidTarget");
    case ProcessControlOutcome::Kind::failed:
        // The message is inserted last, so a "%1" inside it is not taken for a placeholder. Code 5
        // with the message "abc" gives "failed(5: abc)".
        return QStringLiteral("failed(%1: %2)").arg(outcome.code()).arg(outcome.message());
    }
    return {};
}

}  // namespace quillmoor::core::ProcessControlCodec
