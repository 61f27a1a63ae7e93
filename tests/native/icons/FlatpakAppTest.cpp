// Which Flatpak app a process runs in: from the scope Flatpak put it in, or from /.flatpak-info below a
// root folder of its own, read only where that file lies on the root's own device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "FakeProcTree.h"
#include "icons/FlatpakApp.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcTree;

TEST(FlatpakApp, TheScopeNamesTheApp) {
    struct Case {
        const char *cgroup;
        const char *app;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Paint-1234.scope\n",
         "org.example.Paint"},
        // cgroup v1: the systemd hierarchy's line names it.
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/app-flatpak-org.example.Paint-88.scope\n0::/\n", "org.example.Paint"},
        // A "-" inside the ID, written as it is or escaped as systemd writes it.
        {"0::/app.slice/app-flatpak-org.example.my-app-7.scope\n", "org.example.my-app"},
        {"0::/app.slice/app-flatpak-org.example.my\\x2dapp-7.scope\n", "org.example.my-app"},
        {"0::/app.slice/app-gnome-org.example.Paint-1234.scope\n", ""},
        {"0::/app.slice/app-flatpak-org.example.Paint.scope\n", ""},  // no instance number
        {"0::/app.slice/app-flatpak-org.example.Paint-12x.scope\n", ""},
        {"0::/app.slice/app-flatpak-org/../etc-1.scope\n", ""},
        {"0::/app.slice/app-flatpak-Paint-1.scope\n", ""},  // not a dotted ID
        {"0::/app.slice/app-flatpak-org.ex\\x2fample-1.scope\n", ""},
        {"", ""},
        {"garbage", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(flatpakAppFromCgroup(c.cgroup), c.app) << c.cgroup;
}

TEST(FlatpakApp, TheInfoFileNamesTheAppInItsApplicationGroup) {
    EXPECT_EQ(flatpakAppFromInfo("[Application]\nname=org.example.Paint\nruntime=x\n"), "org.example.Paint");
    EXPECT_EQ(flatpakAppFromInfo("[Instance]\nname=org.example.Other\n[Application]\nname=org.example.Paint"),
              "org.example.Paint");
    EXPECT_EQ(flatpakAppFromInfo("[Runtime]\nname=org.example.Platform\n"), "");
    EXPECT_EQ(flatpakAppFromInfo(""), "");
}

// This program's own root is nobody's sandbox: nothing is looked for below it.
TEST(FlatpakApp, AHostProcessSharesOurRoot) {
    const int self = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(self, 0);
    EXPECT_EQ(foreignRootAt(self), nullptr);
    ::close(self);
}

// Any user can name a scope after an app; Flatpak runs every app under a root of its own, so the name
// counts only for such a process.
TEST(FlatpakApp, AScopeNamesAnAppOnlyForAProcessUnderARootOfItsOwn) {
    FakeProcTree tree;
    const std::string scope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.example.Paint-7.scope\n";
    tree.writeFile("10/cgroup", scope);
    tree.writeFile("11/cgroup", scope);
    tree.symlink("11/root", "/");
    tree.writeFile("12/cgroup", scope);
    tree.writeFile("12/root/.keep", "");
    tree.writeFile("13/root/.keep", "");
    tree.writeFile("14/cgroup", "0::/user.slice/user-1000.slice/session-2.scope\n");
    tree.writeFile("14/root/.keep", "");
    const struct {
        const char *name;
        int32_t pid;
        const char *app;
    } cases[] = {
        {"no root link", 10, ""},
        {"the host's root", 11, ""},
        {"a root of its own", 12, "org.example.Paint"},
        {"a root of its own, no cgroup", 13, ""},
        {"a root of its own in another scope", 14, ""},
    };
    for (const auto &c : cases) {
        const UniqueFd dir(::open((tree.root() + "/" + std::to_string(c.pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir.valid()) << c.name;
        EXPECT_EQ(flatpakAppOfScope(dir.get()), c.app) << c.name;
    }
}

class FlatpakAppBelowARoot : public ::testing::Test {
protected:
    std::shared_ptr<const ForeignRoot> rootOf(int32_t pid) {
        const UniqueFd dir(::open((tree.root() + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return dir.valid() ? foreignRootAt(dir.get()) : nullptr;
    }
    std::string appOf(int32_t pid) {
        const auto root = rootOf(pid);
        return root ? flatpakAppBeneath(*root) : "no root";
    }

    FakeProcTree tree;
};

TEST_F(FlatpakAppBelowARoot, OnlyARegularFileRightBelowTheRootCounts) {
    const std::string info = "[Application]\nname=org.example.Paint\n";
    tree.writeFile("10/root/.flatpak-info", info);
    tree.writeFile("11/root/elsewhere/info", info);
    tree.symlink("11/root/.flatpak-info", "elsewhere/info");
    tree.writeFile("12/root/real", info);
    tree.symlink("12/root/.flatpak-info", "/proc/self/root/" + tree.root() + "/12/root/real");
    std::filesystem::create_directories(tree.root() + "/13/root/.flatpak-info");
    // A FIFO nobody writes to: opening it for reading would wait for ever.
    std::filesystem::create_directories(tree.root() + "/14/root");
    ASSERT_EQ(::mkfifo((tree.root() + "/14/root/.flatpak-info").c_str(), 0600), 0);
    std::filesystem::create_directories(tree.root() + "/15/root");
    tree.writeFile("16/exe", "");

    struct Case {
        int32_t pid;
        const char *app;
    } cases[] = {{10, "org.example.Paint"}, {11, ""}, {12, ""}, {13, ""}, {14, ""}, {15, ""}, {16, "no root"}};
    for (const Case &c : cases) EXPECT_EQ(appOf(c.pid), c.app) << c.pid;

    const auto root = rootOf(10);
    ASSERT_NE(root, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat((tree.root() + "/10/root").c_str(), &st), 0);
    EXPECT_EQ(root->device, st.st_dev);
    EXPECT_EQ(root->lane, "dev " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
}

// A file of another device mounted on the name (as a user may in a namespace of their own, with a file
// system that never answers) is not opened: the name's lane is the root's device's, not that one's.
TEST_F(FlatpakAppBelowARoot, AFileOfAnotherDeviceMountedOnTheNameIsNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    // /dev/shm is a tmpfs of its own.
    char info[] = "/dev/shm/qlm-flatpak-info-XXXXXX";
    const int fd = ::mkstemp(info);
    ASSERT_GE(fd, 0);
    const std::string text = "[Application]\nname=org.example.Mounted\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    struct Unlink {
        const char *path;
        ~Unlink() { ::unlink(path); }
    } unlink{info};
    struct stat rootSt {};
    struct stat otherSt {};
    tree.writeFile("20/root/.flatpak-info", "");
    ASSERT_EQ(::stat((tree.root() + "/20/root").c_str(), &rootSt), 0);
    ASSERT_EQ(::stat(info, &otherSt), 0);
    if (rootSt.st_dev == otherSt.st_dev) GTEST_SKIP() << "/dev/shm is on the temporary folder's device here";
    const std::string target = tree.root() + "/20/root/.flatpak-info";
    if (::mount(info, target.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind-mount here";
    EXPECT_EQ(appOf(20), "");
    ::umount2(target.c_str(), MNT_DETACH);
    EXPECT_EQ(appOf(20), "") << "the empty file of its own";
}

}  // namespace
}  // namespace quillmoor::native
