// A folder of localised string tables: one "<language>.lproj" folder per language, each holding tables as
// JSON objects of key -> text ("Localizable.json"). The core module's own bundle is compiled in as Qt resources.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmoor::core {

class ResourceBundle {
public:
    explicit ResourceBundle(QString rootPath);

    const QString &rootPath() const { return root_; }
    // Path of "<name>.<type>" directly inside the bundle, when it exists.
    std::optional<QString> pathForResource(const QString &name, const QString &type) const;
    // The bundle of one localisation folder, when the folder exists.
    std::optional<ResourceBundle> localization(const QString &language) const;
    // A bundle qualifies as the core bundle when it carries an English localisation.
    bool hasEnglishLocalization() const;

    // The text of `key` in `table` of this bundle, or `key` itself. For a bundle that is not a localisation
    // folder, the table of the first preferred language it has is used (then English, then its own table).
    QString localizedString(const QString &key, const QString &table) const;

private:
    using Table = QHash<QString, QString>;
    std::shared_ptr<const Table> tableAt(const QString &filePath) const;
    std::optional<QString> lookupIn(const QString &folder, const QString &table, const QString &key) const;

    QString root_;
    struct Cache {
        std::mutex lock;
        QHash<QString, std::shared_ptr<const Table>> tables;
    };
    std::shared_ptr<Cache> cache_;
};

}  // namespace quillmoor::core
