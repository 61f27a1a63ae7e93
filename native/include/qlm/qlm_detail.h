/* Quillmoor native sampling library: the C interface, detail family (one process's files, network
 * endpoints, threads, security facts and command line).
 * Every query returns a record the caller owns and frees with the matching destroy function; every
 * outcome, failures included, is described by the record's header. Text fields hold at most their width
 * less one byte of UTF-8, zero-filled, cut by bytes. Sizes and offsets are pinned in qlm_detail_layout.cpp.
 * Every function accepts NULL for each pointer argument. */
#ifndef QLM_QLM_DETAIL_H
#define QLM_QLM_DETAIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QLM_DETAIL_NOEXCEPT noexcept
#else
#define QLM_DETAIL_NOEXCEPT
#endif

enum {
    QLM_DETAIL_AVAILABLE = 0,
    QLM_DETAIL_RESTRICTED = 1,
    QLM_DETAIL_HELPER_REQUIRED = 2,
    QLM_DETAIL_NOT_FOUND = 3,
    QLM_DETAIL_TERMINATED = 4,
    QLM_DETAIL_ERROR = 5
};

typedef struct QlmDetailHeader {
    uint32_t state;     /* QLM_DETAIL_* */
    uint32_t code;      /* errno of an error, else 0 */
    char message[256];  /* reason or error message; a thread result's task summary */
    uint32_t row_count;
} QlmDetailHeader;

typedef struct QlmDetailList {
    uint64_t rows_capacity;
    void *rows;
    uint64_t rows_length;
    QlmDetailHeader header;
} QlmDetailList;

typedef struct QlmFileDescriptorRow {
    int32_t fd;
    char kind[32];
    char path[1024];
} QlmFileDescriptorRow;

typedef struct QlmNetworkEndpointRow {
    char proto[32];
    char local_address[64];
    uint16_t local_port;
    uint8_t local_approximate;
    char remote_address[64];
    uint16_t remote_port;
    uint8_t remote_approximate;
    char state[32];
    uint8_t _reserved[4];
} QlmNetworkEndpointRow;

typedef struct QlmThreadRow {
    uint64_t thread_id;
    double cpu_percent;
    uint8_t cpu_percent_approximate;
    uint8_t _reserved[7];
    char state[32];
} QlmThreadRow;

typedef struct QlmSecurityInfo {
    char signing_status[64];
    char team_id[64];
    char bundle_id[256];
    uint8_t sandbox;
    uint8_t hardened_runtime;
    uint8_t rosetta;
    char architecture[64];
    uint8_t _reserved[5];
} QlmSecurityInfo;

typedef struct QlmSecurityResult {
    QlmSecurityInfo info;
    QlmDetailHeader header;
} QlmSecurityResult;

typedef struct QlmArgumentsResult {
    char text[8192];
    QlmDetailHeader header;
} QlmArgumentsResult;

/* What the package database and the kernel say about an executable: the stand-in for the signing
 * information of a code signature. */
typedef struct QlmSigningInformation {
    char package[256];       /* the package that installed the file, empty when none */
    char version[128];       /* that package's version */
    char capabilities[1024]; /* capability names, sorted, joined by "," */
    uint8_t from_package;
    uint8_t origin_known;        /* 0: origin unknown (no package database here, or the file was not read) */
    uint8_t capabilities_known;  /* 0: the capability sets could not be read */
    uint8_t file_timed_out;      /* 1: the file did not answer within the wait: no package named is no answer */
    /* Where the file's own set holds, QLM_FILE_CAPS_*; when not here, capabilities holds the process's
     * effective set alone and the file's set is said apart below. */
    uint8_t file_capabilities_scope;
    uint8_t _reserved[3];
    uint32_t file_capabilities_root_uid; /* QLM_FILE_CAPS_NAMESPACE_ROOT: the uid that is root there */
    char file_capabilities[1024];        /* QLM_FILE_CAPS_NAMESPACE_ROOT: the file's set, as capabilities */
} QlmSigningInformation;

enum {
    QLM_FILE_CAPS_HERE = 0,             /* in this program's user namespace and below, or the file has none */
    QLM_FILE_CAPS_NAMESPACE_ROOT = 1,   /* only in user namespaces whose root is file_capabilities_root_uid */
    QLM_FILE_CAPS_UNNAMED_NAMESPACE = 2 /* only in namespaces whose root this program cannot name; set unknown */
};

QlmDetailList *qlm_query_file_descriptors(int32_t pid) QLM_DETAIL_NOEXCEPT;
/* The same, with rows for the max_rows lowest descriptors only: the links of the others are not read.
 * *total_rows (when total_rows is not NULL) receives how many descriptors the process has, those left
 * out included; 0 unless the list is available. */
QlmDetailList *qlm_query_file_descriptors_limited(int32_t pid, uint32_t max_rows, uint64_t *total_rows) QLM_DETAIL_NOEXCEPT;
QlmDetailList *qlm_query_network(int32_t pid) QLM_DETAIL_NOEXCEPT;
QlmDetailList *qlm_query_threads(int32_t pid) QLM_DETAIL_NOEXCEPT;
QlmSecurityResult *qlm_query_security(int32_t pid) QLM_DETAIL_NOEXCEPT;
QlmArgumentsResult *qlm_query_arguments(int32_t pid) QLM_DETAIL_NOEXCEPT;
/* pid > 0: the file that process runs, known by executable_path (its exe link's name): a package is
 * named only when that file is the one installed at the path; the process's effective capabilities
 * are added to what the file grants here. pid <= 0: the file at executable_path, its capabilities only. */
QlmSigningInformation *qlm_query_signing_information(const char *executable_path, int32_t pid) QLM_DETAIL_NOEXCEPT;

/* From now on nothing is read below any process's root folder (/proc/PID/root), which may lead into
 * file systems the process's owner serves: the Flatpak app of a sandboxed process is then taken from the
 * systemd scope Flatpak put it in. For the privileged helper, at start-up; it cannot be undone. */
void qlm_read_no_process_roots(void) QLM_DETAIL_NOEXCEPT;

/* The absolute path of our call-stack sampler: beside the program, in the build tree the program runs
 * from, or the installed one (which may be missing). Valid for the life of the program. */
const char *qlm_sample_tool_path(void) QLM_DETAIL_NOEXCEPT;

const QlmDetailHeader *qlm_file_descriptors_header(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmDetailHeader *qlm_network_header(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmDetailHeader *qlm_threads_header(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmFileDescriptorRow *qlm_file_descriptors_rows(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmNetworkEndpointRow *qlm_network_rows(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmThreadRow *qlm_threads_rows(const QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
const QlmDetailHeader *qlm_security_header(const QlmSecurityResult *result) QLM_DETAIL_NOEXCEPT;
const QlmSecurityInfo *qlm_security_info(const QlmSecurityResult *result) QLM_DETAIL_NOEXCEPT;
const QlmDetailHeader *qlm_arguments_header(const QlmArgumentsResult *result) QLM_DETAIL_NOEXCEPT;
const char *qlm_arguments_text(const QlmArgumentsResult *result) QLM_DETAIL_NOEXCEPT;

void qlm_file_descriptors_destroy(QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
void qlm_network_destroy(QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
void qlm_threads_destroy(QlmDetailList *list) QLM_DETAIL_NOEXCEPT;
void qlm_security_destroy(QlmSecurityResult *result) QLM_DETAIL_NOEXCEPT;
void qlm_arguments_destroy(QlmArgumentsResult *result) QLM_DETAIL_NOEXCEPT;
void qlm_signing_information_destroy(QlmSigningInformation *info) QLM_DETAIL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QLM_QLM_DETAIL_H */
