/*
 * Checks DesktopEntry::parse, which turns the text of an entry into its fields or into nothing,
 * and firstExecArgument, which takes the program out of an Exec value.
 */
#include <gtest/gtest.h>

#include "icons/DesktopEntry.h"

namespace quillmoor::native {
namespace {

TEST(DesktopEntry, ReadsTheMainGroupsKeys) {
    // Icon[de] and the keys of the action group must not replace the main group's values, and the
    // \s in Icon is the escape for a space.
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
    EXPECT_EQ(withTryExec->program(), "real");
    EXPECT_TRUE(withTryExec->hidden);

    // Without a [Desktop Entry] group there is no entry at all, not an empty one.
    EXPECT_FALSE(DesktopEntry::parse("[Something Else]\nExec=x\n"));
}

TEST(DesktopEntry, FirstExecArgumentFollowsTheQuotingRules) {
    struct Case {
        std::string exec;
        std::string expected;
    };
    // In the fourth case the backslash keeps the inner quote from ending the argument, and is
    // itself dropped.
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
