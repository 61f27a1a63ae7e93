// The sections of the design gallery, in screen order.
#pragma once

#include "Tokens/QlmDensity.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace quillmoor::design {

enum class DesignGallerySection { badges, chips, statusDots, emptyState, loadingState, inspectorField, density };

inline constexpr std::array<DesignGallerySection, 7> kAllGallerySections{
    DesignGallerySection::badges,     DesignGallerySection::chips,        DesignGallerySection::statusDots,
    DesignGallerySection::emptyState, DesignGallerySection::loadingState, DesignGallerySection::inspectorField,
    DesignGallerySection::density};

QString rawValue(DesignGallerySection section);
std::optional<DesignGallerySection> gallerySectionFromRawValue(QStringView raw);
// The density section names the density it shows.
QString sectionTitle(DesignGallerySection section, QlmDensity density);
// "gallery.section." followed by the raw value.
QString sectionIdentifier(DesignGallerySection section);

} // namespace quillmoor::design
