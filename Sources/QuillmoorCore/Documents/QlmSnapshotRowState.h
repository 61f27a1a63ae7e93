// One row's presentation as a snapshot document stores it: the identity and the state's name.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

#include "Model/ProcessIdentity.h"
#include "Model/RowPresentationState.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct QlmSnapshotRowState {
    ProcessIdentity identity;
    QString presentation;  // kept as read; only the four state names mean something

    static QlmSnapshotRowState make(ProcessIdentity identity, RowPresentationState state) {
        return {identity, encode(state)};
    }
    static QString encode(RowPresentationState state);
    // Exact, case-sensitive match of the four names.
    static std::optional<RowPresentationState> decode(const QString &presentation);
    std::optional<RowPresentationState> rowPresentation() const { return decode(presentation); }

    bool operator==(const QlmSnapshotRowState &) const = default;
};

template <>
struct JsonCodec<QlmSnapshotRowState> {
    static nlohmann::json encode(const QlmSnapshotRowState &value);
    static QlmSnapshotRowState decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::QlmSnapshotRowState> {
    std::size_t operator()(const quillmoor::core::QlmSnapshotRowState &state) const noexcept {
        std::size_t seed = std::hash<quillmoor::core::ProcessIdentity>{}(state.identity);
        quillmoor::core::hashCombine(seed, qHash(state.presentation));
        return seed;
    }
};
