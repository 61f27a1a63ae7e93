/*
 * Tests revealing a program's file and raising a process's windows without a desktop. The revealer
 * gets a recording file manager and a made-up answer about which files exist, so each outcome can
 * be forced and no disk is read. It asks the file manager first, falls back to opening the folder,
 * and reports the result through finished. The activator is checked only for how it behaves with
 * no window system.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "Platform/ExecutableRevealer.h"
#include "Platform/WindowActivator.h"

namespace quillmoor::appkit {
namespace {

// Answers ShowItems as told, at once, and records what it was asked.
class RecordingFileManager final : public FileManagerBackend {
public:
    bool fileManagerAnswers = true;
    bool folderOpens = true;
    QStringList shown;
    QStringList opened;

    // Calls done before returning, so the whole reveal, fallback included, is over when reveal()
    // returns and no event loop is needed.
    void showItem(const QString &path, std::function<void(bool)> done) override {
        shown << path;
        done(fileManagerAnswers);
    }
    bool openFolder(const QString &folder) override {
        opened << folder;
        return folderOpens;
    }
};

core::ProcessSummary withPath(const QString &path) {
    return core::ProcessSummary::make({.identity = {42, 1}, .executablePath = path});
}

// Whether a file is there comes from what the file worker found, never from the file itself: these paths
// do not exist, and the revealer acts on what it is told.
core::ProcessExecutableReveal::FilePresence presentOnly(const QString &present) {
    // Three answers are possible: there, known to be missing, and not known yet, which is nullopt.
    return [present](const QString &path) -> std::optional<bool> {
        if (path == present) return true;
        if (path == QLatin1String("/nonexistent/prog")) return false;
        return std::nullopt;
    };
}

TEST(ExecutableRevealer, SelectsTheFileOrOpensItsFolder) {
    const QString exe = QStringLiteral("/mnt/share/tools/prog");
    struct Case {
        const char *name;
        bool answers, opens;
        QStringList opened;
        bool shown;
    };
    for (const Case &c : {Case{"file manager selects it", true, true, {}, true},
                          Case{"no file manager: the folder opens", false, true, {QStringLiteral("/mnt/share/tools")}, true},
                          Case{"nothing can show it", false, false, {QStringLiteral("/mnt/share/tools")}, false}}) {
        auto backend = std::make_unique<RecordingFileManager>();
        // The revealer takes ownership of the backend, so this plain pointer is valid only while
        // the revealer lives.
        RecordingFileManager *fm = backend.get();
        fm->fileManagerAnswers = c.answers;
        fm->folderOpens = c.opens;
        ExecutableRevealer revealer(std::move(backend), presentOnly(exe));
        std::vector<bool> finished;
        // Connected before reveal(), because finished is emitted during that call.
        QObject::connect(&revealer, &ExecutableRevealer::finished,
                         [&](const QString &, bool shown) { finished.push_back(shown); });
        // The leading space must be trimmed, as the recorded path shows. The result is true even
        // when nothing could show the file: it says that the attempt was made, while finished
        // tells how it ended.
        EXPECT_TRUE(revealer.reveal(withPath(QStringLiteral(" ") + exe))) << c.name;
        EXPECT_EQ(fm->shown, QStringList{exe}) << c.name;
        EXPECT_EQ(fm->opened, c.opened) << c.name;
        EXPECT_EQ(finished, std::vector<bool>{c.shown}) << c.name;
    }
}

// A missing file, one whose presence is unknown and a blank path are all refused before the
// backend is asked, so not even the folder opens.
TEST(ExecutableRevealer, NothingToRevealAsksNobody) {
    auto backend = std::make_unique<RecordingFileManager>();
    RecordingFileManager *fm = backend.get();
    ExecutableRevealer revealer(std::move(backend), presentOnly(QStringLiteral("/opt/prog")));
    EXPECT_FALSE(revealer.reveal(withPath(QStringLiteral("/nonexistent/prog"))));
    EXPECT_FALSE(revealer.reveal(withPath(QStringLiteral("/mnt/hung/prog"))));  // not known yet
    EXPECT_FALSE(revealer.reveal(withPath(QStringLiteral("   "))));
    EXPECT_TRUE(fm->shown.isEmpty());
    EXPECT_TRUE(fm->opened.isEmpty());
}

TEST(WindowActivator, UnavailableWithoutAnXServer) {
    // The tests run on the offscreen platform: no window system to ask.
    auto activator = WindowActivator::forApplication();
    EXPECT_FALSE(activator->isAvailable());
    // Asks about the test's own process, which surely exists, so the empty answer comes from the
    // missing window system and not from a wrong pid.
    EXPECT_TRUE(activator->windowsOf(::getpid()).empty());
    EXPECT_FALSE(activator->activate(::getpid()));
}

}  // namespace
}  // namespace quillmoor::appkit
