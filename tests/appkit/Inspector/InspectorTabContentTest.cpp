// The lines and texts of the inspector tabs, without widgets.
#include <gtest/gtest.h>

#include <QSet>

#include "Inspector/InspectorEmptyState.h"
#include "Inspector/InspectorHeader.h"
#include "Inspector/InspectorTabContent.h"

using namespace quillmoor;
using namespace quillmoor::appkit;
namespace Content = quillmoor::appkit::InspectorTabContent;

namespace {

// Feeds hand-written rows, details and states to the code that prepares the inspector's texts,
// then compares the keys, labels, values and flags that come back. Keys show which rows exist and
// in what order, while values pin the exact wording. Each test builds its own input, and the
// table-driven ones walk a local list of cases through a single call. The default locale is the
// one piece of process-wide state changed here, and the test that swaps it puts it back, because
// the other tests expect English texts.
const QString kDash = QStringLiteral("\u2014");

// Both flags after the ports stay false, so the socket texts expected below carry no "~" mark. The
// arguments are read as Latin-1, so keep them to plain ASCII.
core::NetworkEndpointRow socket(const char *proto, const char *local, uint16_t localPort, const char *remote,
                                uint16_t remotePort, const char *state) {
    return {QString::fromLatin1(proto), QString::fromLatin1(local), localPort, false, QString::fromLatin1(remote),
            remotePort, false, QString::fromLatin1(state)};
}

TEST(InspectorTabContentTest, SocketsKeepOneRowEachAndReadAsEnds) {
    const std::vector<core::NetworkEndpointRow> rows{
        socket("tcp4", "10.0.0.2", 631, "10.0.0.9", 443, "Established"),
        socket("tcp4", "0.0.0.0", 5353, "0.0.0.0", 0, "Listen"),
        socket("udp4", "0.0.0.0", 5353, "0.0.0.0", 0, ""),  // same ends as the TCP listener
        socket("udp4", "0.0.0.0", 0, "0.0.0.0", 0, ""),     // two unbound UDP sockets
        socket("udp4", "0.0.0.0", 0, "0.0.0.0", 0, ""),
    };
    // The last two rows are equal in every field, so a key made from the row's content alone would
    // collide. Five rows must still give five keys.
    const InspectorLines lines = Content::socketLines(rows);
    // Stops the test on a size mismatch, since the checks below index into the lines.
    ASSERT_EQ(lines.size(), rows.size());
    QSet<QString> keys;
    for (const InspectorLine &line : lines) keys.insert(line.key);
    EXPECT_EQ(keys.size(), 5);
    EXPECT_EQ(lines[0].label, QStringLiteral("tcp4"));
    EXPECT_EQ(lines[0].value, QStringLiteral("10.0.0.2:631 \u2192 10.0.0.9:443 (Established)"));
    EXPECT_EQ(lines[2].value, QStringLiteral("0.0.0.0:5353 \u2192 0.0.0.0 ()"));
    // The same rows again keep their keys, so a refresh updates in place.
    EXPECT_EQ(Content::socketLines(rows), lines);
}

TEST(InspectorTabContentTest, NetworkEndTexts) {
    struct Case {
        QString address;
        uint16_t port;
        bool approximate;
        QString expected;
    };
    // A dash as address wins over everything, so port 443 is dropped. Port 0 adds no colon, and
    // the approximate flag puts "~" before a known address. With an empty address the flag puts a
    // dash before the port instead: 80 reads ":80" when exact and "—:80" when approximate. An IPv6
    // address gets no brackets, so "::1" with 8080 reads "::1:8080".
    const Case cases[] = {
        {kDash, 443, false, kDash},
        {QStringLiteral("10.0.0.1"), 0, true, QStringLiteral("~10.0.0.1")},
        {QString(), 80, false, QStringLiteral(":80")},
        {QString(), 80, true, kDash + QStringLiteral(":80")},
        {QStringLiteral("::1"), 8080, false, QStringLiteral("::1:8080")},
    };
    for (const Case &c : cases) {
        // The cases have no names, so the expected text is printed to tell which one failed.
        EXPECT_EQ(Content::formatNetworkAddress(c.address, c.port, c.approximate), c.expected) << c.expected.toStdString();
    }
}

TEST(InspectorTabContentTest, ListsStopAtTheCapAndSayHowManyThereAre) {
    // The two counts sit on either side of the cap: 500 rows fit exactly, and 501 is the first
    // count that loses a row.
    for (const std::size_t count : {std::size_t{500}, std::size_t{501}}) {
        std::vector<core::FileDescriptorRow> files;
        std::vector<core::NetworkEndpointRow> sockets;
        for (std::size_t i = 0; i < count; ++i) {
            files.push_back({static_cast<int64_t>(i), QStringLiteral("file"), QStringLiteral("/tmp/f%1").arg(i)});
            // Ports run from 1000 to at most 1500, so the cast to 16 bits loses nothing and each
            // socket has its own local end.
            sockets.push_back(socket("tcp4", "127.0.0.1", static_cast<uint16_t>(1000 + i), "127.0.0.1", 80, "Established"));
        }
        EXPECT_EQ(Content::fileLines(files).size(), 500u);
        EXPECT_EQ(Content::socketLines(sockets).size(), 500u);
        // The note takes the full count, not the number of lines kept, because after the cut both
        // lists hold 500. The C locale is passed in, so the digits don't depend on the machine.
        const std::optional<QString> note = Content::truncationNote("inspector.files.truncated", count, QLocale::c());
        // One comparison covers both rounds: no note at 500, a note at 501.
        EXPECT_EQ(note.has_value(), count == 501);
        if (note) {
            EXPECT_TRUE(note->contains(QStringLiteral("501"))) << note->toStdString();
            // A leftover "%1" would mean the count was never put into the translated text.
            EXPECT_FALSE(note->contains(QStringLiteral("%1")));
        }
    }
}

TEST(InspectorTabContentTest, FileAndThreadRows) {
    // Descriptor 7 comes before 3 on purpose: the lines keep the order given and are not sorted by
    // number. The pipe has no path, so its value falls back to a dash with the kind in
    // parentheses.
    const InspectorLines files = Content::fileLines({{7, QStringLiteral("pipe"), QString()}, {3, QStringLiteral("file"), QStringLiteral("/etc/hosts")}});
    EXPECT_EQ(files[0].label, QStringLiteral("7 \u00b7 pipe"));
    EXPECT_EQ(files[0].value, kDash + QStringLiteral(" (pipe)"));
    EXPECT_EQ(files[1].value, QStringLiteral("/etc/hosts"));

    // Each thread row gives the id, the CPU share, whether that share is approximate, and the
    // state. The empty first field is the task summary, which is filled in further down.
    core::ThreadInspection record{QString(), {{11, 12.345, false, QStringLiteral("running")}, {12, 3, true, QStringLiteral("waiting")}}};
    InspectorLines threads = Content::threadLines(record);
    // Three lines are the basis line plus one for each of the two threads.
    ASSERT_EQ(threads.size(), 3u);  // no task line without a summary
    // The figures say what they are a share of, once above the rows.
    EXPECT_EQ(threads[0].key, QStringLiteral("threadCpuBasis"));
    EXPECT_EQ(threads[0].value, QStringLiteral("share of the process's CPU time since the last refresh"));
    EXPECT_EQ(threads[1].label, QStringLiteral("tid 11"));
    // Shares are shown with one decimal: 12.345 becomes "12.3%", and the whole number 3 below
    // becomes "3.0%", with "~" because its flag is set.
    EXPECT_EQ(threads[1].value, QStringLiteral("12.3% \u00b7 running"));
    EXPECT_EQ(threads[2].value, QStringLiteral("~3.0% \u00b7 waiting"));
    // With no threads and no summary the basis line goes too, so the tab can count as empty.
    EXPECT_TRUE(Content::threadLines({}).empty());
    record.taskSummary = QStringLiteral("2 threads");
    // A summary puts the task line ahead of the basis line, so code that takes the first line as
    // the basis would break here.
    EXPECT_EQ(Content::threadLines(record).front().key, QStringLiteral("task"));
}

TEST(InspectorTabContentTest, SecurityUsesLinuxFacts) {
    // Fields that are not set below keep their defaults. Their rows must still appear, which is
    // why the key list holds more rows than the fields filled in.
    core::SecurityDetail detail;
    detail.signingStatus = QStringLiteral("signed");
    detail.signingAuthority = QStringLiteral("coreutils 9.1-1");
    detail.entitlementsSummary = QStringLiteral("2 keys (cap_net_raw, cap_sys_admin)");
    detail.entitlementsApproximate = true;
    detail.gatekeeperOrigin = QStringLiteral("Debian package coreutils");
    detail.architecture = QStringLiteral("x86_64");
    InspectorLines lines = Content::securityLines(detail);
    QStringList keys;
    for (const InspectorLine &line : lines) keys << line.key;
    // No team row: Linux has no signing team.
    EXPECT_EQ(keys, (QStringList{"integrity", "package", "desktopID", "capabilities", "origin", "sandbox", "noNewPrivs",
                                 "architecture"}));
    // The "signed" status is worded as a package checksum result, so only that word is pinned and
    // not the whole sentence.
    EXPECT_TRUE(lines[0].value.contains(QStringLiteral("checksum")));
    EXPECT_EQ(lines[3].value, QStringLiteral("~2 keys (cap_net_raw, cap_sys_admin)"));
    // No desktop ID was set: the row stays and shows a dash.
    EXPECT_EQ(lines[2].value, kDash);
    // The emulated row exists only with this flag and comes last; the list of eight keys above was
    // taken without it.
    detail.rosettaTranslated = true;
    EXPECT_EQ(Content::securityLines(detail).back().key, QStringLiteral("emulated"));
}

TEST(InspectorTabContentTest, OwnThroughputRules) {
    // Receive and send rates come first, then the two totals, and the last flag marks the rates as
    // approximate. 2048 is chosen so that the rate reads as 2 kB/s.
    const core::ProcessNetworkMetrics metrics{2048, 100, 5 << 20, 1 << 20, true};
    struct Case {
        const char *name;
        bool ended;
        std::optional<core::ProcessNetworkMetrics> metrics;
        core::NetworkThroughputStatus status;
        QStringList keys;
        bool statusLine;
    };
    using S = core::NetworkThroughputStatus;
    // The order of precedence is ended, then metrics, then the status. The first two cases pass
    // the same figures, and only the ended flag makes them disappear. An active status without
    // metrics gives two zero rates but no totals, since no total is known.
    const Case cases[] = {
        {"ended hides figures", true, metrics, S::active, {}, true},
        {"metrics win over a throttled status", false, metrics, S::throttled,
         {"receiveRate", "sendRate", "totalReceived", "totalSent"}, false},
        {"active without metrics reads zero", false, std::nullopt, S::active, {"receiveRate", "sendRate"}, false},
        {"status otherwise", false, std::nullopt, S::unavailableMissingNettop, {}, true},
    };
    for (const Case &c : cases) {
        const Content::Throughput t = Content::ownThroughput(c.ended, c.metrics, c.status);
        QStringList keys;
        for (const InspectorLine &line : t.lines) keys << line.key;
        EXPECT_EQ(keys, c.keys) << c.name;
        // Figures and a status line exclude each other: in these cases a result with lines has no
        // status line, and one without lines has it.
        EXPECT_EQ(t.statusLine.has_value(), c.statusLine) << c.name;
    }
    const Content::Throughput approx = Content::ownThroughput(false, metrics, S::active);
    EXPECT_EQ(approx.lines[0].value, QStringLiteral("~2 kB/s"));
    EXPECT_FALSE(approx.lines[2].value.startsWith(QLatin1Char('~')));  // totals are never marked
    // The zero that stands in for absent metrics carries no "~", unlike the approximate rate
    // above.
    EXPECT_EQ(Content::ownThroughput(false, std::nullopt, S::active).lines[0].value, QStringLiteral("0 kB/s"));
}

TEST(InspectorTabContentTest, EmptyStatesSayWhatHappened) {
    // Starts with a helper that is neither installed nor answering, can be installed, has no task
    // running and has no earlier error.
    InspectorEmptyState::HelperTask helper{{false, false}, true, false, std::nullopt};
    struct Case {
        core::CapabilityState state;
        const char *symbol;
        bool body;
        InspectorEmptyState::Action action;
    };
    // Only the error case has a body. The reasons given to the restricted and helper states,
    // "EPERM" and "x", are not shown, and the helper case has no body because the helper holds no
    // last error yet.
    const Case cases[] = {
        {core::CapabilityState::restricted(QStringLiteral("EPERM")), "eye.slash", false, InspectorEmptyState::Action::none},
        {core::CapabilityState::helperRequired(QStringLiteral("x")), "lock.badge.exclamationmark", false,
         InspectorEmptyState::Action::install},
        {core::CapabilityState::error(5, QStringLiteral("Input/output error")), "exclamationmark.triangle", true,
         InspectorEmptyState::Action::none},
        {core::CapabilityState::notFound(), "cursorarrow.rays", false, InspectorEmptyState::Action::none},
        {core::CapabilityState::terminated(), "xmark.circle.fill", false, InspectorEmptyState::Action::none},
    };
    for (const Case &c : cases) {
        const InspectorEmptyState tab = InspectorEmptyState::forState(c.state, helper);
        EXPECT_EQ(tab.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(tab.body.has_value(), c.body);
        EXPECT_EQ(tab.action, c.action);
    }
    // A process that ended says so; it is not "no process".
    EXPECT_EQ(InspectorEmptyState::forState(core::CapabilityState::terminated(), helper).title,
              QStringLiteral("This process has ended"));
    // The message of a failure is shown, not hidden behind "no process".
    EXPECT_EQ(InspectorEmptyState::forState(core::CapabilityState::error(5, QStringLiteral("Input/output error")), helper).body,
              QStringLiteral("Input/output error"));
    // Even with an empty message, a failure must not share its title with a process that was not
    // found.
    EXPECT_NE(InspectorEmptyState::forState(core::CapabilityState::error(5, {}), helper).title,
              InspectorEmptyState::forState(core::CapabilityState::notFound(), helper).title);

    // Installed but silent: reinstall. While the task runs the button is off; its error is shown after.
    helper.reachability = {true, false};
    EXPECT_EQ(InspectorEmptyState::helperRequired(helper).action, InspectorEmptyState::Action::reinstall);
    helper.running = true;
    EXPECT_FALSE(InspectorEmptyState::helperRequired(helper).actionEnabled);
    helper.running = false;
    // Once the task is idle again, its error becomes the body and the button comes back so the
    // user can retry.
    helper.lastError = QStringLiteral("Authorization was refused.");
    EXPECT_TRUE(InspectorEmptyState::helperRequired(helper).actionEnabled);
    EXPECT_EQ(InspectorEmptyState::helperRequired(helper).body, QStringLiteral("Authorization was refused."));
    // Reinstall is offered only for the installed but silent pair; with both flags true the action
    // goes back to install.
    helper.reachability = {true, true};
    EXPECT_EQ(InspectorEmptyState::helperRequired(helper).action, InspectorEmptyState::Action::install);
    helper.canInstall = false;  // a read-only helper offers nothing that could work
    EXPECT_FALSE(InspectorEmptyState::helperRequired(helper).actionEnabled);
}

TEST(InspectorTabContentTest, HeaderSubtitleAndEnded) {
    using P = core::RowPresentationState;
    const core::ProcessSummary summary = core::ProcessSummary::make({.identity = {42, 7}, .ppid = 1, .name = QStringLiteral("x")});
    struct Case {
        P presentation;
        bool terminated;
        const char *subtitle;
        bool ended;
    };
    // The terminated flag outranks the presentation: a row that ended since the snapshot reads
    // "terminated" once the flag is set. A stale dead row without the flag still shows its parent
    // and does not count as ended.
    const Case cases[] = {
        {P::live, false, "pid 42 \u00b7 ppid 1", false},
        {P::staleDead, false, "pid 42 \u00b7 ppid 1", false},
        {P::pendingSpawned, false, "pid 42 \u00b7 ppid 1", false},
        {P::snapshotEnded, false, "pid 42 \u00b7 ended since snapshot", true},
        {P::snapshotEnded, true, "pid 42 \u00b7 terminated", true},
        {P::live, true, "pid 42 \u00b7 terminated", true},
    };
    for (const Case &c : cases) {
        // The middle dot takes two bytes in these narrow strings, so they must be decoded as
        // UTF-8; Latin-1 would turn it into two characters.
        EXPECT_EQ(InspectorHeader::subtitle(summary, c.presentation, c.terminated), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(InspectorHeader::isEnded(c.presentation, c.terminated), c.ended);
    }
}

TEST(InspectorTabContentTest, HeaderSubtitleFollowsTheLocale) {
    using P = core::RowPresentationState;
    const core::ProcessSummary summary = core::ProcessSummary::make({.identity = {42, 7}, .ppid = 1, .name = QStringLiteral("x")});
    // A default-constructed locale copies the current default, so it has to be taken before the
    // switch.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString terminated = InspectorHeader::subtitle(summary, P::live, true);
    const QString ended = InspectorHeader::subtitle(summary, P::snapshotEnded, false);
    // Both subtitles are finished strings by now, so the default goes back before the checks and a
    // failing check can't leave German behind for later tests.
    QLocale::setDefault(previous);
    EXPECT_EQ(terminated, QStringLiteral("pid 42 \u00b7 beendet"));
    EXPECT_EQ(ended, QStringLiteral("pid 42 \u00b7 seit dem Schnappschuss beendet"));
}

TEST(InspectorTabContentTest, OverviewLines) {
    core::InspectorOverview overview = core::InspectorOverview::from(
        core::ProcessSummary::make({.identity = {9, 1}, .cpuPercent = 312.46, .rssBytes = 3u << 20}), 0);
    const InspectorLines metrics = Content::processMetricLines(overview, std::nullopt);
    // 312.46 is rounded to one decimal, giving 312.5.
    EXPECT_EQ(metrics.front().value, QStringLiteral("312.5%"));  // several cores: never capped
    // A missing second argument leaves its row out instead of showing a dash; passing 4.0 below
    // adds the third row.
    EXPECT_EQ(metrics.size(), 2u);
    EXPECT_EQ(Content::processMetricLines(overview, 4.0).size(), 3u);
    overview.commandLine = core::InspectorFieldAccess::helperRequired(QStringLiteral("needs the helper"));
    // The command line is the last detail line. When it can't be read, its place holds an
    // explanation, which is subdued and set in the normal font; a real command is monospaced.
    const InspectorLine command = Content::detailLines(overview).back();
    EXPECT_TRUE(command.subdued);
    EXPECT_FALSE(command.mono);
    overview.commandLine = core::InspectorFieldAccess::value(QStringLiteral("/bin/sleep 10"));
    EXPECT_TRUE(Content::detailLines(overview).back().mono);
}

}  // namespace
