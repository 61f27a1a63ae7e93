#include "Control/ProcessControlCodec.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace quillmoor::core::ProcessControlCodec {

std::optional<QByteArray> encode(const ProcessControlOutcome &outcome) {
    try {
        nlohmann::json object = nlohmann::json::object();
        object["outcomeCode"] = static_cast<int>(outcome.kind());
        if (outcome.kind() == ProcessControlOutcome::Kind::failed) {
            object["errorCode"] = outcome.code();
            object["errorMessage"] = outcome.message().toStdString();
        }
        const std::string text = object.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;  // a message that is not valid UTF-8
    }
}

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

std::optional<ProcessControlOutcome> decode(const QByteArray &bytes) {
    const nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto code = object.find("outcomeCode");
    if (code == object.end() || !code->is_number_integer()) {
        return std::nullopt;
    }
    std::optional<int32_t> errorCode;
    if (const auto it = object.find("errorCode"); it != object.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            return std::nullopt;
        }
        // Signed and unsigned JSON integers alike must fit the 32-bit error number.
        if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                     : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                        it->get<int64_t>() > std::numeric_limits<int32_t>::max())) {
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
    if (code->is_number_unsigned() && code->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
        return decodeOutcome(-1, errorCode, errorMessage);
    }
    return decodeOutcome(code->get<int64_t>(), errorCode, errorMessage);
}

}  // namespace quillmoor::core::ProcessControlCodec
