// Why a detail of a process is or is not there: every detail query answers with one of these.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillmoor::core {

class CapabilityState {
public:
    // The raw values are the state codes of the C interface and of the helper's replies.
    enum class Kind : uint32_t {
        available = 0,
        restricted = 1,
        helperRequired = 2,
        notFound = 3,
        terminated = 4,
        error = 5,
    };

    static CapabilityState available() { return CapabilityState(Kind::available, {}, 0); }
    static CapabilityState notFound() { return CapabilityState(Kind::notFound, {}, 0); }
    static CapabilityState terminated() { return CapabilityState(Kind::terminated, {}, 0); }
    static CapabilityState restricted(QString reason) { return CapabilityState(Kind::restricted, std::move(reason), 0); }
    static CapabilityState helperRequired(QString reason) {
        return CapabilityState(Kind::helperRequired, std::move(reason), 0);
    }
    static CapabilityState error(uint32_t code, QString message) {
        return CapabilityState(Kind::error, std::move(message), code);
    }

    Kind kind() const { return kind_; }
    bool isAvailable() const { return kind_ == Kind::available; }
    // The reason of restricted and helperRequired, the message of error; empty otherwise.
    const QString &text() const { return text_; }
    uint32_t code() const { return code_; }

    bool operator==(const CapabilityState &) const = default;

private:
    CapabilityState(Kind kind, QString text, uint32_t code) : kind_(kind), text_(std::move(text)), code_(code) {}

    Kind kind_;
    QString text_;
    uint32_t code_;
};

// A detail with the state it was read in. Readers must not assume that data comes only with available.
template <class T>
struct CapabilityResult {
    CapabilityState state = CapabilityState::notFound();
    std::optional<T> data;
    // Set when `data` is a list cut short by whoever produced it: how many rows there were in all.
    std::optional<std::size_t> totalRows;
};

}  // namespace quillmoor::core
