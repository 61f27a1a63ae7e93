// Shared by the render tests: fixed light and dark palettes, a warning recorder and the PNG folder.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <QPalette>
#include <QStringList>

#include "TestPaths.h"

namespace quillmoor::design::testing {

inline QPalette makePalette(QColor window, QColor text, QColor base, QColor button, QColor highlight, QColor link) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    return p;
}

inline QPalette lightPalette() {
    return makePalette(QColor(0xf5, 0xf5, 0xf7), QColor(0x1d, 0x1d, 0x1f), Qt::white, QColor(0xe8, 0xe8, 0xea),
                       QColor(0x0a, 0x64, 0xd6), QColor(0x0a, 0x64, 0xd6));
}

inline QPalette darkPalette() {
    return makePalette(QColor(0x1e, 0x1e, 0x20), QColor(0xf2, 0xf2, 0xf4), QColor(0x2a, 0x2a, 0x2d),
                       QColor(0x3a, 0x3a, 0x3d), QColor(0x3d, 0x8b, 0xff), QColor(0x5c, 0xa0, 0xff));
}

struct Appearance {
    const char *name;
    QPalette palette;
};

inline QList<Appearance> appearances() {
    return {{"light", lightPalette()}, {"dark", darkPalette()}};
}

// Where rendered PNGs go, to be looked at after a run: build/default/<gallery>/.
inline QDir renderFolder(const char *gallery = "design-gallery") {
    QDir dir(QString::fromStdString(quillmoor::testing::testBinaryDir() + "/") + QString::fromLatin1(gallery));
    dir.mkpath(QStringLiteral("."));
    return dir;
}

// Renders a widget as it stands into <folder>/<name>.png; layouts of a page that was just switched settle
// through posted events first, as on screen. False when nothing could be drawn or written.
inline bool saveRender(QWidget &widget, const QDir &folder, const QString &name) {
    QCoreApplication::sendPostedEvents();
    const QImage image = widget.grab().toImage();
    return !image.isNull() && image.save(folder.filePath(name + QStringLiteral(".png")));
}

// Collects every warning Qt reports while it is alive.
class WarningRecorder {
public:
    WarningRecorder() {
        messages().clear();
        previous_ = qInstallMessageHandler(&WarningRecorder::record);
    }
    ~WarningRecorder() { qInstallMessageHandler(previous_); }
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;
    static QStringList &messages() {
        static QStringList list;
        return list;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            messages().append(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace quillmoor::design::testing
