// Renders the brand mark's SVG into the square PNG sizes of the hicolor icon theme at build time.
// Usage: quillmoor-render-icon <input.svg> <output-folder> <size>...  (writes <folder>/<size>.png)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv) {
    // Must come before QGuiApplication is constructed, which is when Qt chooses its platform
    // plugin. The offscreen one needs no display, so a build machine without one will do.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four arguments are the program's name, the SVG, the folder and at least one size.
    if (args.size() < 4) {
        std::fputs("usage: quillmoor-render-icon <input.svg> <output-folder> <size>...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fputs("quillmoor-render-icon: the SVG could not be read\n", stderr);
        return 1;
    }
    // Sizes are checked one by one as they are drawn, so a bad third size leaves the first two
    // PNGs written.
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fputs("quillmoor-render-icon: sizes are whole numbers from 1 to 1024\n", stderr);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the SVG draws
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // Size 48 goes to <output-folder>/48.png. The folder must exist already, since saving an
        // image does not create it.
        if (!image.save(args.at(2) + QStringLiteral("/%1.png").arg(size))) {
            std::fputs("quillmoor-render-icon: a PNG could not be written\n", stderr);
            return 1;
        }
    }
    return 0;
}
