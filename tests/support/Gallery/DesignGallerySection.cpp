/*
 * Maps gallery sections to raw names, titles and identifiers, and raw names back to sections, with
 * namesOf as the one table behind both directions.
 */
#include "Gallery/DesignGallerySection.h"

namespace quillmoor::design {

namespace {
struct SectionNames {
    const char *raw;
    const char *title;
};

SectionNames namesOf(DesignGallerySection section) {
    switch (section) {
    case DesignGallerySection::badges:
        return {"badges", "Badges"};
    case DesignGallerySection::chips:
        return {"chips", "Chips"};
    case DesignGallerySection::statusDots:
        return {"statusDots", "Status dots"};
    case DesignGallerySection::emptyState:
        return {"emptyState", "Empty state"};
    case DesignGallerySection::loadingState:
        return {"loadingState", "Loading state"};
    case DesignGallerySection::inspectorField:
        return {"inspectorField", "Inspector field"};
    case DesignGallerySection::density:
        // Left open on purpose: sectionTitle appends the density's raw value and the closing
        // bracket.
        return {"density", "Density ("};
    }
    return {"", ""};
}
} // namespace

QString rawValue(DesignGallerySection section) {
    return QString::fromLatin1(namesOf(section).raw);
}

std::optional<DesignGallerySection> gallerySectionFromRawValue(QStringView raw) {
    // Compares against rawValue itself, so the two directions cannot drift apart. The match is
    // exact and case-sensitive: "statusDots" is found, "StatusDots" gives nullopt. A section left
    // out of kAllGallerySections would never be found.
    for (const DesignGallerySection section : kAllGallerySections) {
        if (raw == rawValue(section)) {
            return section;
        }
    }
    return std::nullopt;
}

QString sectionTitle(DesignGallerySection section, QlmDensity density) {
    const QString title = QString::fromLatin1(namesOf(section).title);
    if (section == DesignGallerySection::density) {
        return title + rawValue(density) + QLatin1Char(')');
    }
    return title;
}

QString sectionIdentifier(DesignGallerySection section) {
    return QStringLiteral("gallery.section.") + rawValue(section);
}

} // namespace quillmoor::design
