// A compact coloured label (a status word, say) whose colours follow its variant.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quillmoor::design {

// Text and variant are given at construction and have no setters; a changed label needs a new
// Badge.
class Badge : public QWidget {
    Q_OBJECT
public:
    // The factories below pair each kind with its colour; only status() carries one, the rest
    // leave it invalid.
    struct Variant {
        enum class Kind { status, info, caution, danger, neutral };
        Kind kind = Kind::neutral;
        QColor statusColor; // only for status

        static Variant status(QColor color) { return {Kind::status, color}; }
        static Variant info() { return {Kind::info, {}}; }
        static Variant caution() { return {Kind::caution, {}}; }
        static Variant danger() { return {Kind::danger, {}}; }
        static Variant neutral() { return {Kind::neutral, {}}; }
    };
    struct Colors {
        QColor foreground;
        QColor background;
        bool operator==(const Colors &) const = default;
    };

    Badge(const QString &text, Variant variant, QWidget *parent = nullptr);
    // Uses no widget state, so the colours for a palette can be worked out without creating a
    // Badge.
    static Colors colors(const Variant &variant, const QPalette &palette);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    // Equal to the hint, so that a layout does not squeeze the badge below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Variant variant_;
};

} // namespace quillmoor::design
