/*
 * Pins down the small value types behind the inspector's tabs: how they compare, how estimates are
 * written as text, and how they travel as JSON. The JSON tests encode a record, pass it through
 * text and decode it again, then try damaged input to see what the decoder refuses. The tests
 * share no state and need no running process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QSet>
#include <QStringList>

#include "Inspection/ApproximateFormat.h"
#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/InspectorTab.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"

namespace quillmoor::core {
namespace {

// The placeholder shown where there is no value.
const QString kDash = QStringLiteral("\u2014");

// Equality takes in the kind, the code and the message, so two states with the same text but
// different kinds are unequal.
TEST(CapabilityStateValue, ComparesCaseAndPayload) {
    EXPECT_EQ(CapabilityState::error(5, "x"), CapabilityState::error(5, "x"));
    EXPECT_NE(CapabilityState::error(5, "x"), CapabilityState::error(5, "y"));
    EXPECT_NE(CapabilityState::error(5, "x"), CapabilityState::error(6, "x"));
    EXPECT_NE(CapabilityState::restricted("r"), CapabilityState::helperRequired("r"));
    EXPECT_EQ(CapabilityState::terminated(), CapabilityState::terminated());
    EXPECT_NE(CapabilityState::notFound(), CapabilityState::terminated());
}

// Blanks around the text are dropped, nothing at all becomes the dash, and a text that already has
// its mark does not get a second one.
TEST(ApproximateFormatText, MarksEstimatesAndBlanks) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"", kDash}, {"   ", kDash}, {kDash, kDash}, {" 5 ", "~5"}, {"~5", "~5"}, {"  ~5", "~5"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ApproximateFormat::mark(c.in), c.out) << c.in.toStdString();
    }
    EXPECT_EQ(ApproximateFormat::percent(12.345, 1), "~12.3%");
    EXPECT_EQ(ApproximateFormat::percent(0, 0), "~0%");
    EXPECT_EQ(ApproximateFormat::integer(0), "~0");
    EXPECT_EQ(ApproximateFormat::integer(42), "~42");
    EXPECT_EQ(ApproximateFormat::approxLabel("12"), "12 (approx.)");
}

TEST(InspectorTabValue, EveryTabReadsBackFromItsRawValue) {
    // A set, so two tabs sharing a raw value would leave it smaller than the list of tabs and fail
    // the size check below.
    QSet<QString> names;
    for (InspectorTab tab : allInspectorTabs) {
        names.insert(rawValue(tab));
        EXPECT_EQ(inspectorTabFromRaw(rawValue(tab)), tab) << rawValue(tab).toStdString();
    }
    EXPECT_EQ(names.size(), qsizetype(allInspectorTabs.size()));
    EXPECT_EQ(rawValue(InspectorTab::security), QStringLiteral("security"));
    // Reading back is case-sensitive: a capital letter is enough for no match.
    EXPECT_FALSE(inspectorTabFromRaw("Overview").has_value());
}

TEST(NetworkEndpointRowValue, IdentityLeavesOutProtocolAndState) {
    NetworkEndpointRow a{"tcp/4", "127.0.0.1", 631, false, "0.0.0.0", 0, false, "listen"};
    NetworkEndpointRow b = a;
    b.proto = "udp/4";
    b.state = "state=7";
    // Built from local address and port, then remote address and port. Two endpoints on the same
    // addresses over tcp and udp therefore share an id, and code that needs to tell them apart
    // must look at proto as well.
    EXPECT_EQ(a.id(), "127.0.0.1:631-0.0.0.0:0");
    EXPECT_EQ(a.id(), b.id());
}

template <class T>
T roundTrip(const T &value) {
    auto encoded = encodeJson(value);
    EXPECT_TRUE(encoded) << encoded.error;
    // Goes through text rather than handing over the JSON value, so that escaping and number
    // formatting are tested too.
    auto decoded = decodeJsonText<T>(encoded.value->dump());
    EXPECT_TRUE(decoded) << decoded.error;
    return *decoded.value;
}

TEST(InspectionJson, RecordsRoundTripWithTheirKeys) {
    // The accented letter checks that a path outside ASCII survives.
    FileDescriptorRow file{3, "file", "/tmp/\u00e9"};
    EXPECT_EQ(roundTrip(file), file);
    // 65535 is the highest port there is.
    NetworkEndpointRow endpoint{"tcp/6", "::1", 65535, true, "::", 0, false, "listen"};
    EXPECT_EQ(roundTrip(endpoint), endpoint);
    // UINT64_MAX would lose digits if the id passed through a double anywhere on its way.
    ThreadInspection threads{"~2 threads", {{259, 1.5, false, "running"}, {UINT64_MAX, 0, true, "waiting"}}};
    EXPECT_EQ(roundTrip(threads), threads);
    SecurityDetail security{"signed", "", "/usr/share/applications/x.desktop", "coreutils 9.1-1", "none", true,
                            "Debian package coreutils", true, false, false, "x86_64"};
    EXPECT_EQ(roundTrip(security), security);

    // A round trip would not notice a key renamed in both directions, so the names are compared
    // with a literal here. The order of the keys does not matter to the comparison.
    const nlohmann::json row = *encodeJson(ThreadRow{259, 1.5, false, "running"}).value;
    EXPECT_EQ(row, nlohmann::json::parse(R"({"threadID":259,"cpuPercent":1.5,"cpuPercentApproximate":false,"state":"running"})"));
}

// JSON has no way to write NaN or infinity. The encoder puts 0 in their place and sets the
// approximate flag, and the row with 50 beside it keeps both its value and its flag.
TEST(InspectionJson, NonFiniteSharesBecomeApproximateZero) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto encoded = encodeJson(ThreadInspection{"t", {{1, bad, false, "running"}, {2, 50, false, "waiting"}}});
        ASSERT_TRUE(encoded) << encoded.error;
        ThreadInspection back = *decodeJson<ThreadInspection>(*encoded.value).value;
        EXPECT_EQ(back.threads[0], (ThreadRow{1, 0.0, true, "running"}));
        EXPECT_EQ(back.threads[1], (ThreadRow{2, 50.0, false, "waiting"}));
    }
}

// Missing keys, null, wrong types and numbers out of range are refused, while an unknown extra key
// is ignored. Ports run from 0 to 65535, so 65536 and -1 fail.
TEST(InspectionJson, StrictReading) {
    struct Case {
        const char *name;
        bool ok;
        // A plain function pointer, so the lambdas assigned to it must not capture anything.
        bool (*decode)(const std::string &);
        std::string text;
    };
    auto sec = [](const std::string &t) { return bool(decodeJsonText<SecurityDetail>(t)); };
    auto thr = [](const std::string &t) { return bool(decodeJsonText<ThreadRow>(t)); };
    auto net = [](const std::string &t) { return bool(decodeJsonText<NetworkEndpointRow>(t)); };
    auto fd = [](const std::string &t) { return bool(decodeJsonText<FileDescriptorRow>(t)); };
    const std::string security = encodeJson(SecurityDetail{}).value->dump();
    std::string noRosetta = security;
    // The 26 characters are the key in its quotes, the colon, false and the comma. This relies on
    // dump writing no spaces and on another key following, so that what remains is valid JSON.
    noRosetta.replace(noRosetta.find("\"rosettaTranslated\":false,"), 26, "");
    // PORT is a marker and not JSON; the text can be decoded only after withPort has put a number
    // there.
    const std::string endpoint = R"({"proto":"tcp/4","localAddress":"a","localPort":PORT,"localAddressApproximate":false,)"
                                 R"("remoteAddress":"b","remotePort":0,"remoteAddressApproximate":false,"state":"s"})";
    auto withPort = [&](const char *port) {
        // Works on a copy, so each case starts again from the unchanged template.
        std::string t = endpoint;
        return t.replace(t.find("PORT"), 4, port);
    };
    const Case cases[] = {
        {"security whole", true, sec, security},
        {"security without rosettaTranslated", false, sec, noRosetta},
        {"thread row with an extra key", true, thr,
         R"({"threadID":1,"cpuPercent":0,"cpuPercentApproximate":false,"state":"x","extra":3})"},
        {"negative thread id", false, thr, R"({"threadID":-1,"cpuPercent":0,"cpuPercentApproximate":false,"state":"x"})"},
        {"null state", false, thr, R"({"threadID":1,"cpuPercent":0,"cpuPercentApproximate":false,"state":null})"},
        {"port 65535", true, net, withPort("65535")},
        {"port 65536", false, net, withPort("65536")},
        {"port -1", false, net, withPort("-1")},
        {"fd as text", false, fd, R"({"fd":"3","kind":"file","path":""})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.decode(c.text), c.ok) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::core
