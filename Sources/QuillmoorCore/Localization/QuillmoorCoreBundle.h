// Finds the core module's resource bundle once: compiled-in Qt resources, never a search of build folders.
#pragma once

#include <QStringList>

#include "Localization/ResourceBundle.h"

namespace quillmoor::core {

class QuillmoorCoreBundle {
public:
    // The located bundle, found on first use and kept for the life of the process.
    static const ResourceBundle &resources();

    static QStringList embeddedNames();
    // Folders that may hold "<name>.bundle"; in the program only the compiled-in resources.
    static QStringList resourceBundleSearchRoots();
    // First "<root>/<name>.bundle" with an English localisation; else the application's own resources.
    static ResourceBundle locateResourceBundle(const QStringList &names, const QStringList &roots);
};

}  // namespace quillmoor::core
