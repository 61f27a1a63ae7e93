/*
 * Turns symbol names into images along two paths. pixmap() renders the bundled SVG, tints it in
 * the caller's colour and caches the result, while icon() prefers the desktop theme's icon and
 * uses the SVG file when there is none; it applies no tint. The static caches have no locking, so
 * calls must stay on the GUI thread.
 */
#include "Symbols/SymbolImages.h"

#include "Bundle/DesignResourceBundle.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace quillmoor::design {

namespace {

QString symbolName(const QString &name) {
    return QStringLiteral("symbols/") + name;
}

// Renderers are parsed once per symbol and kept; GUI thread only.
QSvgRenderer *renderer(const QString &name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> loaded;
        if (const auto svg = QuillmoorDesignBundle::resources().readResource(symbolName(name), QStringLiteral("svg"))) {
            auto candidate = std::make_shared<QSvgRenderer>(*svg);
            if (candidate->isValid()) {
                loaded = candidate;
            }
        }
        // A missing or invalid SVG is stored as a null pointer, so it is not read again and
        // contains() keeps answering false for it.
        it = renderers.insert(name, loaded);
    }
    return it->get();
}

} // namespace

bool SymbolImages::contains(const QString &name) {
    return renderer(name) != nullptr;
}

QPixmap SymbolImages::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    // Size 16 at a ratio of 1.5 gives 24 pixels. The lower bound of 1 keeps the image from being
    // empty.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    const QString key =
        name + QLatin1Char('|') + QString::number(pixels) + QLatin1Char('|') + QString::number(color.rgba(), 16);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An unknown symbol leaves the image fully transparent, and that blank result is cached like
    // any other.
    if (QSvgRenderer *svg = renderer(name)) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, pixels, pixels));
        // Keep the drawing's alpha (its lighter layers included) and take the colour from the caller.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn scales the colour by the alpha already drawn: a pixel at half opacity ends up
        // as the new colour at half opacity.
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    // Emptying everything at once avoids tracking which entries are old. The check runs before the
    // insert, so the cache holds at most 513 pixmaps.
    if (cache.size() > 512) {
        cache.clear();
    }
    cache.insert(key, result);
    return result;
}

// A name without a mapping gives an empty string, which sends icon() straight to the bundled SVG.
QString SymbolImages::freedesktopName(const QString &name) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("network"), QStringLiteral("network-wired")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
    };
    return names.value(name);
}

QIcon SymbolImages::icon(const QString &name) {
    const QString themeName = freedesktopName(name);
    // A mapped name is not enough, since the current theme may lack that icon; the bundled file is
    // then used, and a null icon is returned if that is missing too.
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName)) {
        return QIcon::fromTheme(themeName);
    }
    if (const auto path = QuillmoorDesignBundle::resources().resourcePath(symbolName(name), QStringLiteral("svg"))) {
        return QIcon(*path);
    }
    return QIcon();
}

} // namespace quillmoor::design
