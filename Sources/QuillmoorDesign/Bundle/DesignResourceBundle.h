// The design module's resource folder (named colours, brand mark, texts, symbols) and how it is found.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillmoor::design {

// A folder of design resources; an empty root stands for "no bundle found", whose lookups all miss.
class DesignResourceBundle {
public:
    DesignResourceBundle() = default;
    explicit DesignResourceBundle(QString root) : root_(std::move(root)) {}

    const QString &root() const { return root_; }
    // Usable means the folder holds the colour table; a folder without it is passed over.
    bool isUsable() const;
    std::optional<QString> resourcePath(const QString &name, const QString &extension) const;
    std::optional<QByteArray> readResource(const QString &name, const QString &extension) const;

    // First usable folder named after one of `names` directly inside one of `roots`, in that order.
    static DesignResourceBundle locate(const QStringList &roots, const QStringList &names);

private:
    QString root_;
};

// The bundle compiled into the binary, located once per process.
class QuillmoorDesignBundle {
public:
    static const DesignResourceBundle &resources();
    static QStringList embeddedNames();
};

} // namespace quillmoor::design
