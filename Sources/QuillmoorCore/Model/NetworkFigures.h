// One vocabulary for a process's network figures: the row's seven (own and subtree rates, totals, approximate)
// and the store's own five share their conversions and one JSON form, a table of keys read and written in order.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "Model/ProcessNetworkMetrics.h"
#include "Model/ProcessNetworkSnapshot.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

// The own figures of a row, without the subtree rates: what the store keeps per process.
inline ProcessNetworkMetrics ownMetrics(const ProcessNetworkSnapshot &n) {
    return {n.receivedBytesPerSecond, n.sentBytesPerSecond, n.totalReceivedBytes, n.totalSentBytes, n.approximate};
}

// A row's figures from the store's own ones and the subtree rates.
inline ProcessNetworkSnapshot rowFigures(const ProcessNetworkMetrics &own, double treeReceivedBytesPerSecond,
                                         double treeSentBytesPerSecond) {
    return {own.receivedBytesPerSecond, own.sentBytesPerSecond, treeReceivedBytesPerSecond, treeSentBytesPerSecond,
            own.totalReceivedBytes,     own.totalSentBytes,     own.approximate};
}

namespace networkFiguresJson {

template <typename T>
struct Field {
    const char *key;
    std::variant<double T::*, uint64_t T::*, bool T::*> member;
};

// Every key written; rates must be finite.
template <typename T, std::size_t N>
nlohmann::json encode(const T &value, const std::array<Field<T>, N> &fields) {
    nlohmann::json out = nlohmann::json::object();
    for (const Field<T> &field : fields) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), double T::*>) {
                    out[field.key] = json::finite(value.*member, field.key);
                } else {
                    out[field.key] = value.*member;
                }
            },
            field.member);
    }
    return out;
}

// Every key required; `what` names the object in the error.
template <typename T, std::size_t N>
T decode(const nlohmann::json &in, const char *what, const std::array<Field<T>, N> &fields) {
    json::requireObject(in, what);
    T value;
    for (const Field<T> &field : fields) {
        std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member), double T::*>) {
                    value.*member = json::requireDouble(in, field.key);
                } else if constexpr (std::is_same_v<decltype(member), uint64_t T::*>) {
                    value.*member = json::requireInteger<uint64_t>(in, field.key);
                } else {
                    value.*member = json::requireBool(in, field.key);
                }
            },
            field.member);
    }
    return value;
}

}  // namespace networkFiguresJson
}  // namespace quillmoor::core
