/*
 * Turns widget geometry into plain text and puts finished lines on standard error. The describing
 * functions build a message from rect, insets and number, so figures take one form throughout, and
 * write adds the tag and the newline. Nothing here but enabled looks at the switch: emitLine asks
 * it before building a message, while a direct call to write prints regardless.
 */
#include "Outline/ProcessTreeHeaderDiagnostics.h"

#include <QAbstractScrollArea>
#include <QLocale>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace quillmoor::appkit::ProcessTreeHeaderDiagnostics {
namespace {

QString typeName(const QObject &object) {
    const QString name = QString::fromLatin1(object.metaObject()->className());
    // Without a namespace lastIndexOf gives -1 and mid(-1) keeps the whole name; "a::B" gives 1 +
    // 2 = 3, so "B" is left.
    return name.mid(name.lastIndexOf(QLatin1String("::")) + (name.contains(QLatin1String("::")) ? 2 : 0));
}

}  // namespace

bool enabled() { return qgetenv("QLM_TREE_HEADER_DEBUG") == "1"; }

QString number(double value) {
    // Diagnostics never follow the locale.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A whole number such as 24 gets ".0"; 0.5 and 1e+20 already read as floating point, and
    // infinities and NaN stay bare words.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QLatin1String(".0");
    }
    return text;
}

QString rect(const QRect &r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()));
}

QString insets(const QMargins &m) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(m.top()), number(m.left()), number(m.bottom()), number(m.right()));
}

QString list(const QStringList &items) {
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items) quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString describe(const QWidget *widget) {
    if (!widget) return QStringLiteral("nil");
    const QWidget *parent = widget->parentWidget();
    return typeName(*widget) + QLatin1String(" frame=") + rect(widget->geometry()) + QLatin1String(" hidden=") +
           (widget->isHidden() ? QLatin1String("true") : QLatin1String("false")) + QLatin1String(" alpha=") +
           number(widget->windowOpacity()) + QLatin1String(" superview=") +
           (parent ? typeName(*parent) : QStringLiteral("nil"));
}

QString scrollGeometry(const QAbstractScrollArea &area, QPoint contentOffset, const std::optional<QMargins> &margins) {
    const QWidget &viewport = *area.viewport();
    QString text = QLatin1String("scrollFrame=") + rect(area.geometry()) + QLatin1String(" clipFrame=") +
                   rect(viewport.geometry()) + QLatin1String(" clipBounds=") + rect(QRect(contentOffset, viewport.size()));
    if (margins) text += QLatin1String(" insets=") + insets(*margins);
    return text;
}

void write(const QString &message) {
    const QByteArray line = QByteArrayLiteral("[QlmTreeHeader] ") + message.toUtf8() + '\n';
    // The line goes out in one call and is flushed at once, so it is not left in a buffer if the
    // process then stops.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace quillmoor::appkit::ProcessTreeHeaderDiagnostics
