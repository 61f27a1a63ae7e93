/*
 * Reads localised texts from JSON tables in a folder tree. A lookup picks one language folder,
 * loads its table through tableAt and falls back to the key itself. Parsed tables sit in a cache
 * that a bundle shares with its copies and with the localisation bundles made from it, guarded by
 * the cache's own mutex.
 */
#include "Localization/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <nlohmann/json.hpp>

namespace quillmoor::core {

namespace {
constexpr qint64 maxTableBytes = 4 * 1024 * 1024;
}

ResourceBundle::ResourceBundle(QString rootPath) : root_(std::move(rootPath)), cache_(std::make_shared<Cache>()) {}

std::optional<QString> ResourceBundle::pathForResource(const QString &name, const QString &type) const {
    const QString path = root_ + QLatin1Char('/') + name + QLatin1Char('.') + type;
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

std::optional<ResourceBundle> ResourceBundle::localization(const QString &language) const {
    if (language.isEmpty()) return std::nullopt;
    const auto path = pathForResource(language, QStringLiteral("lproj"));
    if (!path || !QFileInfo(*path).isDir()) return std::nullopt;
    ResourceBundle bundle(*path);
    // Sharing the parent's cache lets a table outlive this often temporary bundle; with a cache of
    // its own, each lookup would read and parse the file again.
    bundle.cache_ = cache_;
    return bundle;
}

bool ResourceBundle::hasEnglishLocalization() const { return localization(QStringLiteral("en")).has_value(); }

std::shared_ptr<const ResourceBundle::Table> ResourceBundle::tableAt(const QString &filePath) const {
    // The lock is held through reading and parsing, so threads that want the same table at once
    // load it a single time.
    std::lock_guard guard(cache_->lock);
    if (auto it = cache_->tables.constFind(filePath); it != cache_->tables.constEnd()) return it.value();
    auto table = std::make_shared<Table>();
    QFile file(filePath);
    if (QFileInfo(filePath).isFile() && file.size() <= maxTableBytes && file.open(QIODevice::ReadOnly)) {
        // With exceptions turned off, malformed JSON gives a discarded value that fails
        // is_object() and leaves the table empty.
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (json.is_object()) {
            for (auto it = json.begin(); it != json.end(); ++it) {
                if (it.value().is_string())
                    table->insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
            }
        }
    }
    // Empty tables are cached too: a file that is absent, too large or malformed is not tried
    // again while this cache lives.
    cache_->tables.insert(filePath, table);
    return table;
}

std::optional<QString> ResourceBundle::lookupIn(const QString &folder, const QString &table, const QString &key) const {
    const auto entries = tableAt(folder + QLatin1Char('/') + table + QStringLiteral(".json"));
    if (auto it = entries->constFind(key); it != entries->constEnd()) return it.value();
    return std::nullopt;
}

QString ResourceBundle::localizedString(const QString &key, const QString &table) const {
    if (root_.endsWith(QStringLiteral(".lproj"))) return lookupIn(root_, table, key).value_or(key);
    // The bundle's own choice of language follows the session's preferred languages, English last.
    QStringList languages;
    for (const QString &ui : QLocale::system().uiLanguages()) languages.append(ui.section(QLatin1Char('-'), 0, 0));
    languages.append(QStringLiteral("en"));
    for (const QString &language : languages) {
        // The first language with a folder decides. If its table lacks the key, the key is
        // returned and later languages are not consulted, so one missing text does not mix
        // languages.
        if (auto folder = localization(language)) return lookupIn(folder->rootPath(), table, key).value_or(key);
    }
    return lookupIn(root_, table, key).value_or(key);
}

}  // namespace quillmoor::core
