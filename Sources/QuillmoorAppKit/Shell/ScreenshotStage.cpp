/*
 * Fills a process store from fixed fixture data and picks the look of the screenshots.
 * applyFixtures comes first and gives the store its rows, histories and expansion; settle comes
 * later on the same store, sets the expansion again and selects the featured process.
 * forcedAppearance picks light, dark or neither from the run's switches, and palette turns a
 * choice into colours without touching the store.
 */
#include "Shell/ScreenshotStage.h"

#include "Store/ProcessStore.h"
#include "RunModes/MarketingFixtures.h"

namespace quillmoor::appkit::ScreenshotStage {

namespace {

// applyFixtures and settle both take their rows from here, so the two cannot drift apart.
core::IdentitySet expandedRows() {
    core::IdentitySet rows;
    for (const int32_t pid : core::MarketingFixtures::expandedPIDs()) {
        rows.insert(core::MarketingFixtures::identity(pid));
    }
    return rows;
}

// Six colours and a fixed white fill ten roles: the three text roles share one colour, and links
// take the highlight colour.
QPalette makePalette(QColor window, QColor text, QColor base, QColor alternate, QColor button, QColor highlight) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    return p;
}

}  // namespace

std::optional<Appearance> forcedAppearance(const core::UITestRuntime::ProcessInfo &info) {
    if (!core::UITestRuntime::screenshotMode(info)) {
        return std::nullopt;
    }
    if (core::UITestRuntime::screenshotDarkMode(info)) {
        return Appearance::dark;
    }
    if (core::UITestRuntime::screenshotLightMode(info)) {
        return Appearance::light;
    }
    // Screenshot mode with neither switch forces no look.
    return std::nullopt;
}

QPalette palette(Appearance appearance) {
    if (appearance == Appearance::dark) {
        return makePalette(QColor(0x1e, 0x1e, 0x20), QColor(0xf2, 0xf2, 0xf4), QColor(0x26, 0x26, 0x29),
                           QColor(0x2c, 0x2c, 0x30), QColor(0x3a, 0x3a, 0x3d), QColor(0x3d, 0x8b, 0xff));
    }
    return makePalette(QColor(0xf5, 0xf5, 0xf7), QColor(0x1d, 0x1d, 0x1f), Qt::white, QColor(0xf4, 0xf5, 0xf7),
                       QColor(0xe8, 0xe8, 0xea), QColor(0x0a, 0x64, 0xd6));
}

void applyFixtures(core::ProcessStore &store) {
    // The rows go in first, as the expansion below and the later selection name them by identity.
    // front() needs at least one fixture snapshot.
    store.applySnapshot(core::MarketingFixtures::snapshots().front());
    store.markLiveTreeDisplayReady();
    core::MarketingFixtures::applyMetricHistories(store);
    store.setExpandedIdentities(expandedRows());
}

void settle(core::ProcessStore &store) {
    store.setExpandedIdentities(expandedRows());
    store.select(core::MarketingFixtures::identity(kFeaturedPID));
}

}  // namespace quillmoor::appkit::ScreenshotStage
