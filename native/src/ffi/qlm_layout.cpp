// Pins the C records' sizes and offsets: they are a binary format shared with the callers.
#include <cstddef>

#include "qlm/qlm.h"

// Like the detail checks, these are evaluated by the compiler alone and stop the build when a
// record in qlm/qlm.h changes shape. The numbers assume 8-byte pointers, so a 32-bit build would
// fail here. Process and mutation records are handed out as arrays, which makes their sizes the
// step between elements as well. Records nested by value tie the checks together: a larger QlmText
// or QlmError moves what follows it in its container.
static_assert(sizeof(QlmEngineConfig) == 8);
static_assert(offsetof(QlmEngineConfig, metric_history_len) == 4);

static_assert(sizeof(QlmText) == 16);
static_assert(offsetof(QlmText, length) == 8);

// Callers step through the process array by this size: element 2 starts at byte 2 * 208 = 416.
static_assert(sizeof(QlmProcessInfo) == 208);
static_assert(offsetof(QlmProcessInfo, pid) == 0);
static_assert(offsetof(QlmProcessInfo, ppid) == 4);
static_assert(offsetof(QlmProcessInfo, uid) == 8);
static_assert(offsetof(QlmProcessInfo, status) == 12);
static_assert(offsetof(QlmProcessInfo, flags) == 16);
static_assert(offsetof(QlmProcessInfo, kernel_thread) == 20);
static_assert(offsetof(QlmProcessInfo, cpu_percent) == 24);
static_assert(offsetof(QlmProcessInfo, rss_bytes) == 32);
static_assert(offsetof(QlmProcessInfo, start_time_unix_ms) == 40);
// Four QlmText values of 16 bytes each run from here, at 48, 64, 80 and 96, which is why
// gpu_percent starts at 112.
static_assert(offsetof(QlmProcessInfo, name) == 48);
static_assert(offsetof(QlmProcessInfo, executable_path) == 64);
static_assert(offsetof(QlmProcessInfo, app_bundle_path) == 80);
static_assert(offsetof(QlmProcessInfo, icon_uri) == 96);
static_assert(offsetof(QlmProcessInfo, gpu_percent) == 112);
static_assert(offsetof(QlmProcessInfo, rx_bytes_per_sec) == 120);
static_assert(offsetof(QlmProcessInfo, tx_bytes_per_sec) == 128);
static_assert(offsetof(QlmProcessInfo, rx_total_bytes) == 136);
static_assert(offsetof(QlmProcessInfo, tx_total_bytes) == 144);
static_assert(offsetof(QlmProcessInfo, tree_cpu_percent) == 152);
static_assert(offsetof(QlmProcessInfo, tree_gpu_percent) == 160);
static_assert(offsetof(QlmProcessInfo, tree_rss_bytes) == 168);
static_assert(offsetof(QlmProcessInfo, tree_rx_bytes_per_sec) == 176);
static_assert(offsetof(QlmProcessInfo, tree_tx_bytes_per_sec) == 184);
static_assert(offsetof(QlmProcessInfo, descendant_count) == 192);
static_assert(offsetof(QlmProcessInfo, start_time_ticks) == 200);

static_assert(sizeof(QlmTreeMutation) == 48);
static_assert(offsetof(QlmTreeMutation, kind) == 0);
static_assert(offsetof(QlmTreeMutation, pid) == 4);
static_assert(offsetof(QlmTreeMutation, parent_pid) == 8);
// The parent pid starts at 8, yet this field starts at 16 rather than 12, on a multiple of 8; a
// caller's declaration must keep that gap.
static_assert(offsetof(QlmTreeMutation, cpu_percent) == 16);
static_assert(offsetof(QlmTreeMutation, rss_bytes) == 24);
static_assert(offsetof(QlmTreeMutation, status) == 32);
static_assert(offsetof(QlmTreeMutation, gpu_percent) == 40);

// Three 8-byte steps, at 0, 8 and 16, make up the 24 bytes that the caller provides and
// qlm_engine_last_poll_timing fills.
static_assert(sizeof(QlmPollTiming) == 24);
static_assert(offsetof(QlmPollTiming, cpu_enrich_us) == 8);
static_assert(offsetof(QlmPollTiming, delta_us) == 16);

static_assert(sizeof(QlmError) == 24);
static_assert(offsetof(QlmError, message_capacity) == 8);
static_assert(offsetof(QlmError, code) == 16);

static_assert(sizeof(QlmBatch) == 96);
static_assert(offsetof(QlmBatch, processes) == 8);
static_assert(offsetof(QlmBatch, process_count) == 16);
static_assert(offsetof(QlmBatch, mutation_capacity) == 24);
static_assert(offsetof(QlmBatch, mutations) == 32);
static_assert(offsetof(QlmBatch, mutation_count) == 40);
static_assert(offsetof(QlmBatch, version) == 48);
// The error is stored in the batch itself, not behind a pointer: 56 + 24 = 80 is where
// text_capacity begins.
static_assert(offsetof(QlmBatch, error) == 56);
static_assert(offsetof(QlmBatch, text_capacity) == 80);
static_assert(offsetof(QlmBatch, texts) == 88);
