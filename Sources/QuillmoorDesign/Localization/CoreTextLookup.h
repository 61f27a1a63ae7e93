// The application's texts as the design module reads them: the core module's localisation tables.
#pragma once

#include <QLocale>

#include "Localization/TextLookup.h"

namespace quillmoor::design {

class CoreTextLookup final : public TextLookup {
public:
    explicit CoreTextLookup(const QLocale &locale = QLocale()) : locale_(locale) {}

    QString text(const QString &key) const override;

    // Makes the core tables the design module's application texts; the application calls it at start-up.
    static void install(const QLocale &locale = QLocale());

private:
    QLocale locale_;
};

} // namespace quillmoor::design
