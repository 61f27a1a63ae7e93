// The program's widget style: an unchecked check box keeps a visible edge on dark windows, the desktop's
// dark themes among them, and looks as before on light ones.
#include "Environment/ApplicationStyle.h"

#include "DesignTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace quillmoor::design;
namespace Palettes = quillmoor::design::testing;

namespace {

// The largest step in grey level between the window and any pixel of the box's indicator.
int indicatorContrast(const QPalette &palette, bool checked) {
    QCheckBox box(QStringLiteral("Show subprocess count"));
    box.setPalette(palette);
    box.setAutoFillBackground(true);
    box.setChecked(checked);
    box.resize(box.sizeHint());
    const QImage image = box.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const int window = qGray(palette.color(QPalette::Window).rgb());
    const qreal ratio = image.devicePixelRatio();
    int contrast = 0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const int grey = qGray(image.pixel(int(x * ratio), int(y * ratio)));
            contrast = std::max(contrast, std::abs(grey - window));
        }
    }
    return contrast;
}

} // namespace

TEST(ApplicationStyleTest, TheProgramsStyleIsInPlace) {
    EXPECT_NE(qobject_cast<ApplicationStyle *>(QApplication::style()), nullptr);
    ApplicationStyle::install(); // a second time wraps nothing more
    auto *style = qobject_cast<ApplicationStyle *>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(qobject_cast<ApplicationStyle *>(style->baseStyle()), nullptr);
}

TEST(ApplicationStyleTest, AnUncheckedBoxIsVisibleOnDarkWindows) {
    struct Case {
        const char *name;
        QPalette palette;
    };
    const Case cases[] = {
        {"the program's dark", Palettes::darkPalette()},
        // Adwaita's dark colours as the desktop hands them on: window, text, base, button, selection.
        {"desktop dark", Palettes::makePalette(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
                                              QColor(0x3a, 0x3a, 0x3a), QColor(0x15, 0x53, 0x9e), QColor(0x35, 0x84, 0xe4))},
        {"desktop darker", Palettes::makePalette(QColor(0x24, 0x24, 0x24), QColor(0xff, 0xff, 0xff), QColor(0x1e, 0x1e, 0x1e),
                                                QColor(0x30, 0x30, 0x30), QColor(0x35, 0x84, 0xe4), QColor(0x78, 0xae, 0xed))},
        {"light", Palettes::lightPalette()},
    };
    // The light box's own edge is the measure: about 50 grey levels off the window.
    for (const Case &c : cases) {
        for (const bool checked : {false, true}) {
            EXPECT_GE(indicatorContrast(c.palette, checked), 45) << c.name << (checked ? ", checked" : ", unchecked");
        }
    }
}
