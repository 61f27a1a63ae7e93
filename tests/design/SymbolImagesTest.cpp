// Every symbol the interface names has a bundled drawing, tinted in the colour asked for.
#include "Symbols/SymbolImages.h"
#include "Tokens/QlmSymbols.h"
#include "Tokens/TypeTokens.h"

#include <QFontDatabase>
#include <QImage>
#include <gtest/gtest.h>

using namespace quillmoor::design;

// Renders symbols to images and derives fonts from a base font, then checks the results value by
// value. The two symbol tests read pixels back from the pixmap, once for names that must be
// bundled and once for a name that must not be. The font test sets its own base size and walks a
// table of tokens, comparing size, family and style hint. The tests share no state and can run in
// any order.
TEST(SymbolImagesTest, EveryNamedSymbolIsBundledAndTinted) {
    const char *names[] = {QlmSymbols::freeze, QlmSymbols::reorderHold, QlmSymbols::live, QlmSymbols::expand,
                           QlmSymbols::search, QlmSymbols::files, QlmSymbols::network, QlmSymbols::security,
                           QlmSymbols::threads, QlmSymbols::helperRequired, QlmSymbols::restricted, QlmSymbols::pin,
                           QlmSymbols::terminal, QlmSymbols::daemon, QlmSymbols::sidebarPinned,
                           QlmSymbols::sidebarSnapshots, QlmSymbols::sidebarFilters,
                           // Drawn by the chips and the placeholders.
                           "clock.arrow.circlepath", "arrow.down.right.and.arrow.up.left", "xmark.circle.fill",
                           "circle.dotted", "cursorarrow.rays"};
    const QColor tint(200, 30, 60);
    for (const char *name : names) {
        const QString symbol = QString::fromLatin1(name);
        ASSERT_TRUE(SymbolImages::contains(symbol)) << name;
        EXPECT_FALSE(SymbolImages::icon(symbol).isNull()) << name;
        const QImage image = SymbolImages::pixmap(symbol, 32, tint, 2.0).toImage();
        // The image is measured in device pixels: 32 at a ratio of 2.0 gives 64 on each side.
        EXPECT_EQ(image.size(), QSize(64, 64));
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Partly transparent edge pixels are left out, as rounding in premultiplied colour
                // can shift them slightly from the tint.
                if (pixel.alpha() == 255) {
                    ++painted;
                    EXPECT_EQ(pixel.rgb(), tint.rgb()) << name;
                }
            }
        }
        // Guards the loop above: a fully transparent image would have compared no pixel and
        // passed.
        EXPECT_GT(painted, 20) << name;
    }
}

TEST(SymbolImagesTest, UnknownSymbolIsTransparentNotMissing) {
    EXPECT_FALSE(SymbolImages::contains(QStringLiteral("no.such.symbol")));
    const QImage image = SymbolImages::pixmap(QStringLiteral("no.such.symbol"), 12, Qt::black).toImage();
    EXPECT_EQ(image.size(), QSize(12, 12));
    EXPECT_EQ(image.pixelColor(6, 6).alpha(), 0);
}

TEST(TypeTokensTest, SizesFollowTheBaseFont) {
    QFont base;
    base.setPointSizeF(13);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    struct Case {
        TypeToken token;
        double pointSize;
        bool fixedPitch;
    };
    // With the base at 13 points, display lies 2 above it, monoTab 1 below, caption 2 below,
    // captionTiny and monoMicro 3 below.
    const Case cases[] = {
        {TypeTokens::display, 15, false},     {TypeTokens::body, 13, false}, {TypeTokens::caption, 11, false},
        {TypeTokens::captionTiny, 10, false}, {TypeTokens::mono, 13, true},  {TypeTokens::monoTab, 12, true},
        {TypeTokens::monoMicro, 10, true},
    };
    for (const Case &c : cases) {
        const QFont font = TypeTokens::font(c.token, base);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.pointSize) << static_cast<int>(c.token);
        // What the token asks for, not what this machine's font database makes of it: some monospaced
        // families (Noto Sans Mono) are reported as proportional.
        if (c.fixedPitch) {
            EXPECT_EQ(font.family(), fixed.family()) << static_cast<int>(c.token);
            EXPECT_EQ(font.styleHint(), QFont::Monospace) << static_cast<int>(c.token);
        } else {
            EXPECT_EQ(font.family(), base.family()) << static_cast<int>(c.token);
            EXPECT_NE(font.styleHint(), QFont::Monospace) << static_cast<int>(c.token);
        }
    }
    // A body size fixed at 13 would have passed the table; a second base of 26 shows that it
    // follows the base.
    base.setPointSizeF(26);
    EXPECT_DOUBLE_EQ(TypeTokens::font(TypeTokens::body, base).pointSizeF(), 26);
}
