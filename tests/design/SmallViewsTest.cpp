// Status dot, badge, brand mark and field row.
#include "Bundle/DesignResourceBundle.h"
#include "Chips/ChipView.h"
#include "Environment/AccessibilitySettings.h"
#include "Localization/TextLookup.h"
#include "Tokens/ColorTokens.h"
#include "Views/Badge.h"
#include "Views/BrandMark.h"
#include "Views/InspectorFieldRow.h"
#include "Views/StatusDot.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillmoor::design;

class StatusDotTest : public ::testing::Test {
protected:
    // The setting is shared by the whole process. Resetting it here, which happens even after a
    // failed assertion, keeps high contrast from reaching later tests.
    void TearDown() override { AccessibilitySettings::shared().setIncreaseContrast(false); }
};

TEST_F(StatusDotTest, GeometryPerPresentationAndContrast) {
    using P = StatusDot::Presentation;
    struct Case {
        P presentation;
        bool contrast;
        StatusDot::Geometry expected;
    };
    // Increased contrast enlarges the dot from 6 to 8 and turns on the flag in the third place;
    // the second number stays half of the first. Stopped and zombie share one geometry, and hidden
    // remains empty under either setting.
    const Case cases[] = {
        {P::hidden, false, {0, 0, false}}, {P::hidden, true, {0, 0, false}},  {P::stopped, false, {6, 3, false}},
        {P::stopped, true, {8, 4, true}},  {P::zombie, false, {6, 3, false}}, {P::zombie, true, {8, 4, true}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusDot::geometry(c.presentation, c.contrast), c.expected) << static_cast<int>(c.presentation);
    }
}

TEST_F(StatusDotTest, WidgetFollowsTheSettingAndHiddenTakesNoRoom) {
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    // Without margins and spacing, the width hint of the row is the sum of its dots alone, so the
    // 6 expected below shows that the hidden dot adds nothing.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *hidden = new StatusDot(StatusDot::Presentation::hidden, &row);
    auto *stopped = new StatusDot(StatusDot::Presentation::stopped, &row);
    layout->addWidget(hidden);
    layout->addWidget(stopped);
    // The row has to be shown first: a child of a window that isn't shown is never visible, and
    // the check on the hidden dot would say nothing.
    row.show();
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(stopped->size(), QSize(6, 6));
    EXPECT_EQ(row.sizeHint().width(), 6);

    // The size is read straight after the setter, with no event loop in between, so the dots must
    // react to the change at once.
    AccessibilitySettings::shared().setIncreaseContrast(true);
    EXPECT_EQ(stopped->size(), QSize(8, 8));
    // A dot that was hidden when the contrast changed still takes up the current setting once it
    // is presented: 8 pixels, not 6.
    hidden->setPresentation(StatusDot::Presentation::zombie);
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(hidden->size(), QSize(8, 8));
}

TEST(BadgeTest, ColoursPerVariant) {
    // A fixed palette keeps the expected colours independent of the desktop theme. The lambda
    // below resolves tokens against this same palette, as Badge::colors does.
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 90, 200));
    const auto token = [&](ColorToken t) { return ColorTokens::color(t, palette); };
    const QColor status(200, 50, 40);
    struct Case {
        Badge::Variant variant;
        QColor foreground;
        QColor background;
    };
    // Most backgrounds are the foreground colour at low opacity: 0.12 for status, caution and
    // danger, 0.08 for info. Neutral is the exception, with the divider colour at 0.35 behind
    // secondary text.
    const Case cases[] = {
        {Badge::Variant::status(status), status, ColorTokens::withOpacity(status, 0.12)},
        {Badge::Variant::info(), token(ColorTokens::Accent::primary),
         ColorTokens::withOpacity(token(ColorTokens::Accent::primary), 0.08)},
        {Badge::Variant::caution(), token(ColorTokens::Accent::warning),
         ColorTokens::withOpacity(token(ColorTokens::Accent::warning), 0.12)},
        {Badge::Variant::danger(), token(ColorTokens::Accent::danger),
         ColorTokens::withOpacity(token(ColorTokens::Accent::danger), 0.12)},
        {Badge::Variant::neutral(), token(ColorTokens::Content::secondary),
         ColorTokens::withOpacity(token(ColorTokens::Surface::divider), 0.35)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Badge::colors(c.variant, palette), (Badge::Colors{c.foreground, c.background}));
    }
    Badge badge(QStringLiteral("zombie"), Badge::Variant::neutral());
    EXPECT_EQ(badge.sizeHint().height(), 16);
}

namespace {
// Opening for writing truncates, so a second call replaces the earlier file. The data is on disk
// when this returns, because the QFile closes at the end of its scope; the loader can read it
// right away.
void writeFile(const QString &path, const QByteArray &data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The image is 4 × 2 pixels, a shape that can't be confused with the square SVG, so its size alone
// tells which file was loaded.
QByteArray pngOf(QColor color) {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The green rectangle fills the entire drawing, so a pixel from the centre or from a corner
// identifies it equally well.
const QByteArray kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#00ff00"/></svg>)";
} // namespace

// The steps build on one another in a single folder: no mark, SVG only, both files, then a broken
// PNG beside the intact SVG. The bundle object is created once, and each load sees the files as
// they are at that moment.
TEST(BrandMarkLoaderTest, PngFirstThenSvgThenNothing) {
    QTemporaryDir dir;
    // Colors.json makes the folder a usable bundle, so the empty result that follows is due to the
    // absent mark alone.
    writeFile(dir.filePath("Colors.json"), "{}");
    const DesignResourceBundle bundle(dir.path());
    EXPECT_FALSE(BrandMarkLoader::load(bundle));

    writeFile(dir.filePath("qlm.brand.mark.svg"), kSvg);
    auto mark = BrandMarkLoader::load(bundle);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->pixelColor(mark->width() / 2, mark->height() / 2), QColor(0, 255, 0));

    writeFile(dir.filePath("qlm.brand.mark.png"), pngOf(Qt::red));
    mark = BrandMarkLoader::load(bundle);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->size(), QSize(4, 2));

    // A PNG that exists but can't be decoded doesn't end the search; the loader goes on to the
    // SVG, and the corner pixel turns green.
    writeFile(dir.filePath("qlm.brand.mark.png"), "not a png");
    mark = BrandMarkLoader::load(bundle);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->pixelColor(0, 0), QColor(0, 255, 0));

    EXPECT_TRUE(BrandMarkLoader::image()); // the bundled mark
    BrandMark widget(64);
    EXPECT_EQ(widget.size(), QSize(64, 64));
}

// Artwork is chosen in order: the given mark, else the application icon, else a null image. The
// first check relies on no window icon being set when the test starts.
TEST(BrandMarkTest, FallsBackToTheApplicationIcon) {
    EXPECT_TRUE(BrandMark::artwork(std::nullopt, 32).isNull());
    QPixmap icon(16, 16);
    icon.fill(Qt::blue);
    QGuiApplication::setWindowIcon(QIcon(icon));
    const QImage art = BrandMark::artwork(std::nullopt, 32);
    // The icon is global to the application, so it is cleared before the ASSERT, which could
    // otherwise leave the test with the icon still set.
    QGuiApplication::setWindowIcon(QIcon());
    ASSERT_FALSE(art.isNull());
    EXPECT_EQ(art.pixelColor(art.width() / 2, art.height() / 2), QColor(Qt::blue));
    // The pixels are never initialised, and only the size is compared: a given mark comes back at
    // its own 4 × 4, not scaled to 32.
    const QImage mark(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(BrandMark::artwork(mark, 32).size(), QSize(4, 4));
}

TEST(PaletteChangeTest, PillAndRowFollowTheNewAppearance) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(20, 20, 20));
    dark.setColor(QPalette::WindowText, Qt::white);

    QWidget host;
    // The palette is set on the host alone. Both children have none of their own at this point and
    // inherit it, so the later switch to dark reaches them through the same path.
    host.setPalette(light);
    auto *pill = new ReorderHoldPill(&host);
    auto *row = new InspectorFieldRow(QStringLiteral("PID"), QStringLiteral("1"), true, &host);
    EXPECT_EQ(pill->content().foreground, ColorTokens::color(ColorTokens::Content::secondary, light));
    host.setPalette(dark);
    EXPECT_EQ(pill->content().foreground, ColorTokens::color(ColorTokens::Content::secondary, dark));
    // findChild returns the first label found, here the one with the field's name; its WindowText
    // colour is what the text is drawn in.
    EXPECT_EQ(row->findChild<QLabel *>()->palette().color(QPalette::WindowText),
              ColorTokens::color(ColorTokens::Content::secondary, dark));
}

TEST(InspectorFieldRowTest, FixedGeometryAndLabelLookup) {
    auto table = std::make_shared<TextTable>(TextTable::fromJson(R"({"PID": "Process ID"})"));
    // The application table has to be in place before the rows are built and is removed again
    // right after. The label texts checked below outlast the removal, and later tests don't see
    // this table.
    DesignTexts::setApplication(table);
    InspectorFieldRow keyed(LocalizationKey{QStringLiteral("PID")}, QStringLiteral("4242"), true);
    InspectorFieldRow plain(QStringLiteral("PID"), QString(300, QLatin1Char('9')), false);
    InspectorFieldRow longLabel(QStringLiteral("A label far longer than ninety pixels"), QStringLiteral("x"), false);
    DesignTexts::setApplication(nullptr);

    EXPECT_EQ(keyed.labelText(), QStringLiteral("Process ID"));
    // A plain string is looked up just like an explicit key, so "PID" reads "Process ID" in both
    // rows.
    EXPECT_EQ(plain.labelText(), QStringLiteral("Process ID"));
    for (InspectorFieldRow *row : {&keyed, &plain, &longLabel}) {
        row->resize(320, row->sizeHint().height());
        row->show();
        EXPECT_EQ(row->height(), 22);
        // The label column stays 90 pixels wide for a short name and for one that doesn't fit,
        // which keeps the values of stacked rows aligned.
        EXPECT_EQ(row->findChild<QLabel *>()->width(), 90);
    }
    // A value of 300 digits must not push the preferred width past 320, or a single long value
    // would widen its container.
    EXPECT_LE(plain.sizeHint().width(), 320);
}

TEST(InspectorFieldRowTest, LongValueIsElidedToItsWidthAndKeptWhole) {
    const QString value = QStringLiteral("cap_chown, cap_dac_override, cap_fowner, cap_kill, cap_setgid, cap_setuid, "
                                         "cap_net_bind_service, cap_net_raw, cap_sys_chroot");
    InspectorFieldRow row(QStringLiteral("Capabilities"), value, false);
    row.resize(320, 22);
    row.show();
    // Children are listed in the order they were added: index 0 is the field's name, index 1 the
    // value.
    QLabel *shown = row.findChildren<QLabel *>().at(1);
    EXPECT_TRUE(shown->text().contains(QChar(0x2026))) << shown->text().toStdString();
    // Measured with the label's own font, the shortened text must fit the contents rectangle;
    // otherwise the ellipsis itself could be cut off.
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
    // Only the displayed text is shortened. The row's value, the accessible name and the tool tip
    // keep the full string.
    EXPECT_EQ(row.valueText(), value);
    EXPECT_EQ(shown->accessibleName(), value);
    EXPECT_EQ(shown->toolTip(), value);

    // Copying the shortened text copies the whole value.
    shown->setSelection(0, static_cast<int>(shown->text().size()));
    // Clearing first ensures that the text read back was put there by the copy, not left over from
    // before.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(shown, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);

    // Given room, the whole value shows and needs no tool tip of its own.
    row.resize(2000, 22);
    EXPECT_EQ(shown->text(), value);
    EXPECT_TRUE(shown->toolTip().isEmpty());
}

// A value of megabytes shows its two ends around the ellipsis like any long value; its tool tip is cut too.
TEST(InspectorFieldRowTest, HugeValueShowsBothEndsAndABoundedToolTip) {
    // 4 << 20 is 4194304, so with HEAD and TAIL the value has 4194312 characters. The distinct
    // ends show that the middle is what gets cut.
    const QString value = QStringLiteral("HEAD") + QString(4 << 20, QLatin1Char('x')) + QStringLiteral("TAIL");
    InspectorFieldRow row(QStringLiteral("Command"), value, true);
    row.resize(320, 22);
    row.show();
    QLabel *shown = row.findChildren<QLabel *>().at(1);
    // Failure messages quote 40 characters at most, since the text could be millions long if
    // shortening didn't work.
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("HEAD"))) << shown->text().left(40).toStdString();
    EXPECT_TRUE(shown->text().endsWith(QStringLiteral("TAIL"))) << shown->text().right(40).toStdString();
    EXPECT_TRUE(shown->text().contains(QChar(0x2026)));
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
    // The limit of 4096 includes the closing ellipsis. Unlike the label, the tool tip keeps only
    // the beginning of the value.
    EXPECT_LE(shown->toolTip().size(), 4096);
    EXPECT_TRUE(shown->toolTip().startsWith(QStringLiteral("HEADxxx")));
    EXPECT_EQ(shown->toolTip().back(), QChar(0x2026));
    EXPECT_EQ(row.valueText(), value);
    EXPECT_EQ(shown->accessibleName(), value);

    shown->setSelection(0, static_cast<int>(shown->text().size()));
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(shown, QKeySequence::Copy);
    // Only lengths are compared here: 4194312 characters have to arrive on the clipboard even
    // though a short text was selected.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), value.size());
}
