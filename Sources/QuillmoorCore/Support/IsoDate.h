// ISO 8601 internet date-times in UTC, written and read without the locale.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quillmoor::core {

class IsoDate {
public:
    enum class Precision { seconds, milliseconds };

    // "2023-11-14T22:13:20Z", or with ".123" before the Z; the fraction is dropped, never rounded. An instant
    // outside years 1 ... 9999 is written as the nearest end of that range, so every written text reads back.
    static QString format(const QDateTime &instant, Precision precision);
    // Accepts date, "T", time with optional fraction, and "Z" or a "+hh:mm" offset; nothing looser. An offset
    // that carries the instant out of years 1 ... 9999 (in UTC) is refused: the writer could not repeat it.
    static std::optional<QDateTime> parse(const QString &text);
};

}  // namespace quillmoor::core
