// Fills the printf-style placeholders of a localised text ("%lld", "%@", positional "%2$lld", "%%").
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <variant>

namespace quillmoor::design {

class TextLookup;

using LocalizedArgument = std::variant<qint64, QString>;

// Integers follow the locale's digits without grouping; a placeholder without an argument stays as written.
QString formatLocalized(const QString &format, const QList<LocalizedArgument> &arguments,
                        const QLocale &locale = QLocale());

QString localizedText(const TextLookup &lookup, const QString &key, const QList<LocalizedArgument> &arguments = {},
                      const QLocale &locale = QLocale());

} // namespace quillmoor::design
