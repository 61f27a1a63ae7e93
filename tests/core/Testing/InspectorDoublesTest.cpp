// The marketing catalogue, the fixed mock querier and the mock helper of the interface-test modes.
#include <gtest/gtest.h>

#include <vector>

#include "Testing/MarketingFixtures.h"
#include "Testing/MarketingInspectorQuerier.h"
#include "Testing/MockHelperService.h"
#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {
namespace {

// Checks the inspector data sources that answer from fixed data, and the mock helper service. The
// marketing tests look up a row by pid in the first fixture snapshot, sometimes change its owner,
// and pass it to a querier; each answer pairs a capability state with data that may be absent. A
// pid missing from the fixtures fails the test and yields an empty row, so the test carries on to
// its remaining checks. The mock tests need no fixture rows: they pass made-up identities and
// check that the constructor flags decide the states.
ProcessSummary marketingRow(int32_t pid) {
    for (const ProcessSummary &row : MarketingFixtures::snapshots().front().processes) {
        if (row.identity.pid == pid) {
            return row;
        }
    }
    ADD_FAILURE() << "no fixture row " << pid;
    return {};
}

// The row is taken by value, so the caller's row keeps its owner and can be used again afterwards.
ProcessSummary withUid(ProcessSummary row, uint32_t uid) {
    row.uid = uid;
    return row;
}

TEST(MarketingInspectorQuerier, InitOwnedByRootIsProtectedElsewhereFallsThrough) {
    MarketingInspectorQuerier querier;
    const ProcessSummary init = marketingRow(1);
    // The protected answer depends on the owner as well as the pid. If the fixture's pid 1 did not
    // belong to uid 0, the checks below would exercise the ordinary path, so the test stops here.
    ASSERT_EQ(init.uid, 0u);
    EXPECT_EQ(querier.fetchSecurity(init).state, CapabilityState::helperRequired(QStringLiteral("Protected system process")));
    EXPECT_FALSE(querier.fetchSecurity(init).data.has_value());
    EXPECT_EQ(querier.fetchThreads(init).state.kind(), CapabilityState::Kind::restricted);
    // The tabs differ in how they hold back: security has no data at all, while files and network
    // carry a list that is present but empty, which is why it can be dereferenced here.
    EXPECT_TRUE(querier.fetchFiles(init).data->empty());
    EXPECT_TRUE(querier.fetchNetwork(init).data->empty());
    const auto overview = querier.fetchOverview(init, {.childCount = 20});
    EXPECT_EQ(overview.data->commandLine, InspectorFieldAccess::value(QStringLiteral("/systemd")));
    // The child count is taken from the context passed in, not counted from the fixture tree: 20
    // goes in and 20 comes out.
    EXPECT_EQ(overview.data->childCount, 20);

    // The same pid owned by someone else is an ordinary uncatalogued process.
    const auto other = querier.fetchSecurity(withUid(init, 1000));
    ASSERT_TRUE(other.state.isAvailable());
    EXPECT_EQ(other.data->signingStatus, QStringLiteral("unknown"));
    EXPECT_TRUE(querier.fetchThreads(withUid(init, 1000)).state.isAvailable());
}

TEST(MarketingInspectorQuerier, CatalogueEntriesAndSharedNginxEntry) {
    MarketingInspectorQuerier querier;
    // Three pids share one catalogue entry, so the summary names 4500 even when 4501 or 4502 is
    // asked about.
    for (int32_t pid : {4500, 4501, 4502}) {
        const ProcessSummary row = marketingRow(pid);
        EXPECT_EQ(querier.fetchThreads(row).data->taskSummary, QStringLiteral("nginx [4500] \u00b7 1 worker")) << pid;
        EXPECT_EQ(querier.fetchNetwork(row).data->size(), 3u);
        EXPECT_EQ(querier.fetchFiles(row).data, querier.fetchFiles(marketingRow(4500)).data);
    }
    // Every featured pid is a row of the fixture tree and answers with data in every tab.
    for (int32_t pid : {1234, 1236, 2100, 5600, 7890}) {
        const ProcessSummary row = marketingRow(pid);
        EXPECT_TRUE(querier.fetchFiles(row).state.isAvailable());
        EXPECT_FALSE(querier.fetchFiles(row).data->empty()) << pid;
        EXPECT_TRUE(querier.fetchSecurity(row).data.has_value());
        EXPECT_TRUE(querier.fetchThreads(row).data.has_value());
    }
    // Remote ends come from the documentation ranges, never a real host.
    const auto network = querier.fetchNetwork(marketingRow(1234));
    for (const NetworkEndpointRow &row : *network.data) {
        // Only endpoints with remote port 443 are checked; rows with other remote ports pass
        // through unexamined.
        if (row.remotePort == 443) {
            EXPECT_TRUE(row.remoteAddress.startsWith(QLatin1String("203.0.113.")) ||
                        row.remoteAddress.startsWith(QLatin1String("198.51.100.")))
                << qPrintable(row.remoteAddress);
        }
    }
    EXPECT_TRUE(QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressA).startsWith(QLatin1String("203.0.113.")));
    EXPECT_TRUE(QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressC).startsWith(QLatin1String("2001:db8:")));
}

TEST(MarketingInspectorQuerier, OverviewKeepsWhatTheRowSays) {
    MarketingInspectorQuerier querier;
    const ProcessSummary browser = marketingRow(1234);
    // The expected overview is derived from the row itself. The querier may differ from it in two
    // fields only, architecture and command line: those are checked on their own, then overwritten
    // with the derived values, so the final comparison catches a difference in any other field.
    const InspectorOverview derived = InspectorOverview::from(browser, 3);
    InspectorOverview overview = *querier.fetchOverview(browser, {.childCount = 3}).data;
    EXPECT_EQ(overview.architecture, QStringLiteral("x86_64"));
    EXPECT_EQ(overview.commandLine.displayText(), QStringLiteral("/usr/lib/firefox-esr/firefox-esr"));
    overview.architecture = derived.architecture;
    overview.commandLine = derived.commandLine;
    EXPECT_EQ(overview, derived);

    // Pid 999 has no catalogue entry, yet security and threads still come with data: a default
    // architecture and an empty thread list.
    const ProcessSummary unknown = ProcessSummary::make({.identity = {999, 1}, .uid = 1000, .name = QStringLiteral("x")});
    EXPECT_EQ(querier.fetchSecurity(unknown).data->architecture, QStringLiteral("x86_64"));
    EXPECT_TRUE(querier.fetchThreads(unknown).data->threads.empty());
}

TEST(MockInspectorQuerier, HelperRequiredOnlyForOverviewAndFiles) {
    const ProcessSummary row = ProcessSummary::make({.identity = {5, 5}});
    MockInspectorQuerier required(true);
    EXPECT_TRUE(required.helperRequired);
    EXPECT_EQ(required.fetchOverview(row, {}).state, CapabilityState::helperRequired(QStringLiteral("test")));
    EXPECT_EQ(required.fetchFiles(row).state, CapabilityState::helperRequired(QStringLiteral("test")));
    // The flag affects overview and files alone; network, security and threads answer as usual
    // with it set.
    EXPECT_TRUE(required.fetchNetwork(row).state.isAvailable());
    EXPECT_EQ(required.fetchSecurity(row).data->signingStatus, QStringLiteral("valid"));
    EXPECT_TRUE(required.fetchThreads(row).state.isAvailable());

    // Without an argument no helper is required, and the overview is the shared placeholder, whose
    // process name is a dash.
    MockInspectorQuerier plain;
    EXPECT_EQ(plain.fetchOverview(row, {}).data, MockInspectorQuerier::placeholderOverview());
    EXPECT_EQ(plain.fetchOverview(row, {}).data->processName, QStringLiteral("\u2014"));
    EXPECT_TRUE(plain.fetchFiles(row).data->empty());
}

TEST(MockHelperService, FlagsAreThoseItWasMadeWith) {
    // All four combinations are tried. The two mixed ones matter most: they would fail if the
    // installed and reachable arguments were swapped.
    for (const HelperReachability flags : {HelperReachability{false, false}, HelperReachability{true, false},
                                           HelperReachability{false, true}, HelperReachability{true, true}}) {
        const MockHelperService helper(flags.isInstalled, flags.isReachable);
        EXPECT_EQ(helper.reachabilitySnapshot(), flags);
        EXPECT_EQ(helper.reachability(), flags);
    }
}

TEST(MockHelperService, ElevatedAnswersAreEmptyAndSignalsSucceed) {
    MockHelperService helper(true, true);
    const ProcessIdentity id{42, 4200};
    const auto security = helper.querySecurity(id, kHelperCallTimeout);
    EXPECT_EQ(security.data->signingStatus, QStringLiteral("unknown"));
    EXPECT_EQ(security.data->architecture, QStringLiteral("\u2014"));
    EXPECT_TRUE(helper.queryFiles(id, kHelperCallTimeout).data->empty());
    EXPECT_TRUE(helper.queryNetwork(id, kHelperCallTimeout).data->empty());
    EXPECT_TRUE(helper.queryThreads(id, kHelperCallTimeout).state.isAvailable());
    // Qt treats a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(helper.queryArguments(id, kHelperCallTimeout).data, QString());
    EXPECT_TRUE(helper.sendProcessSignal(id, ProcessControlSignalKind::forceTerminate, kHelperCallTimeout).isSuccess());
}

}  // namespace
}  // namespace quillmoor::core
