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
    QLM_SIGNAL_FAILED = 4,            /* any other error; *out_errno holds it */
    QLM_SIGNAL_WITHDRAWN = 5          /* the caller's check before sending said no; nothing was sent */
};

/* The start time is the chosen process's, in clock ticks since boot (/proc/PID/stat field 22), and
 * must be equal: unlike milliseconds since 1970 it needs no boot time, so nothing excuses a
 * difference. out_errno may be NULL. */
uint32_t qlm_signal_process(int32_t pid, uint64_t start_time_ticks, uint32_t kind,
                            int32_t *out_errno) QLM_CONTROL_NOEXCEPT;

/* The same, asking `proceed(context)` once the process has been pinned and checked, just before the
 * signal goes out: when it returns 0, nothing is sent and the outcome is QLM_SIGNAL_WITHDRAWN. For a
 * caller that may already have told its requester that the signal was not sent. A process that has
 * exited and not been reaped yet (a zombie) is not found: there is nothing left to signal. */
uint32_t qlm_signal_process_checked(int32_t pid, uint64_t start_time_ticks, uint32_t kind,
                                    int (*proceed)(void *context), void *context,
                                    int32_t *out_errno) QLM_CONTROL_NOEXCEPT;

/* The identity facts a privileged caller checks before it queries or signals for someone else. */
typedef struct QlmProcessIdentity {
    uint64_t start_time_unix_ms;
    uint64_t start_time_ticks; /* clock ticks since boot, /proc/PID/stat field 22 */
    uint32_t uid;              /* real uid */
    uint8_t kernel_thread;     /* PF_KTHREAD is set */
    uint8_t thread_group_leader; /* 0 when the pid is a thread id of another process */
    uint8_t exited;            /* a zombie (state Z or X) with no live thread left: nothing to act on */
    uint8_t _reserved[1];
} QlmProcessIdentity;

/* Returns 0 and fills *out, or an errno: ESRCH or ENOENT when there is no such process. */
int32_t qlm_read_process_identity(int32_t pid, QlmProcessIdentity *out) QLM_CONTROL_NOEXCEPT;

/* Who holds a Unix connection, for a server that knows its client only by the pid recorded at connect,
 * which may since have gone to another process. */

/* The clients' ends of the connections waiting in the accept queue of the listening Unix socket
 * `listen_fd`, as socket inodes, in the order accept() takes them (0 for a client that has closed its
 * end). Found from the listener, so also for clients in network namespaces of their own, whose
 * connections' server ends lie there; the listener is picked out by its socket cookie as well as its inode,
 * which another socket may have too. Fills at most `capacity` of them and sets *out_count to how many
 * wait. Returns 0; ENOBUFS when more wait than `capacity` (the first `capacity` are filled); or an errno:
 * ENOTSOCK, ENOENT when the listener lies in another network namespace, EINVAL when it does not listen,
 * EMSGSIZE when more wait than one answer of the kernel holds (about 8,100), ESTALE when another socket
 * has the listener's inode and the listener was not found past it. */
int32_t qlm_unix_waiting_clients(int32_t listen_fd, uint64_t *client_inodes, uint32_t capacity,
                                 uint32_t *out_count) QLM_CONTROL_NOEXCEPT;

/* The inode of the socket at the other end of the connected Unix socket `fd`, from the socket table of
 * this process's network namespace, where `fd` is picked out by its cookie as well as its inode. Returns 0
 * and fills *out_inode, or an errno: ENOTSOCK, ENOTCONN when nothing is at the other end, ENOENT when the
 * connection lies in another network namespace, ESTALE when another socket of its inode comes first. */
int32_t qlm_unix_peer_inode(int32_t fd, uint64_t *out_inode) QLM_CONTROL_NOEXCEPT;

/* 1 when process `pid` holds the Unix socket of inode `inode` (one of its first 4,096 descriptor links
 * names it); 0 when it does not, or when that cannot be told. The look reads the process's descriptor
 * links one by one, and costs what they cost. */
uint8_t qlm_process_holds_unix_socket(int32_t pid, uint64_t inode) QLM_CONTROL_NOEXCEPT;

/* 1 when a chosen start time in milliseconds names the process whose start time is `actual`, within
 * the second by which two readings of the boot time can differ; else 0. For display-side checks only:
 * whatever acts on a process compares ticks. */
uint8_t qlm_start_times_match(uint64_t chosen_unix_ms, uint64_t actual_unix_ms) QLM_CONTROL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QLM_QLM_CONTROL_H */
