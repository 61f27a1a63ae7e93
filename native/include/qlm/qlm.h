/* Quillmoor native sampling library: the C interface, engine family.
 * Records are a binary format between the library and its callers: little-endian, natural alignment,
 * sizes and offsets pinned in qlm_layout.cpp. Every function accepts NULL for each pointer argument.
 * The texts of a process record live in one buffer of its batch, so a record is a few hundred bytes
 * whatever its texts hold; they stay valid as long as the batch. */
#ifndef QLM_QLM_H
#define QLM_QLM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QLM_NOEXCEPT noexcept
#else
#define QLM_NOEXCEPT
#endif

typedef struct QlmEngineConfig {
    uint32_t polling_interval_ms;
    uint32_t metric_history_len; /* unused: the engine keeps no samples per process; kept for the layout */
} QlmEngineConfig;

typedef struct QlmEngine QlmEngine;

/* `length` bytes of UTF-8 at `bytes`, followed by a NUL; readers stop at an earlier NUL. `bytes` is
 * never NULL in a batch of the library's: an empty text points at a NUL. */
typedef struct QlmText {
    const char *bytes;
    size_t length;
} QlmText;

/* The longest texts a record carries; a longer one is cut before the first character that does not
 * fit, never inside one. */
enum {
    QLM_NAME_MAX_BYTES = 63,
    QLM_PATH_MAX_BYTES = 1023
};

typedef struct QlmProcessInfo {
    int32_t pid;
    int32_t ppid; /* repaired parent, 0 for a root */
    uint32_t uid;
    uint32_t status; /* 0 running, 1 sleeping, 2 stopped, 3 zombie, 4 unknown */
    uint32_t flags;  /* 0x80000: runs under binary translation */
    uint8_t kernel_thread; /* 1: a thread of the kernel itself (PF_KTHREAD), else 0 */
    uint8_t _pad0[3];
    double cpu_percent;
    uint64_t rss_bytes;
    uint64_t start_time_unix_ms;
    QlmText name;
    QlmText executable_path;
    QlmText app_bundle_path; /* empty when the process belongs to no application */
    QlmText icon_uri;        /* empty when the process has no icon */
    double gpu_percent;
    double rx_bytes_per_sec;
    double tx_bytes_per_sec;
    uint64_t rx_total_bytes;
    uint64_t tx_total_bytes;
    double tree_cpu_percent;
    double tree_gpu_percent;
    uint64_t tree_rss_bytes;
    double tree_rx_bytes_per_sec;
    double tree_tx_bytes_per_sec;
    uint64_t descendant_count;
    uint64_t start_time_ticks; /* the start in clock ticks since boot (stat field 22): the exact form */
} QlmProcessInfo;

enum {
    QLM_MUTATION_SPAWNED = 1,
    QLM_MUTATION_TERMINATED = 2,
    QLM_MUTATION_METRIC_UPDATED = 3,
    QLM_MUTATION_REPARENTED = 4,
    QLM_MUTATION_STATUS_CHANGED = 5
};

typedef struct QlmTreeMutation {
    uint32_t kind;
    int32_t pid;
    int32_t parent_pid;
    uint32_t _pad0;
    double cpu_percent;
    uint64_t rss_bytes;
    uint32_t status;
    uint32_t _pad1;
    double gpu_percent;
} QlmTreeMutation;

typedef struct QlmPollTiming {
    uint64_t enumerate_us;
    uint64_t cpu_enrich_us;
    uint64_t delta_us;
} QlmPollTiming;

typedef struct QlmError {
    char *message; /* NULL when the poll succeeded */
    size_t message_capacity;
    uint32_t code;
    uint32_t _pad0;
} QlmError;

typedef struct QlmBatch {
    size_t process_capacity; /* room of the array, at least process_count: arrays are reused */
    QlmProcessInfo *processes;
    size_t process_count;
    size_t mutation_capacity;
    QlmTreeMutation *mutations;
    size_t mutation_count;
    uint64_t version;
    QlmError error;
    size_t text_capacity;
    char *texts; /* what the records' texts point into */
} QlmBatch;

/* Debug lines of the library (an entry it skipped, and why): component and message are NUL-terminated
 * UTF-8, valid only during the call, which may come from any thread. Process-wide; NULL stops them. */
typedef void (*QlmDebugLogHandler)(const char *component, const char *message);
void qlm_set_debug_log_handler(QlmDebugLogHandler handler) QLM_NOEXCEPT;

/* Engine */
QlmEngine *qlm_engine_create(const QlmEngineConfig *config) QLM_NOEXCEPT;
void qlm_engine_destroy(QlmEngine *engine) QLM_NOEXCEPT;
QlmBatch *qlm_engine_poll(QlmEngine *engine) QLM_NOEXCEPT;
uint8_t qlm_engine_last_poll_timing(QlmEngine *engine, QlmPollTiming *out) QLM_NOEXCEPT;
uint8_t qlm_gpu_metrics_available(void) QLM_NOEXCEPT;

/* Network sampling behind the latest poll's figures: without it, "no traffic" and "no tool"
 * look alike (every rate 0). */
enum {
    QLM_NETWORK_STATUS_DISABLED = 0,       /* not sampling */
    QLM_NETWORK_STATUS_ACTIVE = 1,         /* the tool runs and its output parses */
    QLM_NETWORK_STATUS_MISSING_TOOL = 2,   /* the tool is not installed */
    QLM_NETWORK_STATUS_COMMAND_FAILED = 3, /* the tool cannot be started, or exits or stalls without output */
    QLM_NETWORK_STATUS_PARSE_FAILED = 4    /* the tool's output cannot be parsed */
};
uint32_t qlm_engine_network_status(QlmEngine *engine) QLM_NOEXCEPT;
/* Whether the engine samples network throughput; a new engine does not. The tool starts or stops at
 * the next poll, so the call never waits. NULL does nothing. */
void qlm_engine_set_network_sampling(QlmEngine *engine, uint8_t enabled) QLM_NOEXCEPT;

/* Batch */
const QlmProcessInfo *qlm_batch_processes(const QlmBatch *batch, size_t *count) QLM_NOEXCEPT;
const QlmTreeMutation *qlm_batch_mutations(const QlmBatch *batch, size_t *count) QLM_NOEXCEPT;
uint64_t qlm_batch_snapshot_version(const QlmBatch *batch) QLM_NOEXCEPT;
const QlmError *qlm_batch_error(const QlmBatch *batch) QLM_NOEXCEPT;
void qlm_batch_destroy(QlmBatch *batch) QLM_NOEXCEPT;

/* Error */
uint32_t qlm_error_code(const QlmError *error) QLM_NOEXCEPT;
const char *qlm_error_message(const QlmError *error) QLM_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QLM_QLM_H */
