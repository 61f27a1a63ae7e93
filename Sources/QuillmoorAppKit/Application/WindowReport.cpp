/*
 * Lists the visible top-level windows and the focused widget as text and writes that to a file. An
 * application-wide event filter and the focus signal only start a zero-interval timer; its timeout
 * renders and writes. Several events in one turn of the event loop thus end in one write.
 */
#include "Application/WindowReport.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSaveFile>
#include <QWidget>

namespace quillmoor::appkit {

bool replaceReportFile(const QString &path, const QString &text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The result needs no check here: after a write error commit() returns false and leaves the
    // old file in place.
    file.write(text.toUtf8());
    return file.commit();
}

WindowReport::WindowReport(QString path, QObject *parent) : QObject(parent), path_(std::move(path)) {
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(0);
    connect(&coalesce_, &QTimer::timeout, this, &WindowReport::write);
    // Installed on the application, the filter sees the events of every object on the GUI thread,
    // including windows created later.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, &coalesce_, qOverload<>(&QTimer::start));
    coalesce_.start();
}

QString WindowReport::render() {
    QString out;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        out += QString::fromLatin1(widget->metaObject()->className()) + u'\t' + widget->windowTitle();
        if (widget->isMinimized()) out += QStringLiteral("\tminimized");
        out += u'\n';
    }
    if (const QWidget *focus = QApplication::focusWidget()) {
        out += QStringLiteral("focus\t") + QString::fromLatin1(focus->metaObject()->className()) + u'\t' +
               focus->accessibleName();
        if (const auto *editor = qobject_cast<const QLineEdit *>(focus)) out += u'\t' + editor->text();
        out += u'\n';
    }
    return out;
}

bool WindowReport::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowTitleChange:
    case QEvent::WindowStateChange:
        // Child widgets get show and hide events too, and only windows count here. The type test
        // must come first, as the cast is unchecked.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) coalesce_.start();
        break;
    case QEvent::KeyPress:  // what was typed into the focused field
        // The filter runs before the field receives the key, so rendering at once would miss the
        // new character; the timer fires after delivery.
        coalesce_.start();
        break;
    default:
        break;
    }
    // False lets each event go on to its receiver.
    return false;
}

void WindowReport::write() {
    const QString text = render();
    if (text != written_ && replaceReportFile(path_, text)) written_ = text;
}

}  // namespace quillmoor::appkit
