/*
 * Maps an error kind to its text key and builds the sentence that goes to the caller.
 */
#include "Automation/IntentError.h"

#include <QLocale>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {

const char *IntentError::localizationKey(Kind kind) {
    switch (kind) {
    case Kind::notFound: return "intent.error.notFound";
    case Kind::terminated: return "intent.error.terminated";
    case Kind::restricted: return "intent.error.restricted";
    case Kind::helperRequired: return "intent.error.helperRequired";
    case Kind::unavailable: return "intent.error.unavailable";
    case Kind::failed: return "intent.error.failed";
    }
    return "intent.error.failed";
}

// With no explanation, a detail of "disk full" gives the localised text followed by ": disk full".
// An explanation replaces both the kind's text and any detail.
QString IntentError::message() const {
    if (!explanation.isEmpty()) return explanation;
    const QString text = core::CoreL10n::string(QString::fromLatin1(localizationKey(kind)), QLocale());
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

}  // namespace quillmoor::appkit
