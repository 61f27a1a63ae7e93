/*
 * Expands placeholders in a single pass from left to right, appending to a result that is never
 * scanned again, so a percent sign inside an argument stays plain text. Anything that does not
 * form a known placeholder is copied through. localizedText() looks the key up first and then
 * formats whatever text comes back.
 */
#include "Localization/LocalizedFormat.h"

#include "Localization/TextLookup.h"

namespace quillmoor::design {

namespace {

QString argumentText(const LocalizedArgument &argument, const QLocale &locale) {
    if (const auto *number = std::get_if<qint64>(&argument)) {
        // Changes a copy, because the caller's locale is const: 12345 becomes "12345" where an
        // English locale would group it as "12,345".
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(*number);
    }
    return std::get<QString>(argument);
}

// Length of a conversion ("lld", "d", "@", ...) starting at `at`, or 0 when there is none.
qsizetype conversionLength(const QString &format, qsizetype at) {
    // No entry is the beginning of another, so their order does not affect the match.
    static const QString conversions[] = {QStringLiteral("lld"), QStringLiteral("llu"), QStringLiteral("ld"),
                                          QStringLiteral("lu"),  QStringLiteral("d"),   QStringLiteral("u"),
                                          QStringLiteral("i"),   QStringLiteral("@")};
    for (const QString &conversion : conversions) {
        if (QStringView(format).mid(at).startsWith(conversion)) {
            return conversion.size();
        }
    }
    return 0;
}

} // namespace

QString formatLocalized(const QString &format, const QList<LocalizedArgument> &arguments, const QLocale &locale) {
    QString result;
    result.reserve(format.size() + 16);
    qsizetype nextArgument = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        // A percent sign at the very end has nothing to convert and is kept.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result.append(c);
            ++i;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            i += 2;
            continue;
        }
        qsizetype cursor = i + 1;
        qsizetype index = -1;
        qsizetype digitsEnd = cursor;
        while (digitsEnd < format.size() && format.at(digitsEnd).isDigit()) {
            ++digitsEnd;
        }
        // Digits are a position only when a dollar sign follows: "%2$lld" selects index 1. In
        // "%5d" the cursor stays on the 5, no conversion matches, and the text is kept as written.
        if (digitsEnd > cursor && digitsEnd < format.size() && format.at(digitsEnd) == QLatin1Char('$')) {
            index = format.mid(cursor, digitsEnd - cursor).toLongLong() - 1;
            cursor = digitsEnd + 1;
        }
        const qsizetype length = conversionLength(format, cursor);
        if (length == 0) {
            result.append(c);
            ++i;
            continue;
        }
        if (index < 0) {
            // Only placeholders without a position advance this counter, so "%2$@ %@" takes the
            // second argument and then the first.
            index = nextArgument++;
        }
        if (index >= 0 && index < arguments.size()) {
            result.append(argumentText(arguments.at(index), locale));
        } else {
            // Copies the whole placeholder, position included, so a missing argument shows up in
            // the text.
            result.append(QStringView(format).mid(i, cursor + length - i));
        }
        i = cursor + length;
    }
    return result;
}

QString localizedText(const TextLookup &lookup, const QString &key, const QList<LocalizedArgument> &arguments,
                      const QLocale &locale) {
    return formatLocalized(lookup.text(key), arguments, locale);
}

} // namespace quillmoor::design
