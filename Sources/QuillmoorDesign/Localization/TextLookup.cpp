/*
 * Loads key-to-text tables from JSON and holds the two lookups in use: the design module's own,
 * read from its bundle, and a replaceable one for the application. Both start on first use, and a
 * key without an entry comes back as itself.
 */
#include "Localization/TextLookup.h"

#include "Bundle/DesignResourceBundle.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillmoor::design {

TextTable TextTable::fromJson(const QByteArray &json) {
    TextTable table;
    // Malformed JSON, or JSON that is not an object, gives an empty object and so an empty table.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            table.texts_.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

TextTable TextTable::fromBundle(const DesignResourceBundle &bundle, const QLocale &locale) {
    const QString folder = QStringLiteral("Localizable/");
    // A German locale tries "Localizable/de" and then "Localizable/en"; the first resource that
    // can be read wins.
    for (const QString &language : {QLocale::languageToCode(locale.language()), QStringLiteral("en")}) {
        if (const auto json = bundle.readResource(folder + language, QStringLiteral("json"))) {
            return fromJson(*json);
        }
    }
    return TextTable();
}

QString TextTable::text(const QString &key) const {
    return texts_.value(key, key);
}

namespace {
std::shared_ptr<const TextLookup> &applicationLookup() {
    static std::shared_ptr<const TextLookup> lookup = std::make_shared<TextTable>();
    return lookup;
}
} // namespace

const TextLookup &DesignTexts::design() {
    // The default locale is read once, at the first call; changing it later does not reload this
    // table.
    static const TextTable table = TextTable::fromBundle(QuillmoorDesignBundle::resources(), QLocale());
    return table;
}

// The reference belongs to the installed lookup, so do not keep it across a setApplication() call.
const TextLookup &DesignTexts::application() {
    return *applicationLookup();
}

void DesignTexts::setApplication(std::shared_ptr<const TextLookup> lookup) {
    // A null lookup becomes an empty table, because application() dereferences the pointer
    // unchecked.
    applicationLookup() = lookup ? std::move(lookup) : std::make_shared<TextTable>();
}

} // namespace quillmoor::design
