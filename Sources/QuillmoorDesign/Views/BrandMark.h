// The product's mark at a square size, read once from the design resources.
#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

namespace quillmoor::design {

class DesignResourceBundle;

class BrandMarkLoader {
public:
    // Loaded on first use and kept for the life of the process, found or not.
    static const std::optional<QImage> &image();
    // "qlm.brand.mark" as PNG first, then as SVG; the first file that decodes wins.
    static std::optional<QImage> load(const DesignResourceBundle &bundle);
};

class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(double size, QWidget *parent = nullptr);
    // The mark, else the application's icon, else nothing.
    static QImage artwork(const std::optional<QImage> &mark, int pixelSize);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillmoor::design
