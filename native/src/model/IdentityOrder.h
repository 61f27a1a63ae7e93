// Records in identity order (pid, then start time), for merges of one poll with the previous one.
#pragma once

#include <vector>

#include "model/ProcessRecord.h"

namespace quillmoor::native {

bool identityBefore(const ProcessIdentityKey &a, const ProcessIdentityKey &b) noexcept;
bool identityBefore(const ProcessRecord &a, const ProcessRecord &b) noexcept;

// Pointers to the records in identity order; the enumeration lists them so already, so this is
// usually one pass. With an identity listed twice, the later record stands for it.
std::vector<const ProcessRecord *> inIdentityOrder(const std::vector<ProcessRecord> &records);

}  // namespace quillmoor::native
