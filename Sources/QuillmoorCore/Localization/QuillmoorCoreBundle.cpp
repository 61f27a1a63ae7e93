/*
 * Builds the process-wide resource bundle on first use by registering the compiled-in resources
 * and then trying each candidate folder.
 */
#include "Localization/QuillmoorCoreBundle.h"

#include <QFileInfo>

// A static library's resources register only when something references them.
static void registerCoreResources() { Q_INIT_RESOURCE(QuillmoorCore); }

namespace quillmoor::core {

QStringList QuillmoorCoreBundle::embeddedNames() {
    return {QStringLiteral("Quillmoor_QuillmoorCore"), QStringLiteral("QuillmoorCore_QuillmoorCore")};
}

QStringList QuillmoorCoreBundle::resourceBundleSearchRoots() { return {QStringLiteral(":")}; }

ResourceBundle QuillmoorCoreBundle::locateResourceBundle(const QStringList &names, const QStringList &roots) {
    // Roots are the outer loop, so any name under an earlier root wins over every name under a
    // later one. A folder without English is passed over, not returned as a partial match.
    for (const QString &root : roots) {
        for (const QString &name : names) {
            const QString path = root + QLatin1Char('/') + name + QStringLiteral(".bundle");
            if (!QFileInfo(path).isDir()) continue;
            ResourceBundle candidate(path);
            if (candidate.hasEnglishLocalization()) return candidate;
        }
    }
    return ResourceBundle(QStringLiteral(":"));
}

const ResourceBundle &QuillmoorCoreBundle::resources() {
    static const ResourceBundle bundle = [] {
        // Registration has to come before the search, which looks under ":" and would find nothing
        // there otherwise. The static initialiser runs this once even when several threads ask
        // first.
        registerCoreResources();
        return locateResourceBundle(embeddedNames(), resourceBundleSearchRoots());
    }();
    return bundle;
}

}  // namespace quillmoor::core
