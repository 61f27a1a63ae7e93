// Whole-file reads of the small files the icon code consumes (desktop entries, icon sources).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quillmoor::native {

// The contents of a regular file of at most maxBytes; absent for anything else (a FIFO never blocks).
std::optional<std::string> readRegularFile(const std::string &path, size_t maxBytes);

}  // namespace quillmoor::native
