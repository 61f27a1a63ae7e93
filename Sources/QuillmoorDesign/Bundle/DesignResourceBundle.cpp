// Resources are compiled in, so the search looks only at the resource root; the fallback still shows keys.
#include "Bundle/DesignResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Defined outside the namespace because Q_INIT_RESOURCE declares the generated initialiser where
// it is used; inside quillmoor::design the linker would look for a name that does not exist.
static void initDesignResources() {
    // A static library's resources are dropped by the linker unless something references them.
    Q_INIT_RESOURCE(QuillmoorDesign);
}

namespace quillmoor::design {

bool DesignResourceBundle::isUsable() const {
    return resourcePath(QStringLiteral("Colors"), QStringLiteral("json")).has_value();
}

std::optional<QString> DesignResourceBundle::resourcePath(const QString &name, const QString &extension) const {
    // QDir treats an empty path as the working directory, so without this test a bundle that was
    // not found could pick up stray files from there.
    if (root_.isEmpty()) {
        return std::nullopt;
    }
    const QString path = QDir(root_).filePath(name + QLatin1Char('.') + extension);
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QByteArray> DesignResourceBundle::readResource(const QString &name, const QString &extension) const {
    const auto path = resourcePath(name, extension);
    if (!path) {
        return std::nullopt;
    }
    // A missing or unopenable file gives nullopt, while an empty file gives an empty array.
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

DesignResourceBundle DesignResourceBundle::locate(const QStringList &roots, const QStringList &names) {
    for (const QString &root : roots) {
        for (const QString &name : names) {
            DesignResourceBundle candidate(QDir(root).filePath(name));
            if (candidate.isUsable()) {
                return candidate;
            }
        }
    }
    return DesignResourceBundle();
}

QStringList QuillmoorDesignBundle::embeddedNames() {
    return {QStringLiteral("Quillmoor_QuillmoorDesign"), QStringLiteral("QuillmoorDesign_QuillmoorDesign")};
}

const DesignResourceBundle &QuillmoorDesignBundle::resources() {
    // Built on the first call and shared afterwards. Registration must come before locate, whose
    // first probe is for :/Quillmoor_QuillmoorDesign/Colors.json. When no name matches, the empty
    // bundle is kept for the rest of the run.
    static const DesignResourceBundle bundle = [] {
        initDesignResources();
        return DesignResourceBundle::locate({QStringLiteral(":/")}, embeddedNames());
    }();
    return bundle;
}

} // namespace quillmoor::design
