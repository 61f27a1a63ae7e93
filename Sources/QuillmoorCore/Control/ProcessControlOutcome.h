// What became of one signal request, locally or in the helper.
#pragma once

#include <QString>

#include <cstdint>

namespace quillmoor::core {

class ProcessControlOutcome {
public:
    // The raw values are the envelope's outcome codes.
    enum class Kind : uint8_t { success = 0, permissionDenied = 1, processNotFound = 2, invalidTarget = 3, failed = 4 };

    static ProcessControlOutcome success() { return {Kind::success, 0, {}}; }
    static ProcessControlOutcome permissionDenied() { return {Kind::permissionDenied, 0, {}}; }
    static ProcessControlOutcome processNotFound() { return {Kind::processNotFound, 0, {}}; }
    static ProcessControlOutcome invalidTarget() { return {Kind::invalidTarget, 0, {}}; }
    static ProcessControlOutcome failed(int32_t code, QString message) { return {Kind::failed, code, std::move(message)}; }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::success; }
    // Only `failed` carries an error number and its text.
    int32_t code() const { return code_; }
    const QString &message() const { return message_; }

    // The text the interface shows: empty for success, the message as it stands for `failed`.
    QString localizedErrorMessage() const;

    bool operator==(const ProcessControlOutcome &) const = default;

private:
    ProcessControlOutcome(Kind kind, int32_t code, QString message)
        : kind_(kind), code_(code), message_(std::move(message)) {}

    Kind kind_;
    int32_t code_;
    QString message_;
};

}  // namespace quillmoor::core
