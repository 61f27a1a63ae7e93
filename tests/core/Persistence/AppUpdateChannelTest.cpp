/*
 * Checks how an installed version string picks a default update channel, how stored channel names
 * are read, and when onboarding and the updater may start. The table tests push each row through
 * the same expectations and print the row's input on failure, so a new case only needs a new row.
 * All inputs are passed as arguments, with no settings file involved.
 */
#include <gtest/gtest.h>

#include "Persistence/AppUpdateChannel.h"
#include "Persistence/OnboardingGate.h"

using namespace quillmoor::core;

namespace {

TEST(AppUpdateChannelTest, PrereleaseVersions) {
    // A prerelease is matched over the whole string: "1.5.1-beta" lacks its number, and a leading
    // v, a trailing space or newline, or a non-ASCII digit makes the answer false, which gives
    // stable.
    const struct {
        const char *version;
        bool prerelease;
    } cases[] = {
        {"1.5.1-beta.6", true}, {"2.0.0-rc.1", true},  {"10.20.30-beta.0", true}, {"1.5.1", false},
        {"1.5.1-beta", false},  {"1.5", false},        {"0.0.0", false},          {"v1.5.1-beta.1", false},
        {"1.5.1-beta.1 ", false}, {"1.5.1-alpha.1", false}, {"1.5.1-beta.1\n", false}, {"", false},
        {"1.5.\u0661-beta.1", false},
    };
    for (const auto &c : cases) {
        // The U+0661 row is more than one byte long, so it has to be decoded as UTF-8 to arrive as
        // a single digit character.
        const QString version = QString::fromUtf8(c.version);
        EXPECT_EQ(AppUpdateChannels::isPrereleaseMarketingVersion(version), c.prerelease) << c.version;
        EXPECT_EQ(AppUpdateChannels::defaultForInstalledVersion(version),
                  c.prerelease ? AppUpdateChannel::beta : AppUpdateChannel::stable);
    }
}

TEST(AppUpdateChannelTest, RawValuesAndAllowedChannels) {
    EXPECT_EQ(AppUpdateChannels::updaterAllowedChannels(AppUpdateChannel::beta), QSet<QString>{QStringLiteral("beta")});
    EXPECT_TRUE(AppUpdateChannels::updaterAllowedChannels(AppUpdateChannel::stable).isEmpty());
    EXPECT_EQ(AppUpdateChannels::fromRawValue(QStringLiteral("beta")), AppUpdateChannel::beta);
    EXPECT_EQ(AppUpdateChannels::fromRawValue(QStringLiteral("stable")), AppUpdateChannel::stable);
    // An unknown name is reported as nullopt here, while decoded() turns the same situation into
    // stable. Matching is case-sensitive, so "BETA" ends up as stable too.
    EXPECT_EQ(AppUpdateChannels::fromRawValue(QStringLiteral("nightly")), std::nullopt);
    EXPECT_EQ(AppUpdateChannels::decoded(std::nullopt), AppUpdateChannel::stable);
    EXPECT_EQ(AppUpdateChannels::decoded(QStringLiteral("BETA")), AppUpdateChannel::stable);
    EXPECT_EQ(AppUpdateChannels::decoded(QStringLiteral("beta")), AppUpdateChannel::beta);
}

TEST(OnboardingGateTest, PresentsOnlyUnseenVersionsOutsideUITests) {
    const struct {
        int64_t seen;
        bool uiTest;
        bool present;
    } cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {-5, false, true}, {0, true, false}};
    // The seen numbers are literals while the current version comes from OnboardingFlow, so
    // raising that constant means checking these rows again.
    for (const auto &c : cases)
        EXPECT_EQ(OnboardingGate::shouldPresent(c.seen, OnboardingFlow::currentVersion, c.uiTest), c.present) << c.seen;
    EXPECT_TRUE(AppUpdatePolicy::shouldStartUpdater(false));
    EXPECT_FALSE(AppUpdatePolicy::shouldStartUpdater(true));
}

}  // namespace
