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

QlmBatch *makeBatch(const std::vector<ProcessRecord> &processes, const MutationBatch &batch);
QlmBatch *makeErrorBatch(const ProcessTreeError &error);
void destroyBatch(QlmBatch *batch) noexcept;

}  // namespace quillmoor::native
