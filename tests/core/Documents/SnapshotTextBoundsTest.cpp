// Texts of a snapshot document past their bound are cut at decode, with the cut shown; texts within it stay.
#include <gtest/gtest.h>

#include <functional>

#include "../support/SnapshotDocumentFixtures.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Documents/SnapshotTextBounds.h"

using namespace quillmoor::core;
using quillmoor::core::testing::SnapshotDocumentFixtures;

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr qsizetype kMiB = 1 << 20;

// Fills an absent text first so that there is something to refer to; calling it can therefore
// change the document.
QString &present(std::optional<QString> &text) {
    if (!text) text.emplace();
    return *text;
}

// The accessor returns a reference into whichever document it is given, so one function serves to
// set the long text, read the cut one and put the original back.
struct Field {
    const char *what;
    qsizetype bound;
    std::function<QString &(QlmSnapshotDocument &)> text;
};

std::vector<Field> fields() {
    using B = SnapshotTextBounds;
    return {
        {"name", B::maxNameLength, [](QlmSnapshotDocument &d) -> QString & { return d.capture.processes[1].name; }},
        {"executablePath", B::maxPathLength,
         [](QlmSnapshotDocument &d) -> QString & { return d.capture.processes[1].executablePath; }},
        {"appBundlePath", B::maxPathLength,
         [](QlmSnapshotDocument &d) -> QString & { return d.capture.processes[0].appBundlePath; }},
        {"iconURI", B::maxPathLength,
         [](QlmSnapshotDocument &d) -> QString & { return present(d.capture.processes[0].iconURI); }},
        {"capture name", B::maxOtherTextLength, [](QlmSnapshotDocument &d) -> QString & { return d.capture.name; }},
        {"appVersion", B::maxOtherTextLength, [](QlmSnapshotDocument &d) -> QString & { return d.appVersion; }},
        {"hostName", B::maxOtherTextLength,
         [](QlmSnapshotDocument &d) -> QString & { return present(d.hostSummary.hostName); }},
        {"osVersion", B::maxOtherTextLength, [](QlmSnapshotDocument &d) -> QString & { return d.hostSummary.osVersion; }},
        {"presentation", B::maxOtherTextLength,
         [](QlmSnapshotDocument &d) -> QString & { return d.capture.rowStates[0].presentation; }},
    };
}

// std::get throws if encoding or decoding returned an error, so a failure ends the test instead of
// comparing a wrong value.
QlmSnapshotDocument decodeEncoded(const QlmSnapshotDocument &document) {
    const auto decoded = SnapshotDocumentCodec::decode(std::get<QByteArray>(SnapshotDocumentCodec::encode(document)));
    return std::get<QlmSnapshotDocument>(decoded);
}

TEST(SnapshotTextBoundsTest, LongTextsAreCutAtDecodeWithTheCutShown) {
    for (const Field &field : fields()) {
        for (const qsizetype length : {kMiB, 4 * kMiB}) {
            SCOPED_TRACE(std::string(field.what) + " of " + std::to_string(length));
            QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
            // A reference, so the assignment below changes the document itself. The same text
            // later replaces the cut one in the decoded copy, which leaves the comparison to find
            // any other difference.
            QString &text = field.text(document);
            text = QString(length, QLatin1Char('n'));
            QlmSnapshotDocument decoded = decodeEncoded(document);
            const QString &read = field.text(decoded);
            // The ellipsis counts towards the bound: what remains of the text is one unit shorter
            // than the bound.
            EXPECT_EQ(read.size(), field.bound);
            EXPECT_EQ(read.back(), kEllipsis);
            EXPECT_EQ(read.first(field.bound - 1), QString(field.bound - 1, QLatin1Char('n')));
            // Nothing else changes.
            field.text(decoded) = text;
            EXPECT_EQ(decoded, document);
        }
    }
}

TEST(SnapshotTextBoundsTest, TextsWithinTheirBoundAreKeptAsWritten) {
    for (const Field &field : fields()) {
        SCOPED_TRACE(field.what);
        QlmSnapshotDocument document = SnapshotDocumentFixtures::v1Document();
        // Exactly at the bound, the longest text that must pass untouched; a cut that began one
        // unit early would show here.
        field.text(document) = QString(field.bound, QLatin1Char('k'));
        EXPECT_EQ(decodeEncoded(document), document);
    }
}

TEST(SnapshotTextBoundsTest, ACutNeverSplitsASurrogatePair) {
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
    ASSERT_EQ(clef.size(), 2);
    const QString text = QStringLiteral("ab") + clef + QStringLiteral("cd");
    // The ellipsis takes one of the 4 units, leaving 3: a, b and the first half of the pair. That
    // half is dropped, so the result has 3 units, one under the limit.
    EXPECT_EQ(SnapshotTextBounds::cut(text, 4), QStringLiteral("ab") + kEllipsis);  // the pair would be halved
    // Here 4 units remain beside the ellipsis, enough for a, b and the whole pair.
    EXPECT_EQ(SnapshotTextBounds::cut(text, 5), QStringLiteral("ab") + clef + kEllipsis);
    // All 6 units fit, so no ellipsis is added.
    EXPECT_EQ(SnapshotTextBounds::cut(text, 6), text);
}

}  // namespace
