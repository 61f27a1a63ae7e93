// "file://" URIs for the icon files the engine hands out.
#pragma once

#include <string>
#include <string_view>

namespace quillmoor::native {

// Letters, digits and "-._~/" stay; every other byte is percent-encoded in upper case. Invalid UTF-8 is
// first replaced by U+FFFD so the URI always decodes to valid text.
std::string fileUri(std::string_view path);

}  // namespace quillmoor::native
