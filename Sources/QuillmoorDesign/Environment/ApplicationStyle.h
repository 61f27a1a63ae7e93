// The application's widget style: the platform's own, with the few controls whose default drawing loses
// its edges against a dark palette given one that reads.
#pragma once

#include <QProxyStyle>

namespace quillmoor::design {

class ApplicationStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the style the application chose; the application owns the result.
    static void install();

    // The edge a check box indicator gets under a dark palette.
    static QColor indicatorEdge(const QPalette &palette);

    explicit ApplicationStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace quillmoor::design
