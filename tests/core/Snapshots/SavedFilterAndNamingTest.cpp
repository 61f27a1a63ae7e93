/*
 * Checks the saved forms of user data: how a filter is written to JSON and read back, how a tree
 * snapshot is named by default, and what capturing an empty store gives. Time, zone and locale are
 * passed in explicitly, so the results do not depend on the machine running the tests.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include "../support/FixedWallClock.h"
#include "Documents/SnapshotExportService.h"
#include "Snapshots/SavedFilter.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;

namespace {

TEST(SavedFilterTest, JsonFormAndIdentity) {
    const SavedFilter filter{QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")), QStringLiteral("Shells"),
                             QStringLiteral("bash")};
    // The id is built from lower-case text in braces but written in upper case without them, the
    // form the reader expects.
    const auto json = *encodeJson(filter).value;
    EXPECT_EQ(json["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(decodeJson<SavedFilter>(json).value, filter);

    // Each case spoils one field and keeps the others valid, so a refusal can only come from that
    // field.
    const struct {
        const char *what;
        nlohmann::json json;
    } refused[] = {
        {"braces", {{"id", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"}, {"name", "a"}, {"query", "b"}}},
        {"not a uuid", {{"id", "shells"}, {"name", "a"}, {"query", "b"}}},
        {"no name", {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"query", "b"}}},
        {"null query", {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"name", "a"}, {"query", nullptr}}},
        {"number name", {{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"name", 1}, {"query", "b"}}},
    };
    for (const auto &c : refused) EXPECT_FALSE(decodeJson<SavedFilter>(c.json)) << c.what;
    // Lower-case ids read too; the same query under another id is another filter.
    EXPECT_EQ(decodeJson<SavedFilter>({{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"name", "Shells"}, {"query", "bash"}}).value,
              filter);
    // The id takes part in equality; a matching name and query are not enough.
    EXPECT_NE((SavedFilter{QUuid::createUuid(), filter.name, filter.query}), filter);
}

TEST(SavedTreeSnapshotTest, DefaultNameIsShortDateAndMediumTimeOfTheLocale) {
    // This instant is 2023-11-14 22:13:20 UTC. The evening hour shows the difference between the
    // 12-hour and the 24-hour form.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    EXPECT_EQ(SavedTreeSnapshot::defaultName(instant, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
              QStringLiteral("11/14/23, 10:13:20 PM"));
    EXPECT_EQ(SavedTreeSnapshot::defaultName(instant, QLocale(QLocale::German, QLocale::Germany), QTimeZone::utc()),
              QStringLiteral("14.11.23, 22:13:20"));
}

TEST(SavedTreeSnapshotTest, AnEmptyStoreCapturesNothingAndExportsNothing) {
    ProcessStore store;
    quillmoor::testing::FixedWallClock clock(1'700'000'000'000);
    // Both captures share name, time and rows, so the fresh id given to each is the only thing
    // that makes them unequal.
    const SavedTreeSnapshot a = SavedTreeSnapshot::capture(store, QStringLiteral("first"), clock);
    const SavedTreeSnapshot b = SavedTreeSnapshot::capture(store, QStringLiteral("first"), clock);
    EXPECT_TRUE(a.processes.empty());
    EXPECT_EQ(a.capturedAt, clock.now());
    EXPECT_EQ(a.name, QStringLiteral("first"));
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_EQ(SnapshotExportService::exportDocument(store, QStringLiteral("1.0.0"), {}, clock), std::nullopt);
}

}  // namespace
