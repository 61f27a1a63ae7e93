// The lane of a file named by path comes from the mount table alone.
#include <gtest/gtest.h>

#include <string>

#include "platform/ExecutableLane.h"

namespace quillmoor::native {
namespace {

TEST(ExecutableLane, APathTakesTheDeviceOfTheMountItLiesUnder) {
    const std::string mountInfo =
        "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "30 22 0:27 / /mnt rw shared:5 - tmpfs tmpfs rw\n"
        "31 30 0:40 / /mnt/my\\040disk rw shared:6 - fuse.sshfs host: rw\n"
        "32 22 0:41 / /srv rw - nfs4 server:/ rw\n"
        "33 22 0:42 / /srv rw - fuse.hung hung rw\n"
        "broken line\n";
    struct Case {
        const char *path;
        std::string lane;
    };
    const Case cases[] = {
        {"/usr/bin/sleep", "dev 254:0"},
        {"/mnt/file", "dev 0:27"},
        {"/mntx/file", "dev 254:0"},          // not below /mnt
        {"/mnt/my disk/bin/tool", "dev 0:40"},  // an escaped space in the mount point
        {"/mnt/my disk", "dev 0:40"},
        {"/srv/app", "dev 0:42"},             // the later of two mounts on one point lies on top
        {"relative/path", kUnknownDeviceLane},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(executableLaneOfPath(c.path, mountInfo), c.lane) << c.path;
    }
    EXPECT_EQ(executableLaneOfPath("/usr/bin/sleep", ""), kUnknownDeviceLane);
}

}  // namespace
}  // namespace quillmoor::native
