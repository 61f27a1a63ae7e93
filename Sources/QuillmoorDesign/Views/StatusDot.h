// The small dot beside a stopped or zombie process; larger and ringed while increase contrast is on.
#pragma once

#include "Tokens/QlmStatusDotLayout.h"

#include <QWidget>

namespace quillmoor::design {

class StatusDot : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { hidden, stopped, zombie };

    explicit StatusDot(Presentation presentation, QWidget *parent = nullptr);
    Presentation presentation() const { return presentation_; }
    void setPresentation(Presentation presentation);

    // Side length in pixels (0 when hidden) and whether the ring is drawn.
    struct Geometry {
        double side = 0;
        double cornerRadius = 0;
        bool ring = false;
        bool operator==(const Geometry &) const = default;
    };
    static Geometry geometry(Presentation presentation, bool increaseContrast);
    // For cells that draw the dot themselves: centred in `rect`, nothing for hidden.
    static void paint(QPainter &painter, const QRectF &rect, Presentation presentation, const QPalette &palette,
                      bool increaseContrast);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    Presentation presentation_;
};

} // namespace quillmoor::design
