// Renders the views the gallery does not list (chart, pill, welcome page with the brand mark) so they can be
// looked at next to the gallery PNGs.
#include "Chart/MetricHistoryChart.h"
#include "Chips/ChipView.h"
#include "Chips/SubtreeFocusChip.h"
#include "DesignTestSupport.h"
#include "Views/Badge.h"
#include "Views/BrandMark.h"
#include "Symbols/SymbolImages.h"
#include "Tokens/ColorTokens.h"
#include "Views/WelcomePage.h"

#include <QDirIterator>
#include <QLabel>

#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace quillmoor::design;
using namespace quillmoor::design::testing;

namespace {
// Stacks charts, a pill, badges, the welcome page and the symbol drawings in one window per
// appearance and saves each window as a PNG. The looks are left to the eye; the test itself fails
// only when an image cannot be saved or Qt reports a warning. The chart samples come from a sine
// that stays between 0.1 and 0.9 of the scale, so a scale of 80 gives values from 8 to 72.
QList<double> wave(int count, double scale) {
    QList<double> samples;
    for (int i = 0; i < count; ++i) {
        samples.append(scale * (0.5 + 0.4 * std::sin(i / 4.0)));
    }
    return samples;
}
} // namespace

TEST(ComponentRenderTest, ChartsPillBadgesAndWelcomePage) {
    const QDir out = renderFolder();
    // Created before the first widget so that warnings from construction, layout and painting are
    // all caught. It also clears messages left by an earlier test.
    WarningRecorder recorder;
    for (const Appearance &appearance : appearances()) {
        QWidget window;
        window.setPalette(appearance.palette);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        // Without this the layout puts size limits on the top-level window, the offscreen platform
        // warns about them, and the check at the end fails.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        layout->addWidget(
            new MetricHistoryChart(wave(60, 80), MetricHistoryChartStyle::cpuPercent, "Collecting data…", "CPU", 60));
        layout->addWidget(new MetricHistoryChart(wave(20, 3.5e8), MetricHistoryChartStyle::memoryBytes,
                                                 "Collecting data…", "Memory", 60));
        // Short series are drawn too: three samples with two zeros here, and a single one below.
        layout->addWidget(new MetricHistoryChart({0, 0, 512}, MetricHistoryChartStyle::networkBytesPerSecond,
                                                 "Collecting data…", "In", 60));
        layout->addWidget(
            new MetricHistoryChart({42}, MetricHistoryChartStyle::gpuPercent, "Collecting data…", "GPU", 60));
        layout->addWidget(new ReorderHoldPill(), 0, Qt::AlignLeading);
        for (const auto &variant : {Badge::Variant::info(), Badge::Variant::danger(), Badge::Variant::neutral()}) {
            layout->addWidget(new Badge(QStringLiteral("badge"), variant), 0, Qt::AlignLeading);
        }
        layout->addWidget(
            new WelcomePage(QStringLiteral("Quillmoor Explorer"),
                            QStringLiteral("See every process as a live tree, inspect one, and act on it."),
                            [] { return new BrandMark(96); }));
        auto *symbols = new QHBoxLayout();
        QDirIterator drawings(QStringLiteral(":/Quillmoor_QuillmoorDesign/symbols"));
        QStringList names;
        while (drawings.hasNext()) {
            // Symbol names contain dots themselves. completeBaseName drops only the last suffix,
            // where baseName would cut "pause.fill" down to "pause".
            names.append(QFileInfo(drawings.next()).completeBaseName());
        }
        // The iterator promises no order; sorting keeps the symbols in the same place from run to
        // run.
        names.sort();
        for (const QString &name : names) {
            auto *label = new QLabel();
            label->setPixmap(
                SymbolImages::pixmap(name, 18, ColorTokens::color(ColorTokens::Content::primary, appearance.palette)));
            label->setToolTip(name);
            symbols->addWidget(label);
        }
        symbols->addStretch(1);
        // The row was built without a parent. Adding it here hands its labels to the window, which
        // deletes them at the end of each round.
        layout->addLayout(symbols);
        window.resize(520, window.sizeHint().height());
        window.show();
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(image.save(out.filePath(QStringLiteral("components-%1.png").arg(appearance.name))));
    }
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}
