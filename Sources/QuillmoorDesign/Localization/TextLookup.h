// Key -> text lookup for interface texts; a missing key reads as the key itself.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QString>
#include <memory>

namespace quillmoor::design {

class DesignResourceBundle;

class TextLookup {
public:
    virtual ~TextLookup() = default;
    virtual QString text(const QString &key) const = 0;
};

// One language's table, read from a JSON object of key -> text.
class TextTable final : public TextLookup {
public:
    TextTable() = default;
    static TextTable fromJson(const QByteArray &json);
    // The table for the locale's language, else "en", else empty.
    static TextTable fromBundle(const DesignResourceBundle &bundle, const QLocale &locale);

    QString text(const QString &key) const override;
    qsizetype size() const { return texts_.size(); }

private:
    QHash<QString, QString> texts_;
};

// The two lookups the design module reads: its own bundle, and the application's tables, which the
// application installs at start-up (until then its keys read as themselves).
class DesignTexts {
public:
    static const TextLookup &design();
    static const TextLookup &application();
    static void setApplication(std::shared_ptr<const TextLookup> lookup);
};

} // namespace quillmoor::design
