// ISO 8601 internet date-times in UTC, written and read without the locale.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quillmoor::core {

class IsoDate {
public:
    enum class Precision { seconds, milliseconds };

    // "2023-11-14T22:13:20Z", or with ".123" before the Z; the fraction is dropped, never rounded.
    static QString format(const QDateTime &instant, Precision precision);
    // Accepts date, "T", time with optional fraction, and "Z" or a "+hh:mm" offset; nothing looser.
    static std::optional<QDateTime> parse(const QString &text);
};

}  // namespace quillmoor::core
