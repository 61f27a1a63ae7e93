// Saved tree snapshots: comparison with the live rows and the preferences' JSON form.
#include <gtest/gtest.h>

#include "Snapshots/TreeSnapshotComparison.h"
#include "../support/ProcessFixtures.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;

// Every call makes a new id, so two snapshots of the same rows are not equal. The time ends in 123
// milliseconds so that a JSON form cut to whole seconds would fail the round trip.
SavedTreeSnapshot snapshotOf(std::vector<ProcessSummary> rows) {
    return {QUuid::createUuid(), QStringLiteral("before"),
            QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC), std::move(rows)};
}

TEST(TreeSnapshotComparison, CountsSpawnedAndEndedIdentities) {
    struct Case {
        const char *what;
        std::vector<ProcessSummary> saved;
        std::vector<ProcessSummary> live;
        std::unordered_set<ProcessIdentity> spawned;
        std::unordered_set<ProcessIdentity> ended;
    };
    // An identity is pid plus start time, so pid 50 started at 1000 and again at 2000 counts as
    // one ended and one spawned. The results are sets, so identity 7 captured twice ends once.
    const std::vector<Case> cases = {
        {"same identities", {row(1, 0), row(100, 1)}, {row(1, 0), row(100, 1)}, {}, {}},
        {"one each", {row(1, 0), row(100, 1), row(200, 1)}, {row(1, 0), row(100, 1), row(300, 1)},
         {id(300)}, {id(200)}},
        {"reused pid", {row(1, 0), row(50, 1, "a", 0, 0, 1000)}, {row(1, 0), row(50, 1, "b", 0, 0, 2000)},
         {id(50, 2000)}, {id(50, 1000)}},
        {"repeated captured identity", {row(7, 1), row(7, 1)}, {row(1, 0)}, {id(1)}, {id(7)}},
        {"empty snapshot", {}, {row(1, 0), row(2, 1), row(3, 1)}, {id(1), id(2), id(3)}, {}},
    };
    for (const auto &c : cases) {
        const auto result = TreeSnapshotComparison::compare(snapshotOf(c.saved), mapOf(c.live));
        EXPECT_EQ(result.spawnedIdentities, c.spawned) << c.what;
        EXPECT_EQ(result.endedIdentities, c.ended) << c.what;
        // The counts must equal the sizes of the sets, so a repeated row may not be counted twice
        // here either.
        EXPECT_EQ(result.spawnedSinceCapture, static_cast<int64_t>(c.spawned.size())) << c.what;
        EXPECT_EQ(result.endedSinceCapture, static_cast<int64_t>(c.ended.size())) << c.what;
    }
}

TEST(SavedTreeSnapshot, RoundTripsThroughJsonWithMilliseconds) {
    const SavedTreeSnapshot s = snapshotOf({row(1, 0, "init", 1.5, 4096), row(20, 1, "sh")});
    const auto written = encodeJson(s);
    ASSERT_TRUE(written) << written.error;
    const std::string idText = written.value->at("id").get<std::string>();
    EXPECT_EQ(idText, s.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // The value goes through text and is parsed again, which also covers the parsing step that
    // handing over the JSON object would skip.
    const auto read = decodeJsonText<SavedTreeSnapshot>(written.value->dump());
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.value, s);
    // Equal snapshots must have equal hashes, or a hashed container would not find one that had
    // been read back.
    EXPECT_EQ(std::hash<SavedTreeSnapshot>{}(*read.value), std::hash<SavedTreeSnapshot>{}(s));

    SavedTreeSnapshot other = s;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, s);
}

TEST(SavedTreeSnapshot, RejectsBadFieldsAndReportsTheFailingRow) {
    // One valid document is the base, and each variant below is a fresh copy with a single defect,
    // so no failure hides another.
    auto j = *encodeJson(snapshotOf({row(1, 0), row(2, 1)})).value;
    auto badRow = j;
    // A uid is unsigned, so -1 has to be refused rather than wrapped to 4294967295. The index in
    // the error counts from 0 and points to the second row.
    badRow["processes"][1]["uid"] = -1;
    const auto read = decodeJson<SavedTreeSnapshot>(badRow);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error.find("processes[1]"), std::string::npos) << read.error;

    auto badId = j;
    badId["id"] = "not-a-uuid";
    EXPECT_FALSE(decodeJson<SavedTreeSnapshot>(badId));
    auto badDate = j;
    badDate["capturedAt"] = "yesterday";
    EXPECT_FALSE(decodeJson<SavedTreeSnapshot>(badDate));
    auto noRows = j;
    // A missing row list is an error; it is not read as a snapshot without processes.
    noRows.erase("processes");
    EXPECT_FALSE(decodeJson<SavedTreeSnapshot>(noRows));
}

}  // namespace
}  // namespace quillmoor::core
