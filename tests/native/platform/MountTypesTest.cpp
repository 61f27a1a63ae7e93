/*
 * Checks how a mountinfo table is turned into device numbers and file system types, first as plain
 * text through parseMountInfo, then through MountTypes, which finds the table under a proc root
 * and answers by major and minor number. A line that cannot be used is dropped without spoiling
 * the others, and an unknown device gives an empty type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeProcTree.h"
#include "platform/MountTypes.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcTree;

// The number of tags before the lone dash varies from none to several, so the type can only be
// found by that separator, not by a fixed column. The cut line would read as type "ext" if it were
// accepted; lacking its newline, it is left out.
TEST(MountInfo, TakesEachMountsDeviceAndType) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<MountInfoEntry> expected;
    } cases[] = {
        {"one tag", "22 1 252:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n", {{252, 1, "ext4"}}},
        {"no tags", "36 35 98:0 /mnt1 /mnt2 rw,noatime - ext3 /dev/root rw\n", {{98, 0, "ext3"}}},
        {"several tags and a subtype",
         "40 22 0:35 / /run/user/1000/doc rw,nosuid shared:5 master:3 propagate_from:2 - fuse.portal portal rw\n",
         {{0, 35, "fuse.portal"}}},
        {"a space in the mount point", "50 22 0:40 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n", {{0, 40, "vfat"}}},
        {"a line cut short by the read", "22 1 252:1 / / rw - ext4 /dev/vda1 rw\n60 22 8:1 / /data rw - ext",
         {{252, 1, "ext4"}}},
        {"no separator", "61 22 8:1 / /data rw shared:1\n", {}},
        {"no type after the separator", "63 22 8:1 / / rw -\n", {}},
        {"an id that is no number", "x 22 8:1 / / rw - ext4 /dev/sda1 rw\n", {}},
        {"a device without a colon", "62 22 81 / / rw - ext4 /dev/sda1 rw\n", {}},
        {"a bad line between good ones",
         "1 0 8:1 / / rw - xfs /dev/sda1 rw\ngarbage\n2 1 0:5 / /dev rw shared:2 - devtmpfs udev rw\n",
         {{8, 1, "xfs"}, {0, 5, "devtmpfs"}}},
        {"nothing", "", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parseMountInfo(c.text), c.expected) << c.name;
    }
}

// Two mounts of device 252:1 give one answer. Asking for 1:252 shows that major and minor are not
// interchangeable.
TEST(MountTypes, NamesTheFileSystemOnADevice) {
    FakeProcTree tree;
    tree.writeFile("self/mountinfo", "22 1 252:1 / / rw shared:1 - ext4 /dev/vda1 rw\n"
                                     "23 22 252:1 /srv /srv rw - ext4 /dev/vda1 rw\n"
                                     "90 22 0:77 / /home/u/mnt rw,nosuid - fuse.sshfs host: rw\n");
    MountTypes types(tree.root());
    EXPECT_EQ(types.typeOf(252, 1), "ext4");
    EXPECT_EQ(types.typeOf(0, 77), "fuse.sshfs");
    EXPECT_EQ(types.typeOf(0, 78), "");  // mounted only in another namespace
    EXPECT_EQ(types.typeOf(1, 252), "");

    FakeProcTree noTable;
    // No self/mountinfo was written in this tree: a table that cannot be read gives an empty type
    // as well.
    EXPECT_EQ(MountTypes(noTable.root()).typeOf(252, 1), "");
}

}  // namespace
}  // namespace quillmoor::native
