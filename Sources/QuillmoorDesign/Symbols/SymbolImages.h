// Symbol pictures by name, drawn from the bundled SVGs and tinted like text.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quillmoor::design {

class SymbolImages {
public:
    static bool contains(const QString &name);
    // A square picture of `size` logical pixels in `color`; transparent when the symbol is unknown.
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    // For buttons and menus: the desktop theme's icon where a freedesktop name matches, else the bundled one.
    static QIcon icon(const QString &name);
    static QString freedesktopName(const QString &name);
};

} // namespace quillmoor::design
