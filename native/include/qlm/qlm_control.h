/* Quillmoor native sampling library: the C interface, control family. The one path by which the
 * application and the privileged helper signal a process: the pid is pinned with a pidfd, its start
 * time is compared with the identity the caller chose, and only then is the signal sent through the
 * pidfd, so a pid that the kernel has handed to another process is never signalled. */
#ifndef QLM_QLM_CONTROL_H
#define QLM_QLM_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QLM_CONTROL_NOEXCEPT noexcept
#else
#define QLM_CONTROL_NOEXCEPT
#endif

/* Signal kinds; the raw values are those the helper protocol carries. */
enum {
    QLM_SIGNAL_TERMINATE = 0,       /* SIGTERM */
    QLM_SIGNAL_FORCE_TERMINATE = 1, /* SIGKILL */
    QLM_SIGNAL_SUSPEND = 2,         /* SIGSTOP */
    QLM_SIGNAL_RESUME = 3           /* SIGCONT */
};

/* Outcomes. */
enum {
    QLM_SIGNAL_SENT = 0,
    QLM_SIGNAL_NOT_FOUND = 1,         /* no such process, or its start time is not the chosen one */
    QLM_SIGNAL_PERMISSION_DENIED = 2, /* EPERM/EACCES: another user's process without the right */
    QLM_SIGNAL_INVALID = 3,           /* pid <= 0 or an unknown kind */
    QLM_SIGNAL_FAILED = 4             /* any other error; *out_errno holds it */
};

/* Start times are compared within one second: the boot time that they are made from is read by each
 * program on its own and can differ by one second between two readings. out_errno may be NULL. */
uint32_t qlm_signal_process(int32_t pid, uint64_t start_time_unix_ms, uint32_t kind,
                            int32_t *out_errno) QLM_CONTROL_NOEXCEPT;

/* The identity facts a privileged caller checks before it queries or signals for someone else. */
typedef struct QlmProcessIdentity {
    uint64_t start_time_unix_ms;
    uint64_t start_time_ticks; /* clock ticks since boot, /proc/PID/stat field 22 */
    uint32_t uid;              /* real uid */
    uint8_t kernel_thread;     /* kthreadd or one of its children */
    uint8_t _reserved[3];
} QlmProcessIdentity;

/* Returns 0 and fills *out, or an errno: ESRCH or ENOENT when there is no such process. */
int32_t qlm_read_process_identity(int32_t pid, QlmProcessIdentity *out) QLM_CONTROL_NOEXCEPT;

/* 1 when a chosen start time names the process whose start time is `actual`, with the tolerance
 * qlm_signal_process applies; else 0. */
uint8_t qlm_start_times_match(uint64_t chosen_unix_ms, uint64_t actual_unix_ms) QLM_CONTROL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QLM_QLM_CONTROL_H */
