// The marketing catalogue, the fixed mock querier and the mock helper of the interface-test modes.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "CountingInspectorQuerier.h"
#include "RunModes/MarketingFixtures.h"
#include "RunModes/MarketingInspectorQuerier.h"
#include "RunModes/MockHelperService.h"
#include "Testing/MockInspectorQuerier.h"

namespace quillmoor::core {
namespace {

// Returns a copy of the row with this pid from the first marketing snapshot. An unknown pid
// records a failure and yields a default row, so the calling test goes on and is still reported as
// failed.
ProcessSummary marketingRow(int32_t pid) {
    for (const ProcessSummary &row : MarketingFixtures::snapshots().front().processes) {
        if (row.identity.pid == pid) {
            return row;
        }
    }
    ADD_FAILURE() << "no fixture row " << pid;
    return {};
}

// Two answers are the same when both state and data match. The data is optional, so two answers
// without any also match, which the restricted and terminated cases below rely on.
template <class T>
bool same(const CapabilityResult<T> &a, const CapabilityResult<T> &b) {
    return a.state == b.state && a.data == b.data;
}

// The row is taken by value, so the caller's fixture row keeps its own uid and can be used again.
ProcessSummary withUid(ProcessSummary row, uint32_t uid) {
    row.uid = uid;
    return row;
}

// Protection depends on pid and owner together: pid 1 with uid 0 gets the protected answers, while
// pid 1 with uid 1000 gets the ordinary ones.
TEST(MarketingInspectorQuerier, InitOwnedByRootIsProtectedElsewhereFallsThrough) {
    MarketingInspectorQuerier querier;
    const ProcessSummary init = marketingRow(1);
    // The protected answers need uid 0. If the fixture changed its owner, the checks below would
    // fail for a misleading reason, so the test stops here instead.
    ASSERT_EQ(init.uid, 0u);
    // The tabs refuse in different ways: security asks for the helper and has no data, threads are
    // restricted, while files and network hold lists that are present but empty.
    EXPECT_EQ(querier.fetchSecurity(init).state, CapabilityState::helperRequired(QStringLiteral("Protected system process")));
    EXPECT_FALSE(querier.fetchSecurity(init).data.has_value());
    EXPECT_EQ(querier.fetchThreads(init).state.kind(), CapabilityState::Kind::restricted);
    EXPECT_TRUE(querier.fetchFiles(init).data->empty());
    EXPECT_TRUE(querier.fetchNetwork(init).data->empty());
    // The child count is handed in by the caller and comes back unchanged; the querier does not
    // count children itself.
    const auto overview = querier.fetchOverview(init, {.childCount = 20});
    EXPECT_EQ(overview.data->commandLine, InspectorFieldAccess::value(QStringLiteral("/systemd")));
    EXPECT_EQ(overview.data->childCount, 20);

    // The same pid owned by someone else is an ordinary uncatalogued process.
    const auto other = querier.fetchSecurity(withUid(init, 1000));
    ASSERT_TRUE(other.state.isAvailable());
    EXPECT_EQ(other.data->signingStatus, QStringLiteral("unknown"));
    EXPECT_TRUE(querier.fetchThreads(withUid(init, 1000)).state.isAvailable());
}

TEST(MarketingInspectorQuerier, CatalogueEntriesAndSharedNginxEntry) {
    MarketingInspectorQuerier querier;
    // All three pids are answered from one entry, so the summary names process 4500 even when 4501
    // or 4502 is asked about, and the file lists are equal.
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
        // Only rows with remote port 443 are held to the documentation ranges; rows with another
        // remote port are passed over.
        if (row.remotePort == 443) {
            EXPECT_TRUE(row.remoteAddress.startsWith(QLatin1String("203.0.113.")) ||
                        row.remoteAddress.startsWith(QLatin1String("198.51.100.")))
                << qPrintable(row.remoteAddress);
        }
    }
    // The constants are checked directly as well, which covers the IPv6 one that the IPv4 prefixes
    // above could not match.
    EXPECT_TRUE(QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressA).startsWith(QLatin1String("203.0.113.")));
    EXPECT_TRUE(QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressC).startsWith(QLatin1String("2001:db8:")));
}

TEST(MarketingInspectorQuerier, OverviewKeepsWhatTheRowSays) {
    MarketingInspectorQuerier querier;
    const ProcessSummary browser = marketingRow(1234);
    // This is the overview made from the row alone, the base that the catalogue's answer is
    // measured against.
    const InspectorOverview derived = InspectorOverview::from(browser, 3);
    InspectorOverview overview = *querier.fetchOverview(browser, {.childCount = 3}).data;
    EXPECT_EQ(overview.architecture, QStringLiteral("x86_64"));
    EXPECT_EQ(overview.commandLine.displayText(), QStringLiteral("/usr/lib/firefox-esr/firefox-esr"));
    // Architecture and command line are the two fields the catalogue may replace. Once they are
    // set back to the derived values, the full comparison shows that every other compared field
    // still comes from the row.
    overview.architecture = derived.architecture;
    overview.commandLine = derived.commandLine;
    EXPECT_EQ(overview, derived);

    // A process outside the catalogue still gets usable answers: a security detail with an
    // architecture, and a thread inspection whose list is empty.
    const ProcessSummary unknown = ProcessSummary::make({.identity = {999, 1}, .uid = 1000, .name = QStringLiteral("x")});
    EXPECT_EQ(querier.fetchSecurity(unknown).data->architecture, QStringLiteral("x86_64"));
    EXPECT_TRUE(querier.fetchThreads(unknown).data->threads.empty());
}

// The flag passed to the constructor switches only two of the five fetches to the helper-required
// state; network, security and threads answer as usual.
TEST(MockInspectorQuerier, HelperRequiredOnlyForOverviewAndFiles) {
    const ProcessSummary row = ProcessSummary::make({.identity = {5, 5}});
    MockInspectorQuerier required(true);
    EXPECT_TRUE(required.helperRequired);
    EXPECT_EQ(required.fetchOverview(row, {}).state, CapabilityState::helperRequired(QStringLiteral("test")));
    EXPECT_EQ(required.fetchFiles(row).state, CapabilityState::helperRequired(QStringLiteral("test")));
    EXPECT_TRUE(required.fetchNetwork(row).state.isAvailable());
    EXPECT_EQ(required.fetchSecurity(row).data->signingStatus, QStringLiteral("valid"));
    EXPECT_TRUE(required.fetchThreads(row).state.isAvailable());

    // Without an argument the helper is not required. The overview is then a fixed placeholder
    // that ignores the row, with a dash as its process name.
    MockInspectorQuerier plain;
    EXPECT_EQ(plain.fetchOverview(row, {}).data, MockInspectorQuerier::placeholderOverview());
    EXPECT_EQ(plain.fetchOverview(row, {}).data->processName, QStringLiteral("\u2014"));
    EXPECT_TRUE(plain.fetchFiles(row).data->empty());
}

// All four combinations are kept as given, even reachable without installed; the mock does not
// correct one flag from the other.
TEST(MockHelperService, FlagsAreThoseItWasMadeWith) {
    for (const HelperReachability flags : {HelperReachability{false, false}, HelperReachability{true, false},
                                           HelperReachability{false, true}, HelperReachability{true, true}}) {
        const MockHelperService helper(flags.isInstalled, flags.isReachable);
        EXPECT_EQ(helper.reachabilitySnapshot(), flags);
        EXPECT_EQ(helper.reachability(), flags);
    }
}

TEST(MockHelperService, VersionAndStatusFollowTheFlagsItWasMadeWithAndCanBeSet) {
    // Reachability decides first: a reachable helper reports version 2 and is active whether or
    // not it is installed. Only an unreachable one is told apart by the installed flag, and it has
    // no version.
    const struct {
        bool installed;
        bool reachable;
        std::optional<QString> version;
        const char *status;
    } cases[] = {
        {false, false, std::nullopt, "Helper not installed"},
        {true, false, std::nullopt, "Helper registered"},
        {true, true, QStringLiteral("2"), "Helper active"},
        {false, true, QStringLiteral("2"), "Helper active"},
    };
    for (const auto &c : cases) {
        MockHelperService helper(c.installed, c.reachable);
        EXPECT_EQ(helper.installedVersion(), c.version) << c.status;
        EXPECT_EQ(helper.statusMessage(), QString::fromLatin1(c.status));
    }
    MockHelperService helper(false, false);
    // The setters run before refreshStatus() so that the refresh has something to overwrite. The
    // version 7 and the outdated text differ from what the constructor would pick for these flags,
    // so a recomputation would show.
    helper.setInstalled(true);
    helper.setReachable(true);
    helper.setInstalledVersion(QStringLiteral("7"));
    helper.setStatusMessage(QStringLiteral("Helper outdated"));
    helper.refreshStatus();  // changes nothing
    EXPECT_EQ(helper.reachabilitySnapshot(), (HelperReachability{true, true}));
    EXPECT_EQ(helper.installedVersion(), QStringLiteral("7"));
    EXPECT_EQ(helper.statusMessage(), QStringLiteral("Helper outdated"));
}

// Installing and uninstalling move both flags together but leave the status text alone, so a test
// that needs matching text must set it itself.
TEST(MockHelperService, InstallAndUninstallChangeTheFlags) {
    MockHelperService helper(false, false);
    EXPECT_EQ(helper.install(), std::nullopt);
    EXPECT_EQ(helper.reachabilitySnapshot(), (HelperReachability{true, true}));
    EXPECT_EQ(helper.installedVersion(), std::nullopt);  // left as it was
    EXPECT_EQ(helper.statusMessage(), QStringLiteral("Helper not installed"));

    // A version is set first because install() left none; otherwise the check that uninstall()
    // clears it would pass without anything being cleared.
    helper.setInstalledVersion(QStringLiteral("2"));
    EXPECT_EQ(helper.uninstall(), std::nullopt);
    EXPECT_EQ(helper.reachabilitySnapshot(), (HelperReachability{false, false}));
    EXPECT_EQ(helper.installedVersion(), std::nullopt);
    EXPECT_EQ(helper.statusMessage(), QStringLiteral("Helper not installed"));  // the text stays
}

TEST(MockHelperService, ElevatedAnswersAreTheCannedOnesWhenSet) {
    MockHelperService helper(true, true);
    const ProcessIdentity id{42, 4200};
    // The canned answers differ in state and in whether they hold data, so a query that replaced a
    // restricted or terminated answer with an available one would be noticed.
    const CapabilityResult<std::vector<FileDescriptorRow>> files{CapabilityState::available(),
                                                                 std::vector<FileDescriptorRow>{{3, QStringLiteral("file"), QStringLiteral("/etc/shadow")}}};
    const CapabilityResult<std::vector<NetworkEndpointRow>> network{CapabilityState::restricted(QStringLiteral("no")), std::nullopt};
    const CapabilityResult<ThreadInspection> threads{CapabilityState::terminated(), std::nullopt};
    SecurityDetail signedDetail;
    signedDetail.signingStatus = QStringLiteral("valid");
    const CapabilityResult<SecurityDetail> security{CapabilityState::available(), signedDetail};
    const CapabilityResult<QString> arguments{CapabilityState::available(), QStringLiteral("--secret")};
    helper.setElevatedFiles(files);
    helper.setElevatedNetwork(network);
    helper.setElevatedThreads(threads);
    helper.setElevatedSecurity(security);
    helper.setElevatedArguments(arguments);
    EXPECT_TRUE(same(helper.queryFiles(id, kHelperCallTimeout), files));
    EXPECT_TRUE(same(helper.queryNetwork(id, kHelperCallTimeout), network));
    EXPECT_TRUE(same(helper.queryThreads(id, kHelperCallTimeout), threads));
    EXPECT_TRUE(same(helper.querySecurity(id, kHelperCallTimeout), security));
    EXPECT_TRUE(same(helper.queryArguments(id, kHelperCallTimeout), arguments));

    // Clearing the canned answer restores the default one, which still holds a list, so the data
    // can be read through without a check.
    helper.setElevatedFiles(std::nullopt);  // back to the empty answer
    EXPECT_TRUE(helper.queryFiles(id, kHelperCallTimeout).data->empty());
}

// Two totals are kept apart here: one overview leaves the detail count at 0, then one fetch each
// of files, network, security and threads brings it to 4.
TEST(CountingInspectorQuerier, CountsEveryDetailFetchButNotTheOverview) {
    CountingInspectorQuerier querier;
    const ProcessSummary row = marketingRow(1);
    EXPECT_EQ(querier.fetchOverview(row, {}).data, MockInspectorQuerier::placeholderOverview());
    EXPECT_EQ(querier.detailFetchCount(), 0);
    EXPECT_TRUE(querier.fetchFiles(row).data->empty());
    EXPECT_TRUE(querier.fetchNetwork(row).data->empty());
    EXPECT_EQ(querier.fetchSecurity(row).data->signingStatus, QStringLiteral("valid"));
    EXPECT_TRUE(querier.fetchThreads(row).state.isAvailable());
    EXPECT_EQ(querier.detailFetchCount(), 4);
    // The count must return to 0 here, or the four fetches above would be added to the concurrent
    // total below.
    querier.resetCounts();
    EXPECT_EQ(querier.detailFetchCount(), 0);

    // Workers fetching at once: every fetch is counted.
    constexpr int kThreads = 4;
    constexpr int kFetches = 250;
    {
        // A jthread joins when it is destroyed, so leaving this block waits for all workers. The
        // count read after it is therefore final: 4 * 250 = 1000.
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            // Capturing by reference works because the querier and the row are declared outside
            // the block and outlive the workers.
            workers.emplace_back([&querier, &row] {
                for (int i = 0; i < kFetches; ++i) querier.fetchNetwork(row);
            });
        }
    }
    EXPECT_EQ(querier.detailFetchCount(), kThreads * kFetches);
}

TEST(CountingInspectorQuerier, CountsByProcessAndKindAndCanMakeTheOverviewFromTheRow) {
    using Kind = CountingInspectorQuerier::Kind;
    CountingInspectorQuerier querier;
    // With the canned overview removed, the querier builds one from the row it is asked about,
    // which is why the pid below matches.
    querier.overview.reset();
    const ProcessSummary first = marketingRow(1);
    const ProcessSummary second = marketingRow(1234);
    EXPECT_EQ(querier.fetchOverview(first, {}).data->pid, first.identity.pid);
    querier.fetchFiles(first);
    querier.fetchFiles(first);
    querier.fetchThreads(second);

    // The map lists only the kinds that were asked for. An entry with a count of 0 for network or
    // security would make the comparison fail.
    EXPECT_EQ(querier.askedAbout(first.identity.pid), (std::map<Kind, int>{{Kind::overview, 1}, {Kind::files, 2}}));
    EXPECT_EQ(querier.askedAbout(second.identity.pid), (std::map<Kind, int>{{Kind::threads, 1}}));
    // One overview, two file fetches and one thread fetch make 4 in all; without the overview 3
    // remain. Both totals run across processes.
    EXPECT_EQ(querier.fetchCount(), 4);
    EXPECT_EQ(querier.detailFetchCount(), 3);
}

// With no canned answers set, each query still returns data that can be read, and a forced
// termination reports success without any preparation.
TEST(MockHelperService, ElevatedAnswersAreEmptyAndSignalsSucceed) {
    MockHelperService helper(true, true);
    const ProcessIdentity id{42, 4200};
    const auto security = helper.querySecurity(id, kHelperCallTimeout);
    EXPECT_EQ(security.data->signingStatus, QStringLiteral("unknown"));
    EXPECT_EQ(security.data->architecture, QStringLiteral("\u2014"));
    EXPECT_TRUE(helper.queryFiles(id, kHelperCallTimeout).data->empty());
    EXPECT_TRUE(helper.queryNetwork(id, kHelperCallTimeout).data->empty());
    EXPECT_TRUE(helper.queryThreads(id, kHelperCallTimeout).state.isAvailable());
    EXPECT_EQ(helper.queryArguments(id, kHelperCallTimeout).data, QString());
    EXPECT_TRUE(helper.sendProcessSignal(id, ProcessControlSignalKind::forceTerminate, kHelperCallTimeout).isSuccess());
}

}  // namespace
}  // namespace quillmoor::core
