// Converts an engine poll into the C interface's batch: heap records the caller frees with
// qlm_batch_destroy.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "delta/TreeMutation.h"
#include "error/ProcessTreeError.h"
#include "qlm/qlm.h"

namespace quillmoor::native {

// Copies at most width - 1 bytes of `text` and a terminating NUL into a field, never cutting a UTF-8
// character in two (a cut character would make the whole field undecodable for the reader). The bytes
// after the NUL are left as they were: readers stop at it, and zeroing the rest of four fixed fields
// of every record on every poll cost more than the rest of the batch.
void copyTextField(char *field, size_t width, std::string_view text) noexcept;

void fillProcessInfo(QlmProcessInfo &out, const ProcessRecord &record) noexcept;

QlmBatch *makeBatch(const std::vector<ProcessRecord> &processes, const MutationBatch &batch);
QlmBatch *makeErrorBatch(const ProcessTreeError &error);
void destroyBatch(QlmBatch *batch) noexcept;

}  // namespace quillmoor::native
