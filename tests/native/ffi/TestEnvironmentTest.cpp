// Tests run with their own XDG folders, so a production engine made in a test never writes the real home.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ffi/EngineFactory.h"
#include "icons/XdgDirectories.h"
#include "TestPaths.h"

namespace quillmoor::native {
namespace {

TEST(TestEnvironment, UserFoldersAreInTheBuildTree) {
    const std::string home = quillmoor::testing::testBinaryDir() + "/test-home";
    EXPECT_EQ(defaultIconDirectory(), home + "/cache/quillmoor/icons");
    EXPECT_EQ(XdgDirectories::fromEnvironment().dataHome, home + "/data");
    const char *config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(config != nullptr ? config : ""), home + "/config");
}

}  // namespace
}  // namespace quillmoor::native
