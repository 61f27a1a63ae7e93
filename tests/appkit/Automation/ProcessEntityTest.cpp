// The entity's fields and identifier, the identifier's strict reading, and the entity query.
#include <gtest/gtest.h>

#include "../Shell/FakeExternalActionTarget.h"
#include "Automation/ProcessEntity.h"
#include "Inspection/InspectorOverview.h"

namespace quillmoor::appkit {
namespace {

using testing::row;

// Each case goes from a summary to an entity and back again, so a change to the identifier's
// format has to keep both directions in step.
TEST(ProcessEntity, FieldsFromTheRow) {
    struct Case {
        core::ProcessSummary summary;
        const char *id;
        // `std::nullopt` expects the field to be absent, which an empty string would not satisfy.
        std::optional<QString> path, bundle, user;
    };
    core::ProcessSummary app = row(812, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", 4000000);
    // Sets a realistic start time in milliseconds, which becomes the identifier's second half; the
    // other rows keep theirs, as in "77-77000".
    app.identity.startTimeUnixMs = 1704061200000;
    // The expected bundle identifier is this file's name without its folder and ".desktop".
    app.appBundlePath = QStringLiteral("/usr/share/applications/firefox-esr.desktop");
    // The user is the account name the inspector shows, root's too; a uid without an account says so.
    const Case cases[] = {
        {app, "812-1704061200000", QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("firefox-esr"),
         QStringLiteral("uid 4000000")},
        // A kernel thread has no path and so no application either.
        {row(1, "systemd", "/usr/lib/systemd/systemd", 0), "1-1000", QStringLiteral("/usr/lib/systemd/systemd"),
         std::nullopt, QStringLiteral("root")},
        {row(2, "kthreadd", "", 0), "2-2000", std::nullopt, std::nullopt, QStringLiteral("root")},
        {row(77, "make", "/usr/bin/make", 33), "77-77000", QStringLiteral("/usr/bin/make"), std::nullopt,
         core::InspectorOverview::from(row(77, "make", "/usr/bin/make", 33), 0).userName},
    };
    for (const Case &c : cases) {
        const ProcessEntity entity = ProcessEntity::from(c.summary);
        EXPECT_EQ(entity.id, QString::fromLatin1(c.id));
        EXPECT_EQ(entity.pid, c.summary.identity.pid);
        EXPECT_EQ(entity.executablePath, c.path);
        EXPECT_EQ(entity.bundleIdentifier, c.bundle);
        EXPECT_EQ(entity.user, c.user);
        EXPECT_EQ(entity.processIdentity(), c.summary.identity);
        // The text alone must give back the same pid and start time, since a caller may hold only
        // the identifier.
        EXPECT_EQ(ProcessEntity::identity(entity.id), c.summary.identity);
    }
    EXPECT_EQ(ProcessEntity::from(app).displayTitle(), QStringLiteral("firefox-esr (812)"));
}

TEST(ProcessEntity, OnlyTheExactIdentifierFormIsRead) {
    // Each text breaks the form in one way: a missing half, trailing characters, a leading zero, a
    // plus sign, a space, a negative start time, or a pid too large for 32 bits.
    for (const char *text : {"", "812", "812-", "-1704", "812-17x", "0812-1000", "812-01000", "+812-1000", " 812-1000",
                             "812-1000 ", "812--1000", "99999999999-1"}) {
        EXPECT_FALSE(ProcessEntity::identity(QString::fromLatin1(text)).has_value()) << text;
    }
    // A leading minus belongs to the pid and the next hyphen separates, so this reads as pid -5
    // started at 100; "-1704" above has no second hyphen and fails.
    EXPECT_EQ(ProcessEntity::identity(QStringLiteral("-5-100")), (core::ProcessIdentity{-5, 100}));
}

TEST(ProcessEntityQuery, EntitiesKeepTheIdentifiersOrderAndSkipTheUnknown) {
    testing::FakeExternalActionTarget target({row(1, "systemd", "", 0), row(10, "a"), row(20, "b")});
    const core::ProcessMap &live = target.store.liveProcessesByIdentity();
    // "10-9" names a live pid with another start time, so it is skipped like the unreadable text;
    // the repeated "20-20000" gives an entity each time, leaving 20, 20, 1.
    const auto entities = ProcessEntityQuery::entities(
        {QStringLiteral("20-20000"), QStringLiteral("10-9"), QStringLiteral("nonsense"), QStringLiteral("20-20000"),
         QStringLiteral("1-1000")},
        live);
    // Stops the test here on a wrong size, as the indexing below would run past the end.
    ASSERT_EQ(entities.size(), 3u);
    EXPECT_EQ(entities[0].pid, 20);
    EXPECT_EQ(entities[1].pid, 20);
    EXPECT_EQ(entities[2].pid, 1);
    EXPECT_TRUE(ProcessEntityQuery::entities({QStringLiteral("1-1000")}, {}).empty());
}

TEST(ProcessEntityQuery, SuggestsTheFirst25InTheMapsOrder) {
    std::vector<core::ProcessSummary> rows;
    // 40 rows exceed the limit of 25, so the cut is exercised.
    for (int32_t pid = 1; pid <= 40; ++pid) {
        rows.push_back(row(pid, "p"));
    }
    testing::FakeExternalActionTarget target(rows);
    const core::ProcessMap &live = target.store.liveProcessesByIdentity();
    const auto suggestions = ProcessEntityQuery::suggestedEntities(live);
    ASSERT_EQ(suggestions.size(), 25u);
    // Walks the map beside the suggestions, so the expected order is the map's own, whatever its
    // sorting.
    auto it = live.begin();
    for (const ProcessEntity &entity : suggestions) {
        EXPECT_EQ(entity.id, ProcessEntity::identifier(it->first));
        ++it;
    }
    EXPECT_TRUE(ProcessEntityQuery::suggestedEntities({}).empty());
}

}  // namespace
}  // namespace quillmoor::appkit
