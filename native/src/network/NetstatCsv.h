// The network tool's output: a header line, then "name.pid,received,sent," per process, the
// lines the sampler's parser reads.
#pragma once

#include <string>
#include <string_view>

#include "network/ProcessTrafficTotals.h"

namespace quillmoor::native {

inline constexpr std::string_view kNetstatHeader = ",bytes_in,bytes_out,";

// Appends one block (header and rows) to `out`.
void appendNetstatBlock(const ProcessTrafficTotals &totals, std::string &out);

}  // namespace quillmoor::native
