/*
 * Checks which path is chosen for a helper tool: first over made-up places, with a predicate in
 * place of the file system, then over the real build tree, where the tools must already be built.
 */
#include "platform/ToolLocation.h"

#include <gtest/gtest.h>

#include <set>

#include "qlm/qlm_detail.h"
#include "TestPaths.h"

namespace quillmoor::native {
namespace {

TEST(ToolLocationTest, PrefersTheProgramsOwnPlacesOverTheInstalledPath) {
    const ToolPlaces places{"/work/build/default/Sources/app/quillmoor-explorer", "/work/build/default",
                                   "/work/build/default/native/tools/netstat/quillmoor-netstat",
                                   "/usr/local/libexec/quillmoor/quillmoor-netstat"};
    struct Case {
        const char *name;
        ToolPlaces places;
        // The paths the predicate accepts; a candidate missing here counts as not executable.
        std::set<std::string> executables;
        std::string expected;
    };
    // This program lies outside /work/build/default, so the tool built there must be passed over.
    // From /opt/q/bin the installed layout leads to /opt/q/libexec/quillmoor.
    const ToolPlaces installed{"/opt/q/bin/quillmoor-explorer", "/work/build/default",
                                      "/work/build/default/native/tools/netstat/quillmoor-netstat",
                                      "/usr/local/libexec/quillmoor/quillmoor-netstat"};
    // The configured path is the last resort and comes back unchecked: with an empty set, the
    // expected answer is still installedPath.
    const std::vector<Case> cases = {
        {"beside the program", places,
         {"/work/build/default/Sources/app/quillmoor-netstat", places.builtToolPath, places.installedPath},
         "/work/build/default/Sources/app/quillmoor-netstat"},
        {"the build tree's tool", places, {places.builtToolPath, places.installedPath}, places.builtToolPath},
        {"installed layout beside the program", installed,
         {"/opt/q/libexec/quillmoor/quillmoor-netstat", installed.installedPath},
         "/opt/q/libexec/quillmoor/quillmoor-netstat"},
        {"a program outside the build tree never takes its tool", installed, {installed.builtToolPath},
         installed.installedPath},
        {"nothing found: the configured path", places, {}, places.installedPath},
        {"unknown program: the configured path", ToolPlaces{"", "/b", "/b/t", "/i/t"}, {"/t", "/b/t"}, "/i/t"},
    };
    for (const Case &c : cases) {
        const auto isExecutable = [&](const std::string &path) { return c.executables.contains(path); };
        EXPECT_EQ(locateTool("quillmoor-netstat", c.places, isExecutable), c.expected) << c.name;
    }
}

TEST(ToolLocationTest, ATestInTheBuildTreeFindsTheBuiltTools) {
    EXPECT_EQ(networkToolPath(), quillmoor::testing::testBinaryDir() + "/native/tools/netstat/quillmoor-netstat");
    EXPECT_TRUE(isExecutableFile(networkToolPath()));
    EXPECT_EQ(sampleToolPath(), quillmoor::testing::testBinaryDir() + "/native/tools/sample/quillmoor-sample");
    // Compares the characters, not the pointers: the C interface must name the same tool as the
    // C++ function.
    EXPECT_STREQ(qlm_sample_tool_path(), sampleToolPath().c_str());
    // A folder usually has execute permission bits too, so testing those alone would wrongly
    // accept it.
    EXPECT_FALSE(isExecutableFile(quillmoor::testing::testBinaryDir()));
}

}  // namespace
}  // namespace quillmoor::native
