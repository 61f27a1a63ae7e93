#include "Inspection/InspectorTexts.h"

#include <QCoreApplication>

namespace quillmoor::core {

QString inspectorText(const char *key, const char *fallback) {
    const QString text = QCoreApplication::translate("CoreL10n", key);
    if (text == QLatin1String(key) && fallback != nullptr) {
        return QString::fromUtf8(fallback);
    }
    return text;
}

}  // namespace quillmoor::core
