/*
 * Checks how the overview tab's data is put together in steps. InspectorOverview::from fills in
 * what the process row knows and puts a dash where it knows nothing, mergeCommandLine turns the
 * result of an arguments query into a displayable field, and patchMetrics refreshes an existing
 * overview from a newer row and, if given, a security result. All three are called directly with
 * values made here, so no process is inspected.
 */
#include <gtest/gtest.h>

#include <pwd.h>

#include "Inspection/InspectorOverview.h"
#include "../support/ProcessFixtures.h"

namespace quillmoor::core {
namespace {

const QString kDash = QStringLiteral("\u2014");

TEST(InspectorOverviewFrom, TakesTheRowAndPlaceholders) {
    // The empty name is there to show the dash; uid and status are set below because the helper
    // function does not take them.
    ProcessSummary summary = testing::row(42, 1, "", 12.5, 4096, 0);
    summary.uid = 0;
    summary.status = ProcessStatus::zombie;
    InspectorOverview o = InspectorOverview::from(summary, 3);
    EXPECT_EQ(o.pid, 42);
    EXPECT_EQ(o.processName, kDash);
    EXPECT_EQ(o.executablePath, kDash);
    // Looked up rather than written as a literal, so the test also holds on a system that names
    // uid 0 differently.
    EXPECT_EQ(o.userName, QString::fromUtf8(::getpwuid(0)->pw_name));
    EXPECT_EQ(o.status, "zombie");
    EXPECT_EQ(o.childCount, 3);
    EXPECT_EQ(o.startTime, kDash);
    EXPECT_EQ(o.architecture, kDash);
    EXPECT_EQ(o.commandLine, InspectorFieldAccess::value(kDash));

    // Without an entry in the user database the name falls back to the number.
    summary.uid = 3999999;  // nobody has it
    summary.identity.startTimeUnixMs = 1'700'000'000'000;
    InspectorOverview other = InspectorOverview::from(summary, 0);
    EXPECT_EQ(other.userName, "uid 3999999");
    // Only checks that a known start time replaces the dash, not how it is written.
    EXPECT_NE(other.startTime, kDash);
}

TEST(InspectorOverviewBuilderMerge, CommandLineByState) {
    using R = CapabilityResult<QString>;
    // A field shown earlier, which the merge may keep when the new result says nothing better.
    const auto preserved = InspectorFieldAccess::helperRequired("kept");
    struct Case {
        const char *name;
        // Empty means that no arguments query was made, which is different from a query that
        // brought back no data.
        std::optional<R> result;
        std::optional<InspectorFieldAccess> preserved;
        InspectorFieldAccess expected;
    } cases[] = {
        {"none", std::nullopt, std::nullopt, InspectorFieldAccess::value(kDash)},
        {"none keeps", std::nullopt, preserved, preserved},
        {"available trimmed", R{CapabilityState::available(), QString(" /bin/ls -l \n")}, std::nullopt,
         InspectorFieldAccess::value("/bin/ls -l")},
        {"available blank", R{CapabilityState::available(), QString("  ")}, std::nullopt, InspectorFieldAccess::value(kDash)},
        {"available without data", R{CapabilityState::available(), std::nullopt}, std::nullopt,
         InspectorFieldAccess::value(kDash)},
        {"restricted", R{CapabilityState::restricted("no"), std::nullopt}, std::nullopt, InspectorFieldAccess::restricted("no")},
        {"error becomes restricted", R{CapabilityState::error(5, "boom"), std::nullopt}, std::nullopt,
         InspectorFieldAccess::restricted("boom")},
        {"error without message", R{CapabilityState::error(5, ""), std::nullopt}, std::nullopt,
         InspectorFieldAccess::restricted("The command line of this process is not available.")},
        {"helper", R{CapabilityState::helperRequired(""), std::nullopt}, std::nullopt,
         InspectorFieldAccess::helperRequired("Reading the command line of this process needs the privileged helper.")},
        {"not found keeps", R{CapabilityState::notFound(), std::nullopt}, preserved, preserved},
        {"terminated drops", R{CapabilityState::terminated(), std::nullopt}, preserved, InspectorFieldAccess::value(kDash)},
    };
    // A result with a message of its own shows that message, and an empty one gets a standard
    // text. The earlier field survives only when there is no result or the answer is not found; a
    // terminated process drops it for the dash.
    for (const Case &c : cases) {
        EXPECT_EQ(InspectorOverviewBuilder::mergeCommandLine(c.result, c.preserved), c.expected) << c.name;
    }
}

TEST(InspectorOverviewBuilderPatch, FreshFiguresAndArchitecture) {
    ProcessSummary summary = testing::row(42, 1, "p", 1, 100);
    InspectorOverview base = InspectorOverview::from(summary, 0);
    // Not part of the row, so it can be in the patched overview only if patchMetrics carries it
    // over.
    base.commandLine = InspectorFieldAccess::value("p --x");
    // Changed after base was built, so the new figures below can only come from the row passed to
    // patchMetrics.
    summary.cpuPercent = 55;
    summary.rssBytes = 999;
    summary.status = ProcessStatus::running;
    // With this flag set and no architecture known, the text becomes the dash followed by
    // "(emulated)".
    summary.flags = 0x80000;

    SecurityDetail detail;
    // A dash in the security result counts as no architecture, which lets the flag decide.
    detail.architecture = kDash;
    InspectorOverview patched =
        InspectorOverviewBuilder::patchMetrics(base, summary, 4, CapabilityResult<SecurityDetail>{CapabilityState::available(), detail});
    EXPECT_EQ(patched.cpuPercent, 55);
    EXPECT_EQ(patched.rssBytes, 999u);
    EXPECT_EQ(patched.status, "running");
    EXPECT_EQ(patched.childCount, 4);
    EXPECT_EQ(patched.commandLine, base.commandLine);
    EXPECT_EQ(patched.architecture, kDash + " (emulated)");
    // Patching again without a security result leaves the text alone, so the suffix is not added a
    // second time on each refresh.
    EXPECT_EQ(InspectorOverviewBuilder::patchMetrics(patched, summary, 4, std::nullopt).architecture, patched.architecture);

    detail.architecture = "arm64";  // the security result wins over the flag, whatever its state
    EXPECT_EQ(InspectorOverviewBuilder::patchMetrics(base, summary, 4,
                                                     CapabilityResult<SecurityDetail>{CapabilityState::terminated(), detail})
                  .architecture,
              "arm64");
}

}  // namespace
}  // namespace quillmoor::core
