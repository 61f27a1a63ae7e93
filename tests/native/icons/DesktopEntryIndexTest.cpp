/*
 * Checks how DesktopEntryIndex maps a process, given as pid, Flatpak app ID and executable path,
 * to the path of its desktop entry, or to an empty string. The tests put programs and entries into
 * a FixtureXdgTree, build the index over its folders and ask applicationPathFor. Time comes from a
 * FakeClock, so a change on disk after the first lookup stays unseen until a test advances the
 * clock by kRecheckIntervalNs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "FakeClock.h"
#include "FixtureXdgTree.h"
#include "icons/DesktopEntryIndex.h"
#include "icons/RegularFile.h"
#include "qlm/qlm.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;
using quillmoor::testing::FixtureXdgTree;

class DesktopEntryIndexTest : public ::testing::Test {
protected:
    FixtureXdgTree xdg;
    FakeClock clock;
};

TEST_F(DesktopEntryIndexTest, FindsTheEntryWhoseProgramIsTheExecutable) {
    const std::string editor = xdg.addProgram("editor");
    const std::string viewer = xdg.addProgram("viewer");
    const std::string player = xdg.addProgram("player");
    const std::string shell = xdg.addProgram("sh");
    const std::string editorEntry = xdg.addEntry("editor.desktop", "Exec=" + editor + " %F\n");
    const std::string viewerEntry = xdg.addEntry("viewer.desktop", "Exec=viewer %U\n");  // found through PATH
    // TryExec decides over Exec: the process runs player, and launch-player is never created.
    const std::string playerEntry = xdg.addEntry("player.desktop", "TryExec=player\nExec=launch-player\n");
    xdg.addEntry("script.desktop", "Exec=sh -c 'editor'\n");  // a shell runs many things: never its app
    xdg.addEntry("link.desktop", "Type=Link\nExec=" + viewer + "\n");

    DesktopEntryIndex index(xdg.dirs(), clock);
    struct Case {
        std::string executable;
        std::string expected;
    };
    // The shell has an entry whose Exec starts with it and still gets no answer; an unknown path
    // and an empty one give an empty string too.
    const Case cases[] = {
        {editor, editorEntry}, {viewer, viewerEntry}, {player, playerEntry}, {shell, ""}, {"/usr/bin/none", ""}, {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(index.applicationPathFor({100, "", c.executable}), c.expected) << c.executable;
}

// Entries that cannot be read or are not desktop entries are skipped, each with a debug line saying why;
// usable ones, and hidden ones, pass without a word.
TEST_F(DesktopEntryIndexTest, EntriesItCannotUseAreNamedInDebugLines) {
    // Static because the handler below captures nothing and could not reach a local; clear() drops
    // lines left by an earlier run of this test in the same process.
    static std::vector<std::string> lines;
    lines.clear();
    qlm_set_debug_log_handler([](const char *component, const char *message) {
        lines.push_back(std::string(component) + ": " + message);
    });
    const std::string app = xdg.addProgram("app");
    const std::string good = xdg.addEntry("good.desktop", "Exec=" + app + "\n");
    xdg.addEntry("hidden.desktop", "Hidden=true\n");
    // 300 * 1024 = 307200 bytes, above the limit of 256 KiB = 262144 bytes, so the size alone
    // rules it out.
    const std::string large = xdg.addEntry("large.desktop", std::string(300u * 1024u, '#'));
    const std::string fifo = xdg.path("usr/share/applications/fifo.desktop");
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = xdg.path("usr/share/applications/dangling.desktop");
    std::filesystem::create_symlink(xdg.path("nowhere"), dangling);
    const std::string noGroup = xdg.path("usr/share/applications/plain.desktop");
    // Written directly because addEntry supplies the [Desktop Entry] header, which must be absent
    // here.
    xdg.write("usr/share/applications/plain.desktop", "Exec=" + app + "\n");

    // Built after the handler is set, so the lines are caught whether the folders are read now or
    // at the first lookup.
    DesktopEntryIndex index(xdg.dirs(), clock);
    EXPECT_EQ(index.applicationPathFor({100, "", app}), good);
    // The handler is global: left in place, it would go on collecting lines from later tests.
    qlm_set_debug_log_handler(nullptr);

    const std::vector<std::string> expected = {  // the folder is read in name order
        "applications: desktop entry " + dangling + " skipped: No such file or directory",
        "applications: desktop entry " + fifo + " skipped: not a readable regular file of at most 256 KiB",
        "applications: desktop entry " + large + " skipped: not a readable regular file of at most 256 KiB",
        "applications: desktop entry " + noGroup + " skipped: no [Desktop Entry] group",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(DesktopEntryIndexTest, ResolvesLinkedProgramsToTheirTarget) {
    const std::string real = xdg.addProgram("real-app");
    std::filesystem::create_symlink(real, xdg.path("bin/app"));
    // PATH leads from app to bin/app, a link to real-app. The index has to keep the link's target,
    // or the lookup by the real path would miss.
    const std::string entry = xdg.addEntry("app.desktop", "Exec=app\n");
    DesktopEntryIndex index(xdg.dirs(), clock);
    // /proc/PID/exe names the resolved file.
    EXPECT_EQ(index.applicationPathFor({100, "", real}), entry);
}

TEST_F(DesktopEntryIndexTest, EarlierDataFoldersHideTheSameDesktopId) {
    const std::string app = xdg.addProgram("app");
    const std::string tool = xdg.addProgram("tool");
    xdg.addEntry("app.desktop", "Exec=" + app + "\n");
    // Same ID as the entry in usr/share, but in the user's data folder, which comes first.
    const std::string userApp = xdg.addEntry("app.desktop", "Exec=" + app + " --user\n", "home/.local/share");
    xdg.addEntry("vendor/tool.desktop", "Exec=" + tool + "\n");
    // The user hid vendor-tool.desktop (the ID of vendor/tool.desktop).
    xdg.write("home/.local/share/applications/vendor-tool.desktop", "[Desktop Entry]\nHidden=true\n");

    DesktopEntryIndex index(xdg.dirs(), clock);
    EXPECT_EQ(index.applicationPathFor({100, "", app}), userApp);
    // A hidden entry still takes its ID: the search does not fall back to the usable file in
    // usr/share.
    EXPECT_EQ(index.applicationPathFor({100, "", tool}), "");
}

TEST_F(DesktopEntryIndexTest, ASandboxedProcessBelongsToItsFlatpakApp) {
    // Exec names the flatpak launcher, not the program inside the sandbox, so the match has to
    // come from the app ID.
    const std::string exported = xdg.addEntry("org.example.Paint.desktop",
                                              "Exec=/usr/bin/flatpak run org.example.Paint\nX-Flatpak=org.example.Paint\n");
    const std::string editor = xdg.addProgram("editor");
    const std::string editorEntry = xdg.addEntry("editor.desktop", "Exec=" + editor + "\n");
    DesktopEntryIndex index(xdg.dirs(), clock);
    EXPECT_EQ(index.applicationPathFor({321, "org.example.Paint", "/app/bin/paint"}), exported);
    // The same path without an app ID: only the executable is left to go by, and no entry names
    // it.
    EXPECT_EQ(index.applicationPathFor({322, "", "/app/bin/paint"}), "");
    // The app decides over the executable; an app without an entry leaves the executable to decide.
    EXPECT_EQ(index.applicationPathFor({323, "org.example.Paint", editor}), exported);
    EXPECT_EQ(index.applicationPathFor({324, "org.example.Unknown", editor}), editorEntry);
}

TEST_F(DesktopEntryIndexTest, RebuildsWhenAFolderChangesButNotBeforeTheRecheckInterval) {
    const std::string app = xdg.addProgram("late");
    DesktopEntryIndex index(xdg.dirs(), clock);
    // By this lookup at the latest the folders have been read, so the entries added below can only
    // appear through a rebuild.
    EXPECT_EQ(index.applicationPathFor({100, "", app}), "");

    const std::string entry = xdg.addEntry("late.desktop", "Exec=" + app + "\n");
    // The folder may not exist before: the user's applications folder is created on the fly here.
    const std::string userEntry = xdg.addEntry("late2.desktop", "Exec=" + app + "\n", "home/.local/share");
    // The clock has not moved, so the old answer stands although both folders have changed.
    EXPECT_EQ(index.applicationPathFor({100, "", app}), "");
    // Exactly one interval is enough: the recheck is due when it has passed, not some time later.
    clock.advance(DesktopEntryIndex::kRecheckIntervalNs);
    // Both entries name the same program under different IDs, so neither hides the other; the one
    // in the user's folder wins by folder order.
    EXPECT_EQ(index.applicationPathFor({100, "", app}), userEntry);

    // A removal counts as a change too: after the next interval the entry in usr/share answers.
    std::filesystem::remove(userEntry);
    clock.advance(DesktopEntryIndex::kRecheckIntervalNs);
    EXPECT_EQ(index.applicationPathFor({100, "", app}), entry);
}

// A rescan reads entry files of unknown size, perhaps on a mount that stopped answering: while it is stuck,
// readers (the poll, the inspector) go on with the index as it was.
TEST_F(DesktopEntryIndexTest, ReadersDoNotWaitForARescan) {
    const std::string app = xdg.addProgram("app");
    const std::string entry = xdg.addEntry("app.desktop", "Exec=" + app + "\n");
    // Once counted down, the latch stays open, so later reads of slow.desktop pass straight
    // through.
    std::latch release(1);
    std::atomic<bool> stuck{false};
    const std::string slow = xdg.path("usr/share/applications/slow.desktop");
    // The file reader is passed in, so the test can hold up one file. slow.desktop does not exist
    // yet, so the first lookup cannot get stuck on it.
    DesktopEntryIndex index(xdg.dirs(), clock,
                            [&](const std::string &path, size_t maxBytes) {
                                if (path == slow) {
                                    stuck = true;
                                    release.wait();
                                }
                                return readRegularFile(path, maxBytes);
                            });
    EXPECT_EQ(index.applicationPathFor({100, "", app}), entry);

    xdg.addEntry("slow.desktop", "Exec=" + xdg.addProgram("slow") + "\n");
    clock.advance(DesktopEntryIndex::kRecheckIntervalNs);
    // This lookup finds the interval over and does the rescan itself, so it hangs in the reader
    // above. std::launch::async gives it a thread at once; a deferred task would not start before
    // get(), and the wait for stuck would never end.
    auto rescan = std::async(std::launch::async, [&] { return index.applicationPathFor({100, "", app}); });
    while (!stuck) std::this_thread::yield();

    // The rescan is now known to be held inside slow.desktop, so this lookup overlaps it and must
    // be served from the old index.
    auto reader = std::async(std::launch::async, [&] { return index.applicationPathFor({100, "", app}); });
    // The limit only keeps a regression from hanging the suite.
    const bool answered = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Opened before the results are checked, whatever the answer was: futures from std::async wait
    // for their task when destroyed, so a closed latch would hang the test on its way out.
    release.count_down();
    EXPECT_TRUE(answered);
    EXPECT_EQ(reader.get(), entry);
    EXPECT_EQ(rescan.get(), entry);
    // The old index did not know this program. Finding it without moving the clock again shows
    // that the rescan's result was taken over.
    EXPECT_EQ(index.applicationPathFor({100, "", xdg.path("bin/slow")}), xdg.path("usr/share/applications/slow.desktop"));
}

}  // namespace
}  // namespace quillmoor::native
