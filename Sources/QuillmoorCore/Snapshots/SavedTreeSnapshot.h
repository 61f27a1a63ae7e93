// A named capture of process rows, kept in the preferences and browsable in place of the live tree.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

#include "Model/ProcessSummary.h"

namespace quillmoor::core {

struct SavedTreeSnapshot {
    QUuid id;
    QString name;
    QDateTime capturedAt;
    std::vector<ProcessSummary> processes;  // one per captured process, in no particular order

    qsizetype processCount() const { return static_cast<qsizetype>(processes.size()); }
    bool operator==(const SavedTreeSnapshot &) const = default;
};

// Dates are seconds since 2001-01-01 00:00:00 UTC, the form the preferences record writes.
template <>
struct JsonCodec<SavedTreeSnapshot> {
    static nlohmann::json encode(const SavedTreeSnapshot &value);
    static SavedTreeSnapshot decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::SavedTreeSnapshot> {
    std::size_t operator()(const quillmoor::core::SavedTreeSnapshot &s) const noexcept;
};
