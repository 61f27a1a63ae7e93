/*
 * Checks how CodeSigningReader turns what a SigningInformationSource reports about an executable
 * into the short texts of an Enrichment, and how enrich copies those into a SecurityDetail.
 * FakeSource stands in for the package database: a test sets its info, calls the reader, and may
 * look at reads to see whether the source was asked. ProcessSigningSummary is tested on top of the
 * same reader. The last test alone uses the real source and skips itself where there is no package
 * database.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "Inspection/CodeSigningReader.h"

namespace quillmoor::core {
namespace {

class FakeSource final : public SigningInformationSource {
public:
    SigningInformation info;
    // Mutable because read is const in the interface yet has to count its calls.
    mutable int reads = 0;
    SigningInformation read(const QString &, int32_t) const override {
        ++reads;
        return info;
    }
};

// The keys are sorted before the list is cut to six, so the shuffled nine show a to f and an
// ellipsis while the count still says 9. Exactly six keys get no ellipsis.
TEST(CodeSigningReaderSummary, ListsAtMostSixKeys) {
    struct Case {
        QStringList keys;
        QString expected;
    } cases[] = {
        {{}, "none"},
        {{"cap_b"}, "1 keys (cap_b)"},
        {{"f", "a", "c", "b", "e", "d"}, "6 keys (a, b, c, d, e, f)"},
        {{"g", "f", "a", "c", "b", "e", "d", "h", "i"}, "9 keys (a, b, c, d, e, f\u2026)"},
        {{"b", "B", "a"}, "3 keys (B, a, b)"},  // plain, case-sensitive order
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CodeSigningReader::entitlementsSummary(c.keys), c.expected);
    }
}

TEST(CodeSigningReaderEnrich, FromAPackage) {
    FakeSource source;
    // The values are package, version, whether it comes from a package, whether the origin is
    // known, and the capabilities. An empty capability list means they were read and there are
    // none, hence "none" and the approximate flag set.
    source.info = {"coreutils", "9.1-1", true, true, QStringList()};
    CodeSigningReader reader(source);
    auto e = reader.loadEnrichment("/usr/bin/sleep");
    EXPECT_EQ(e, (CodeSigningReader::Enrichment{"", "", "coreutils 9.1-1", "none", true, "Debian package coreutils"}));

    // No capability list at all, unlike an empty one, leaves the summary blank and the approximate
    // flag off.
    source.info = {"", "", false, true, std::nullopt};
    e = reader.loadEnrichment("/home/me/a.out");
    EXPECT_EQ(e, (CodeSigningReader::Enrichment{"", "", "", "", false, "not from a package"}));

    // When the origin is unknown the text stays blank, because "not from a package" would claim
    // more than was read.
    source.info = {"", "", false, false, std::nullopt};
    EXPECT_EQ(reader.loadEnrichment("/x").gatekeeperOrigin, "");

    const int before = source.reads;
    EXPECT_EQ(reader.loadEnrichment(""), CodeSigningReader::Enrichment{});
    EXPECT_EQ(source.reads, before);  // nothing read for an empty path
}

TEST(CodeSigningReaderEnrich, FillsOnlyEmptyMembers) {
    FakeSource source;
    source.info = {"pkg", "1", true, true, QStringList{"cap_net_raw"}};
    CodeSigningReader reader(source);
    SecurityDetail d;
    d.signingStatus = "signed";
    d.teamID = "kept";
    d.entitlementsSummary = "mine";
    // The flag describes the summary text, so the two go together: a summary that is kept must
    // keep its flag, or the caller's own text would be marked approximate.
    d.entitlementsApproximate = false;
    d.architecture = "arm64";
    reader.enrich("/p", d);
    EXPECT_EQ(d.teamID, "kept");
    EXPECT_EQ(d.signingAuthority, "pkg 1");
    EXPECT_EQ(d.gatekeeperOrigin, "Debian package pkg");
    EXPECT_EQ(d.entitlementsSummary, "mine");
    EXPECT_FALSE(d.entitlementsApproximate);
    EXPECT_EQ(d.signingStatus, "signed");
    EXPECT_EQ(d.architecture, "arm64");

    // With nothing filled in beforehand, the summary and its flag both come from the source.
    SecurityDetail fresh;
    reader.enrich("/p", fresh);
    EXPECT_EQ(fresh.entitlementsSummary, "1 keys (cap_net_raw)");
    EXPECT_TRUE(fresh.entitlementsApproximate);
}

// A set the file grants only in other user namespaces is said apart from what the process holds, with
// where it holds, in the current language.
TEST(CodeSigningReaderEnrich, SaysWhereASetThatHoldsOnlyElsewhereHolds) {
    // Holds the default locale from before the loop. It is put back at the end, since a default
    // left at German would carry over into later tests of the same program.
    const QLocale previous;
    FakeSource source;
    CodeSigningReader reader(source);
    const QStringList both{"cap_sys_admin", "cap_net_raw"};
    struct Case {
        const char *name;
        QLocale::Language language;
        std::optional<QStringList> here;
        std::optional<CapabilitiesElsewhere> elsewhere;
        QString expected;
    } cases[] = {
        {"only here", QLocale::English, both, std::nullopt, "2 keys (cap_net_raw, cap_sys_admin)"},
        {"only where uid 1101 is root", QLocale::English, QStringList(), CapabilitiesElsewhere{both, 1101},
         "none; the file's 2 keys (cap_net_raw, cap_sys_admin) hold only in user namespaces whose root is uid 1101"},
        {"the process's own beside", QLocale::English, QStringList{"cap_kill"}, CapabilitiesElsewhere{both, 1101},
         "1 keys (cap_kill); the file's 2 keys (cap_net_raw, cap_sys_admin) hold only in user namespaces whose root "
         "is uid 1101"},
        {"a root this program cannot name", QLocale::English, QStringList(), CapabilitiesElsewhere{},
         "none; the file's capabilities hold only in other user namespaces"},
        {"in German", QLocale::German, QStringList(), CapabilitiesElsewhere{both, 65534},
         "none; die 2 keys (cap_net_raw, cap_sys_admin) der Datei gelten nur in User-Namespaces, deren root UID 65534 "
         "ist"},
        {"nothing readable", QLocale::English, std::nullopt, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(c.language));
        source.info = {"", "", false, true, c.here, false, c.elsewhere};
        const CodeSigningReader::Enrichment e = reader.loadEnrichment("/tmp/copy", 42);
        EXPECT_EQ(e.entitlementsSummary, c.expected) << c.name;
        // The flag follows whether the process's own set could be read, even if that set is empty;
        // what holds elsewhere does not change it.
        EXPECT_EQ(e.entitlementsApproximate, c.here.has_value()) << c.name;
    }
    QLocale::setDefault(previous);
}

// A blank path and a source that knows nothing both give no identity, while package and version
// joined form the authority.
TEST(ProcessSigningSummaryIdentity, PrefersTheAuthority) {
    FakeSource source;
    CodeSigningReader reader(source);
    EXPECT_FALSE(ProcessSigningSummary::signingIdentity("   ", reader).has_value());
    EXPECT_FALSE(ProcessSigningSummary::signingIdentity("/bin/x", reader).has_value());
    source.info = {"coreutils", "9.1-1", true, true, std::nullopt};
    EXPECT_EQ(ProcessSigningSummary::signingIdentity(" /usr/bin/sleep ", reader), "coreutils 9.1-1");
}

TEST(CodeSigningReaderLive, PackagedExecutable) {
    SigningInformation info = NativeSigningInformationSource().read("/usr/bin/sleep", 0);
    if (!info.originKnown) {
        GTEST_SKIP() << "no package database here";
    }
    auto identity = ProcessSigningSummary::signingIdentity("/usr/bin/sleep");
    ASSERT_TRUE(identity.has_value());
    // Only the package name is compared, because the version depends on the system the test runs
    // on.
    EXPECT_TRUE(identity->startsWith("coreutils ")) << identity->toStdString();
}

}  // namespace
}  // namespace quillmoor::core
