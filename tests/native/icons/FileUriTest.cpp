#include <gtest/gtest.h>

#include "icons/FileUri.h"

namespace quillmoor::native {
namespace {

TEST(FileUri, PercentEncodesEverythingButUnreservedBytes) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // C3 A9 is one valid character and stays two encoded bytes; C0 AF is invalid and yields two
    // replacements, one per byte.
    const Case cases[] = {
        {"/a/b-c_d.e~f/G9.png", "file:///a/b-c_d.e~f/G9.png"},
        {"/My Icons/x.png", "file:///My%20Icons/x.png"},
        {"/caf\xC3\xA9", "file:///caf%C3%A9"},
        {"/50%+#?", "file:///50%25%2B%23%3F"},
        {"/bad\xFFz", "file:///bad%EF%BF%BDz"},       // invalid byte becomes U+FFFD
        {"/cut\xC3", "file:///cut%EF%BF%BD"},          // truncated sequence
        {"/over\xC0\xAF", "file:///over%EF%BF%BD%EF%BF%BD"},  // overlong encoding
    };
    for (const Case &c : cases) EXPECT_EQ(fileUri(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace quillmoor::native
