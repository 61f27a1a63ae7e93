/*
 * Checks a 64-bit hash, the conversion of paths to file URIs and a desktop entry parser, mostly
 * against tables of inputs and expected results. Each function takes a string and is judged by its
 * return value alone, so the tests need no files.
 */
#include <gtest/gtest.h>

#include "icons/DesktopEntry.h"
#include "icons/FileUri.h"
#include "icons/SipHash13.h"

namespace quillmoor::native {
namespace {

TEST(SipHash13, MatchesReferenceValuesWithZeroKeys) {
    // Reference values from an independent SipHash-1-3 implementation, keys zero.
    struct Case {
        std::string input;
        uint64_t expected;
    };
    // The final FF byte of each input is part of the hashed data.
    const Case cases[] = {
        {std::string("\xFF"), 0x30406ea523c53defull},
        {std::string("a\xFF"), 0x719b50b9a4f0e9f3ull},
        {std::string("/usr/share/applications/org.gnome.Calculator.desktop\xFF"), 0xe59510bb5cdeece1ull},
    };
    for (const Case &c : cases) EXPECT_EQ(sipHash13(c.input), c.expected) << c.input;
}

TEST(FileUri, PercentEncodesEverythingButUnreservedBytes) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // Encoding works byte by byte, so the two bytes of "é" give two escapes, while slashes stay as
    // they are. Invalid UTF-8 is replaced first and the replacement's three bytes are then
    // encoded; the overlong pair C0 AF gives two replacements, one for each byte.
    const Case cases[] = {
        {"/a/b-c_d.e~f/G9.png", "file:///a/b-c_d.e~f/G9.png"},
        {"/My Icons/x.png", "file:///My%20Icons/x.png"},
        {"/caf\xC3\xA9", "file:///caf%C3%A9"},
        {"/50%+#?", "file:///50%25%2B%23%3F"},
        {"/bad\xFFz", "file:///bad%EF%BF%BDz"},       // invalid byte becomes U+FFFD
        {"/cut\xC3", "file:///cut%EF%BF%BD"},          // truncated sequence
        {"/over\xC0\xAF", "file:///over%EF%BF%BD%EF%BF%BD"},  // overlong encoding
    };
    for (const Case &c : cases) EXPECT_EQ(fileUri(c.path), c.expected) << c.path;
}

TEST(DesktopEntry, ReadsTheMainGroupsKeys) {
    // The file text holds a backslash and an s in the icon name, the format's escape for a space.
    // The translated Icon[de] and the keys of the action group come later and must not overwrite
    // the main values.
    const auto entry = DesktopEntry::parse(
        "# comment\n[Desktop Entry]\nType=Application\nExec=\"/opt/My App/bin/run\" --flag %U\n"
        "Icon=my\\sicon\nIcon[de]=other\nX-Flatpak=org.example.App\n"
        "[Desktop Action new]\nExec=/usr/bin/other\nIcon=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->execProgram, "/opt/My App/bin/run");
    EXPECT_EQ(entry->program(), "/opt/My App/bin/run");
    EXPECT_EQ(entry->icon, "my icon");
    EXPECT_EQ(entry->flatpakId, "org.example.App");
    EXPECT_FALSE(entry->hidden);

    const auto withTryExec = DesktopEntry::parse("[Desktop Entry]\nTryExec=real\nExec=wrapper %f\nHidden=true\n");
    ASSERT_TRUE(withTryExec);
    // TryExec wins over Exec here, where Exec alone would give "wrapper".
    EXPECT_EQ(withTryExec->program(), "real");
    EXPECT_TRUE(withTryExec->hidden);

    EXPECT_FALSE(DesktopEntry::parse("[Something Else]\nExec=x\n"));
}

TEST(DesktopEntry, FirstExecArgumentFollowsTheQuotingRules) {
    struct Case {
        std::string exec;
        std::string expected;
    };
    // Leading spaces are skipped and an unquoted argument ends at the next space. Inside quotes
    // spaces are kept and a backslash before a quote yields the bare quote.
    const Case cases[] = {
        {"firefox %u", "firefox"},
        {"  /usr/bin/app", "/usr/bin/app"},
        {"\"/opt/a b/app\" --x", "/opt/a b/app"},
        {"\"/opt/q\\\"uote\"", "/opt/q\"uote"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(firstExecArgument(c.exec), c.expected) << c.exec;
}

}  // namespace
}  // namespace quillmoor::native
