// The request's JSON form, its hash and the row states it hands to a window.
#include <gtest/gtest.h>

#include "SnapshotWindow/SnapshotWindowRequestCoding.h"
#include "SnapshotWindowTestSupport.h"

namespace quillmoor::appkit::testing {
namespace {

using Json = nlohmann::json;

// Fills both optional fields and takes a new id at each call, so tests copy one request when they
// need equal ones instead of calling twice. The space and the # in the path are there for the URL
// form.
SnapshotWindowRequest fullRequest() {
    return {QUuid::createUuid(),
            capturedTree(),
            {core::QlmSnapshotRowState::make(sid(12), core::RowPresentationState::snapshotEnded)},
            sid(11),
            QStringLiteral("/home/ann/Snapshots/a b#1.qlmsnapshot")};
}

TEST(SnapshotWindowRequestTest, JsonFormAndItsRefusals) {
    const SnapshotWindowRequest full = fullRequest();
    SnapshotWindowRequest bare = full;
    bare.focusIdentity.reset();
    bare.documentPath.reset();

    const Json fullJson = core::JsonCodec<SnapshotWindowRequest>::encode(full);
    const Json bareJson = core::JsonCodec<SnapshotWindowRequest>::encode(bare);
    // A bare # would start a URL fragment and cut the path short, so it has to be written as %23,
    // and the space as %20.
    EXPECT_EQ(fullJson["documentURL"], "file:///home/ann/Snapshots/a%20b%231.qlmsnapshot");
    EXPECT_TRUE(fullJson.contains("focusIdentity"));
    EXPECT_FALSE(bareJson.contains("focusIdentity"));
    EXPECT_FALSE(bareJson.contains("documentURL"));

    // Takes the JSON by value, so each case edits its own copy and fullJson stays whole for the
    // next.
    const auto edited = [](Json json, const std::function<void(Json &)> &edit) {
        edit(json);
        return json;
    };
    const struct {
        const char *name;
        Json json;
        // Only focusIdentity and documentURL may be missing or null. Without id, snapshot or
        // rowStates the decode fails, and an optional key holding a wrong type fails it too
        // instead of reading as absent.
        std::optional<SnapshotWindowRequest> expected;  // none: the decode fails
    } cases[] = {
        {"round trip", fullJson, full},
        {"without the optional keys", bareJson, bare},
        {"nulls read as absent", edited(fullJson, [](Json &j) { j["focusIdentity"] = nullptr; j["documentURL"] = nullptr; }), bare},
        {"no rowStates", edited(fullJson, [](Json &j) { j.erase("rowStates"); }), std::nullopt},
        {"no snapshot", edited(fullJson, [](Json &j) { j.erase("snapshot"); }), std::nullopt},
        {"no id", edited(fullJson, [](Json &j) { j.erase("id"); }), std::nullopt},
        {"id not a UUID", edited(fullJson, [](Json &j) { j["id"] = "lunch"; }), std::nullopt},
        {"rowStates not a list", edited(fullJson, [](Json &j) { j["rowStates"] = "live"; }), std::nullopt},
        {"focus of the wrong type", edited(fullJson, [](Json &j) { j["focusIdentity"] = 11; }), std::nullopt},
        {"document not a file", edited(fullJson, [](Json &j) { j["documentURL"] = "https://example.invalid/a.qlmsnapshot"; }), std::nullopt},
        {"document of the wrong type", edited(fullJson, [](Json &j) { j["documentURL"] = 7; }), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto decoded = core::decodeJson<SnapshotWindowRequest>(c.json);
        // Stops the test on a mismatch, so the dereference below runs only when a value was
        // decoded.
        ASSERT_EQ(decoded.value.has_value(), c.expected.has_value()) << c.name << ": " << decoded.error;
        if (c.expected) {
            EXPECT_EQ(*decoded.value, *c.expected) << c.name;
        }
    }
}

TEST(SnapshotWindowRequestTest, EqualRequestsHashAlikeAndEveryFieldCounts) {
    const SnapshotWindowRequest a = fullRequest();
    const std::hash<SnapshotWindowRequest> hash;
    // The copy is a separate object, so the hash has to come from the field values and not from
    // where the request lies in memory.
    EXPECT_EQ(hash(a), hash(SnapshotWindowRequest(a)));
    // One variant for each field, changed in that field alone; a field new to the request is
    // covered only once it has a variant here.
    std::vector<SnapshotWindowRequest> variants(5, a);
    variants[0].id = QUuid::createUuid();
    variants[1].snapshot.name += QLatin1Char('!');
    variants[2].rowStates.push_back(core::QlmSnapshotRowState::make(sid(13), core::RowPresentationState::live));
    variants[3].focusIdentity.reset();
    variants[4].documentPath.reset();
    for (const auto &v : variants) {
        EXPECT_NE(v, a);
        EXPECT_NE(hash(v), hash(a));
    }
}

TEST(SnapshotWindowRequestTest, RowStateMapSkipsUnknownTextsAndTakesTheLaterEntry) {
    SnapshotWindowRequest request = fullRequest();
    // Row 10 comes twice and keeps snapshotEnded, the later text. Row 11 drops out because
    // matching is case-sensitive and "Live" is not "live"; row 14 drops out for its empty text.
    request.rowStates = {{sid(10), QStringLiteral("staleDead")},     {sid(11), QStringLiteral("Live")},
                         {sid(10), QStringLiteral("snapshotEnded")}, {sid(12), QStringLiteral("pendingSpawned")},
                         {sid(13), QStringLiteral("live")},          {sid(14), QString()}};
    const core::RowStateMap expected = {{sid(10), core::RowPresentationState::snapshotEnded},
                                        {sid(12), core::RowPresentationState::pendingSpawned},
                                        {sid(13), core::RowPresentationState::live}};
    EXPECT_EQ(rowStateMap(request), expected);
    request.rowStates.clear();
    EXPECT_TRUE(rowStateMap(request).empty());
}

}  // namespace
}  // namespace quillmoor::appkit::testing
