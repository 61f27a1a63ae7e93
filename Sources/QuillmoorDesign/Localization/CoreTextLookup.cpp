/*
 * Answers text requests from the core tables, in the locale fixed when the lookup was created.
 */
#include "Localization/CoreTextLookup.h"

#include "Localization/CoreL10n.h"

namespace quillmoor::design {

QString CoreTextLookup::text(const QString &key) const {
    return core::CoreL10n::string(key, locale_);
}

void CoreTextLookup::install(const QLocale &locale) {
    DesignTexts::setApplication(std::make_shared<CoreTextLookup>(locale));
}

} // namespace quillmoor::design
