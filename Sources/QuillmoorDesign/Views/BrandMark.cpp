/*
 * Loads the mark from the design resources and paints it centred in a square widget.
 * BrandMarkLoader::image() keeps one decoded image for all widgets, and paintEvent() passes it
 * through artwork(), which falls back to the application icon. When neither exists, nothing is
 * painted.
 */
#include "Views/BrandMark.h"

#include "Bundle/DesignResourceBundle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace quillmoor::design {

namespace {
// Vector artwork is rasterised once, large enough for any size the welcome sheet asks for.
constexpr int kSvgRasterSide = 512;

std::optional<QImage> renderSvg(const QByteArray &data) {
    QSvgRenderer renderer(data);
    // Without a usable default size there is no aspect ratio to scale by.
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        return std::nullopt;
    }
    // The longer side becomes 512: artwork of 200 by 100 gives an image of 512 by 256.
    QImage image(renderer.defaultSize().scaled(kSvgRasterSide, kSvgRasterSide, Qt::KeepAspectRatio),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show through wherever the artwork is
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}
} // namespace

std::optional<QImage> BrandMarkLoader::load(const DesignResourceBundle &bundle) {
    const QString name = QStringLiteral("qlm.brand.mark");
    if (const auto png = bundle.readResource(name, QStringLiteral("png"))) {
        QImage image;
        // A PNG that does not decode falls through to the SVG.
        if (image.loadFromData(*png, "PNG") && !image.isNull()) {
            return image;
        }
    }
    if (const auto svg = bundle.readResource(name, QStringLiteral("svg"))) {
        return renderSvg(*svg);
    }
    return std::nullopt;
}

const std::optional<QImage> &BrandMarkLoader::image() {
    static const std::optional<QImage> image = load(QuillmoorDesignBundle::resources());
    return image;
}

BrandMark::BrandMark(double size, QWidget *parent) : QWidget(parent) {
    // Rounded to whole pixels, so 23.6 gives 24, and a negative size gives 0.
    const int side = std::max(0, static_cast<int>(std::lround(size)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage BrandMark::artwork(const std::optional<QImage> &mark, int pixelSize) {
    if (mark) {
        // Returned at its own resolution; pixelSize matters only for the icon, and paintEvent()
        // does the scaling.
        return *mark;
    }
    const QIcon icon = QGuiApplication::windowIcon();
    return icon.isNull() ? QImage() : icon.pixmap(pixelSize).toImage();
}

void BrandMark::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    // Device pixels, so the icon stays sharp on scaled screens: 32 wide at ratio 1.5 asks for 48.
    const QImage art = artwork(BrandMarkLoader::image(), static_cast<int>(std::lround(width() * ratio)));
    if (art.isNull()) {
        return;
    }
    // Fits the art without distortion, then centres it: 512 by 256 in a 64-pixel widget draws at
    // 64 by 32, 16 down from the top.
    QSizeF drawn = QSizeF(art.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, art);
}

} // namespace quillmoor::design
