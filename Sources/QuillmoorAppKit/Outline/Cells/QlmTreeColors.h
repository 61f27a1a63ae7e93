// The tree's meaning colours: the design bundle's named colours, with fixed light and dark fallbacks so the
// rows keep their meaning even without the colour table.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

#include "Model/ProcessStatus.h"

namespace quillmoor::appkit {

class QlmTreeColors {
public:
    // The bundle's colour of that name for the palette's appearance, else the fallback, else secondary text.
    static QColor named(const QString &name, const QPalette &palette);
    // Stopped and zombie take their named colours; every other status reads as secondary text.
    static QColor status(core::ProcessStatus status, const QPalette &palette);
    static QColor secondaryLabel(const QPalette &palette);

    // The fixed table used when the bundle lacks a name; none for a name in neither appearance's table.
    static std::optional<QColor> fallback(const QString &name, bool dark);
    // The rule of named() with the bundle's answer given, so it can be decided without the bundle.
    static QColor resolve(const QString &name, bool dark, const std::optional<QColor> &bundleColor,
                          const QPalette &palette);
};

}  // namespace quillmoor::appkit
