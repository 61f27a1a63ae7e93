// The gallery's sections, their titles and captions, and renders of every section in light and dark.
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "Gallery/DesignGalleryContent.h"
#include "DesignTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quillmoor::design;
using namespace quillmoor::design::testing;

namespace {

// A window holding the gallery, as an application host would.
struct GalleryHost {
    // The window is a member and the gallery its child, so the window deletes the gallery. The
    // pointer is good for as long as the host lives and must not be deleted by hand.
    QWidget window;
    DesignGalleryContent *gallery = nullptr;

    explicit GalleryHost(std::optional<QlmDensity> density = std::nullopt, const QPalette &palette = lightPalette()) {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        // Without a density nothing is set on the window, so the gallery shows the environment's
        // default, which is comfortable.
        if (density) {
            DesignEnvironment::setDensity(&window, *density);
        }
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // A constrained top-level window makes the offscreen platform warn that it cannot pass size hints on.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        gallery = new DesignGalleryContent(&window);
        layout->addWidget(gallery);
        // The size hint is read after the gallery has been added, so the height fits all its
        // sections. The width is at least 480.
        window.resize(std::max(480, window.sizeHint().width()), window.sizeHint().height());
        // Showing the window activates the layout. The tests that read section geometry or grab
        // parts of the window depend on that.
        window.show();
    }
};

} // namespace

TEST(DesignGallerySectionTest, RawValuesIdentifiersAndTitles) {
    // Sets drop duplicates, so a set as large as the list of sections proves that no two sections
    // share a raw value or a title.
    QSet<QString> raws;
    QSet<QString> titles;
    for (const DesignGallerySection section : kAllGallerySections) {
        const QString raw = rawValue(section);
        raws.insert(raw);
        titles.insert(sectionTitle(section, QlmDensity::compact));
        EXPECT_EQ(gallerySectionFromRawValue(raw), section) << raw.toStdString();
        EXPECT_EQ(sectionIdentifier(section), QStringLiteral("gallery.section.") + raw);
    }
    EXPECT_EQ(raws.size(), qsizetype(kAllGallerySections.size()));
    EXPECT_EQ(titles.size(), qsizetype(kAllGallerySections.size()));
    EXPECT_EQ(sectionIdentifier(DesignGallerySection::statusDots), QStringLiteral("gallery.section.statusDots"));
    EXPECT_EQ(sectionTitle(DesignGallerySection::statusDots, QlmDensity::compact), QStringLiteral("Status dots"));
    EXPECT_FALSE(gallerySectionFromRawValue(u"Badges"));
    // Raw values are case-sensitive: "statusDots" names a section, "StatusDots" does not.
    EXPECT_FALSE(gallerySectionFromRawValue(u"StatusDots"));
}

TEST(DesignGalleryContentTest, DensityComesFromTheEnvironment) {
    struct Case {
        std::optional<QlmDensity> density;
        QString title;
        QString caption;
    };
    const Case cases[] = {
        {std::nullopt, "Density (comfortable)", "Row height 26 pt · indent 16 pt"},
        {QlmDensity::compact, "Density (compact)", "Row height 22 pt · indent 14 pt"},
        {QlmDensity::roomy, "Density (roomy)", "Row height 32 pt · indent 20 pt"},
    };
    for (const Case &c : cases) {
        GalleryHost host(c.density);
        EXPECT_EQ(host.gallery->sectionTitleLabel(DesignGallerySection::density)->text(), c.title);
        EXPECT_EQ(host.gallery->densityCaption(), c.caption);
    }
    GalleryHost host;
    // The density changes after the gallery was built, so a caption fixed at construction would
    // still read 26 pt here.
    DesignEnvironment::setDensity(&host.window, QlmDensity::roomy);
    EXPECT_EQ(host.gallery->densityCaption(), QStringLiteral("Row height 32 pt · indent 20 pt"));
}

TEST(DesignGalleryContentTest, SectionsInOrderWithIdentifiersAndDotCaption) {
    GalleryHost host;
    // Starts below zero so that a first section at the very top, 0, still counts as lower than the
    // one before it.
    int previousTop = -1;
    for (const DesignGallerySection section : kAllGallerySections) {
        // The identifier is the label's object name, and the search by name must find the same
        // label that sectionTitleLabel returns.
        QLabel *title = host.gallery->findChild<QLabel *>(sectionIdentifier(section));
        ASSERT_NE(title, nullptr) << rawValue(section).toStdString();
        EXPECT_EQ(title, host.gallery->sectionTitleLabel(section));
        const QWidget *box = host.gallery->sectionWidget(section);
        ASSERT_NE(box, nullptr);
        const int top = box->geometry().top();
        EXPECT_GT(top, previousTop);
        previousTop = top;
    }
    EXPECT_EQ(host.gallery->diameterCaption(), QStringLiteral("Diameter 6 pt"));
    // This setting is shared by the whole process. The checks up to the reset are EXPECTs, which
    // carry on after a failure, so the setting goes back and later tests do not see 8 pt dots.
    AccessibilitySettings::shared().setIncreaseContrast(true);
    EXPECT_EQ(host.gallery->diameterCaption(), QStringLiteral("Diameter 8 pt"));
    AccessibilitySettings::shared().setIncreaseContrast(false);
}

TEST(DesignGalleryRenderTest, EverySectionRendersInLightAndDarkWithoutWarnings) {
    const QDir out = renderFolder();
    // Lives across both appearances, so the check at the end covers every widget built and drawn
    // in this test.
    WarningRecorder recorder;
    QHash<QString, QImage> rendered;
    for (const Appearance &appearance : appearances()) {
        GalleryHost host(std::nullopt, appearance.palette);
        const QImage whole = host.window.grab().toImage();
        EXPECT_TRUE(whole.save(out.filePath(QStringLiteral("gallery-%1.png").arg(appearance.name))));
        for (const DesignGallerySection section : kAllGallerySections) {
            QWidget *box = host.gallery->sectionWidget(section);
            ASSERT_NE(box, nullptr);
            // The section's geometry is relative to the gallery, so it is moved by the gallery's
            // position to become window coordinates. Grabbing from the window rather than the
            // section puts the window's background behind it.
            const QImage image = host.window.grab(box->geometry().translated(host.gallery->pos())).toImage();
            EXPECT_FALSE(image.isNull());
            EXPECT_GT(image.height(), 10) << rawValue(section).toStdString();
            const QString name = QStringLiteral("%1-%2.png").arg(appearance.name, rawValue(section));
            EXPECT_TRUE(image.save(out.filePath(name)));
            rendered.insert(name, image);
        }
    }
    // Shows that the palette reaches the drawing. A missing key would give a null image, and two
    // null images are equal, so a misspelt name fails here rather than passing unnoticed.
    EXPECT_NE(rendered.value("light-badges.png"), rendered.value("dark-badges.png"));
    EXPECT_TRUE(WarningRecorder::messages().isEmpty()) << WarningRecorder::messages().join('\n').toStdString();
}
