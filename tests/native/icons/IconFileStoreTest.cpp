#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "FakeProcTree.h"
#include "icons/IconFileStore.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::TempDir;
namespace fs = std::filesystem;

mode_t modeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(IconFileStore, CreatesPrivateFoldersAndPublishesWholeFiles) {
    TempDir dir;
    const std::string cache = dir.path() + "/cache";
    const auto store = IconFileStore::open(cache + "//quillmoor/./icons/");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->folder(), cache + "/quillmoor/icons/v1");
    for (const char *sub : {"", "/quillmoor", "/quillmoor/icons", "/quillmoor/icons/v1"}) {
        EXPECT_EQ(modeOf(cache + sub), 0700u) << sub;
    }

    EXPECT_FALSE(store->has("a.png"));
    ASSERT_TRUE(store->publish("a.png", "bytes"));
    EXPECT_TRUE(store->has("a.png"));
    EXPECT_EQ(fs::file_size(store->pathOf("a.png")), 5u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(store->folder()), fs::directory_iterator()), 1);
    EXPECT_FALSE(store->publish("../escape.png", "x"));
    EXPECT_FALSE(store->publish(".hidden", "x"));
}

TEST(IconFileStore, TightensItsOwnFoldersAndRefusesFoldersOthersCanChange) {
    TempDir dir;
    fs::create_directories(dir.path() + "/cache/icons/v1");
    ::chmod((dir.path() + "/cache/icons").c_str(), 0777);
    ::chmod((dir.path() + "/cache/icons/v1").c_str(), 0755);
    ASSERT_TRUE(IconFileStore::open(dir.path() + "/cache/icons"));
    EXPECT_EQ(modeOf(dir.path() + "/cache/icons"), 0700u);
    EXPECT_EQ(modeOf(dir.path() + "/cache/icons/v1"), 0700u);

    // Above the icon directory a folder anyone may rename things in (no sticky bit) is refused...
    fs::create_directories(dir.path() + "/shared");
    ::chmod((dir.path() + "/shared").c_str(), 0777);
    EXPECT_FALSE(IconFileStore::open(dir.path() + "/shared/icons"));
    EXPECT_FALSE(fs::exists(dir.path() + "/shared/icons"));
    // ...while a sticky one, like /tmp, is fine.
    ::chmod((dir.path() + "/shared").c_str(), 01777);
    EXPECT_TRUE(IconFileStore::open(dir.path() + "/shared/icons"));
    EXPECT_FALSE(IconFileStore::open("relative/icons"));
    EXPECT_FALSE(IconFileStore::open(dir.path() + "/../x/icons"));
}

TEST(IconFileStore, NeverFollowsLinks) {
    TempDir dir;
    TempDir elsewhere;
    // A link in place of one of our folders is refused, not followed.
    fs::create_directory_symlink(elsewhere.path(), dir.path() + "/icons");
    EXPECT_FALSE(IconFileStore::open(dir.path() + "/icons"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // Our own link above it (a relocated cache folder) is followed.
    fs::create_directory_symlink(elsewhere.path(), dir.path() + "/moved");
    EXPECT_TRUE(IconFileStore::open(dir.path() + "/moved/icons"));

    // A link or an empty file under an icon's name is not a finished icon.
    TempDir other;
    const auto store = IconFileStore::open(other.path() + "/icons");
    ASSERT_TRUE(store);
    fs::create_symlink(elsewhere.path() + "/x.png", store->pathOf("link.png"));
    std::ofstream(elsewhere.path() + "/x.png") << "data";  // a file outside the store
    std::ofstream(store->pathOf("empty.png")).flush();
    EXPECT_FALSE(store->has("link.png"));
    EXPECT_FALSE(store->has("empty.png"));
    // Publishing replaces the link itself; the file it pointed to is untouched.
    ASSERT_TRUE(store->publish("link.png", "new"));
    EXPECT_TRUE(store->has("link.png"));
    EXPECT_EQ(fs::file_size(elsewhere.path() + "/x.png"), 4u);
}

}  // namespace
}  // namespace quillmoor::native
