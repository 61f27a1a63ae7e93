/*
 * Checks how the text of a process's exe link becomes the path reported for it, first on bare
 * strings and then through a fake proc tree.
 */
#include "introspection/ExecutablePath.h"

#include <gtest/gtest.h>

#include "FakeProcTree.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeProcess;
using quillmoor::testing::FakeProcTree;

TEST(ExecutablePath, LinkLosesTheDeletedSuffixAndBecomesValidText) {
    struct Case {
        std::string link;
        std::string expected;
    };
    // The lone byte 0xFF is not valid UTF-8, so U+FFFD, encoded as EF BF BD, takes its place.
    for (const Case &c : {Case{"/usr/bin/old (deleted)", "/usr/bin/old"}, Case{"/usr/bin/new", "/usr/bin/new"},
                          Case{"/opt/bad\xff (deleted)", "/opt/bad\xEF\xBF\xBD"}}) {
        EXPECT_EQ(executablePathFromLink(c.link), c.expected) << c.link;
    }
}

TEST(ExecutablePath, ReadsTheExeLinkOfALiveProcess) {
    FakeProcTree tree;
    tree.addProcess(FakeProcess{.pid = 3, .exe = std::string("/usr/bin/gone (deleted)")});
    tree.addProcess(FakeProcess{.pid = 4});
    const ProcFs fs(tree.root());
    EXPECT_EQ(executablePath(fs, 3), "/usr/bin/gone");
    EXPECT_EQ(executablePath(fs, 4), "");  // unreadable
    // The tree holds no process 0, and the answer is again an empty path.
    EXPECT_EQ(executablePath(fs, 0), "");
}

}  // namespace
}  // namespace quillmoor::native
