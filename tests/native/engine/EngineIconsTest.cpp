// The engine with the real application index and icon cache over a fixture XDG tree and /proc tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "FakeClock.h"
#include "FakeProcTree.h"
#include "FixtureXdgTree.h"
#include "engine/ProcessTreeEngine.h"
#include "enumeration/ProcessEnumerator.h"
#include "icons/DesktopEntryIndex.h"
#include "icons/DesktopIconRenderer.h"
#include "icons/FileUri.h"
#include "icons/IconCache.h"
#include "icons/PngCodec.h"
#include "icons/RegularFile.h"

namespace quillmoor::native {
namespace {

using namespace std::chrono_literals;
using quillmoor::testing::FakeClock;
using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;
using quillmoor::testing::FixtureXdgTree;

// Holds what outlives an engine: the XDG tree with its icon cache folder, the /proc tree and the
// clock. A second makeEngine() in one test therefore finds the files the first engine left. Work
// done beside the polls is awaited through enumerator and icons, which belong to the engine made
// last.
class EngineIconsTest : public ::testing::Test {
protected:
    EngineIconsTest() {
        xdg.addHicolorTheme();
        editorSource = xdg.addPngIcon("org.example.Editor", 48, 0, 200, 0);
        xdg.addSvgIcon("viewer");
        editorEntry = xdg.addEntry("org.example.Editor.desktop",
                                   "Exec=editor %F\nIcon=org.example.Editor\n");
        // This Exec line holds what addProgram returns, while the editor's is a bare command name,
        // so both forms have to lead from a running executable to its entry.
        viewerEntry = xdg.addEntry("viewer.desktop", "Exec=" + xdg.addProgram("viewer") + "\nIcon=viewer\n");
        // Has no executable and so no application: the process that must stay without an icon.
        tree.addProcess(FakeProcess{.pid = 1, .ppid = 0, .comm = "init", .uid = 0});
        tree.addProcess(FakeProcess{.pid = 10, .comm = "editor", .exe = xdg.addProgram("editor")});
        // A second process of the editor's program, to show that both get the same application and
        // the same icon.
        tree.addProcess(FakeProcess{.pid = 11, .comm = "editor", .exe = xdg.path("bin/editor")});
        tree.addProcess(FakeProcess{.pid = 12, .comm = "viewer", .exe = xdg.path("bin/viewer")});
    }

    // A fresh engine with its own icon cache, as after a restart of the program.
    std::unique_ptr<ProcessTreeEngine> makeEngine() {
        const XdgDirectories dirs = xdg.dirs();
        EngineDependencies deps;
        // Also kept in the fixture, because the tests wait on it for the executable facts.
        enumerator = std::make_shared<ProcessEnumerator>(
            tree.root(), std::make_shared<DesktopEntryIndex>(dirs, clock),
            EnumeratorSettings{100, 4096, 0});
        deps.enumerator = enumerator;
        deps.clock = &clock;
        auto cache = std::make_unique<IconCache>(
            std::make_unique<DesktopIconRenderer>(dirs.iconCacheDirectory(),
                                                  IconThemeLookup(dirs.iconThemeSearchPath(), {}), 32),
            0ns);
        // Taken before the move, after which the engine's dependencies own the cache. The pointer
        // is valid only while that engine lives and must not be used between its end and the next
        // makeEngine().
        icons = cache.get();
        deps.icons = std::move(cache);
        return std::make_unique<ProcessTreeEngine>(EngineConfig{}, std::move(deps));
    }

    std::vector<ProcessRecord> poll(ProcessTreeEngine &engine) {
        // One second in nanoseconds, so no two polls happen at the same time on the fake clock.
        clock.advance(1'000'000'000u);
        auto result = engine.poll();
        // Thrown because a gtest ASSERT cannot be used in a function that returns a value; gtest
        // reports the exception as a failure of the test.
        if (!result.ok()) throw std::runtime_error(result.error().message());
        return result.value().snapshot.processes;
    }

    // The reference points into the caller's list, so a result used beyond one statement needs a
    // list that is kept.
    static const ProcessRecord &byPid(const std::vector<ProcessRecord> &records, int32_t pid) {
        for (const auto &r : records) {
            if (r.pid == pid) return r;
        }
        throw std::out_of_range("pid");
    }

    std::string cachedFile(const std::string &uri) const {
        const std::string folder = xdg.path("cache/quillmoor/icons/v1/");
        // rfind with position 0 can match only at the start, which makes this a prefix check. What
        // follows the prefix is used as the file name without any percent-decoding.
        EXPECT_EQ(uri.rfind(fileUri(folder), 0), 0u) << uri;
        return folder + uri.substr(fileUri(folder).size());
    }

    FixtureXdgTree xdg;
    FakeProcTree tree;
    FakeClock clock;
    std::shared_ptr<ProcessEnumerator> enumerator;
    // Null until makeEngine() has run.
    IconCache *icons = nullptr;
    std::string editorEntry;
    std::string editorSource;
    std::string viewerEntry;
};

TEST_F(EngineIconsTest, ProcessesCarryTheirApplicationAndThenItsIcon) {
    auto engine = makeEngine();
    // The application is worked out beside the poll and shows from a later one.
    auto records = poll(*engine);
    for (const auto &r : records) EXPECT_EQ(r.app_bundle_path, "") << r.pid;
    // The first poll only starts this work. Without the wait, the next poll might still come too
    // early to show the applications.
    ASSERT_TRUE(enumerator->waitForExecutableFacts());
    records = poll(*engine);
    EXPECT_EQ(byPid(records, 10).app_bundle_path, editorEntry);
    EXPECT_EQ(byPid(records, 11).app_bundle_path, editorEntry);
    EXPECT_EQ(byPid(records, 12).app_bundle_path, viewerEntry);
    EXPECT_EQ(byPid(records, 1).app_bundle_path, "");
    // The first poll that sees an application never waits for its icon.
    for (const auto &r : records) EXPECT_FALSE(r.icon_uri) << r.pid;

    // The poll before this one made the applications known and so set off their icons; once the
    // cache is idle, the next poll can pick them up.
    ASSERT_TRUE(icons->waitUntilIdle(10s));
    records = poll(*engine);
    ASSERT_TRUE(byPid(records, 10).icon_uri);
    EXPECT_EQ(byPid(records, 11).icon_uri, byPid(records, 10).icon_uri);
    ASSERT_TRUE(byPid(records, 12).icon_uri);
    EXPECT_FALSE(byPid(records, 1).icon_uri);
    for (int32_t pid : {10, 12}) {
        const std::string file = cachedFile(*byPid(records, pid).icon_uri);
        const auto image = decodePng(readRegularFile(file, 1 << 20).value_or(""), 64);
        ASSERT_TRUE(image) << file;
        // The size given to DesktopIconRenderer in makeEngine(), expected of the PNG and the SVG
        // icon alike.
        EXPECT_EQ(image->width, 32u);
    }
}

TEST_F(EngineIconsTest, ASecondEnginePollReusesTheCachedFile) {
    std::string uri;
    // Declared outside the block, like uri, to be compared after the first engine is gone.
    struct stat before {};
    {
        // The block ends this engine before the second is made, as a restart would, so nothing can
        // be handed over in memory. Three polls are needed: one to start the application lookup,
        // one to request the icon, one to see it.
        auto engine = makeEngine();
        poll(*engine);
        ASSERT_TRUE(enumerator->waitForExecutableFacts());
        poll(*engine);
        ASSERT_TRUE(icons->waitUntilIdle(10s));
        // The polled list is a temporary that lasts until the end of this statement; value_or
        // copies the string out of it in time.
        uri = byPid(poll(*engine), 10).icon_uri.value_or("");
        ASSERT_FALSE(uri.empty());
        ASSERT_EQ(::stat(cachedFile(uri).c_str(), &before), 0);
    }
    // Without its source only the file on disk can answer, and it is not written again.
    std::filesystem::remove(editorSource);
    auto engine = makeEngine();
    poll(*engine);
    ASSERT_TRUE(enumerator->waitForExecutableFacts());
    poll(*engine);
    ASSERT_TRUE(icons->waitUntilIdle(10s));
    const auto records = poll(*engine);
    EXPECT_EQ(byPid(records, 10).icon_uri, uri);
    struct stat after {};
    ASSERT_EQ(::stat(cachedFile(uri).c_str(), &after), 0);
    // A file written anew and renamed into place would have another inode, so an equal number
    // means the first engine's file is still there.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace quillmoor::native
