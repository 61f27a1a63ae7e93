#include "Inspection/InspectorTexts.h"

#include <QLocale>

#include "Localization/CoreL10n.h"

namespace quillmoor::core {

QString inspectorText(const char *key, const char *fallback) {
    const QString keyText = QString::fromUtf8(key);
    const QString text = CoreL10n::string(keyText, QLocale());
    if (text == keyText && fallback != nullptr) {
        return QString::fromUtf8(fallback);
    }
    return text;
}

}  // namespace quillmoor::core
