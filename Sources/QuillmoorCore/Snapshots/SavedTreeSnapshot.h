// A named capture of process rows, kept in the preferences and browsable in place of the live tree.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

#include "Model/ProcessSummary.h"

class QLocale;
class QTimeZone;

namespace quillmoor::core {

class ProcessStore;
class WallClock;

struct SavedTreeSnapshot {
    QUuid id;
    QString name;
    QDateTime capturedAt;
    std::vector<ProcessSummary> processes;  // one per captured process, in no particular order

    qsizetype processCount() const { return static_cast<qsizetype>(processes.size()); }

    // The store's live rows (also while it browses a snapshot), a fresh id and the current time.
    static SavedTreeSnapshot capture(const ProcessStore &store, const QString &name);
    static SavedTreeSnapshot capture(const ProcessStore &store, const QString &name, const WallClock &clock);
    // Short date and medium time in the current locale and time zone.
    static QString defaultName(const QDateTime &date);
    static QString defaultName(const QDateTime &date, const QLocale &locale, const QTimeZone &zone);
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
