// The detail family of the C interface: runs one query and copies its result into a fixed record.
#include "qlm/qlm_detail.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ffi/EngineFactory.h"
#include "icons/FlatpakApp.h"
#include "introspection/ArgumentsQuery.h"
#include "introspection/FileDescriptorQuery.h"
#include "introspection/NetworkQuery.h"
#include "introspection/TaskSummary.h"
#include "introspection/ThreadQuery.h"
#include "platform/ToolLocation.h"
#include "security/Capabilities.h"
#include "security/SecurityQuery.h"
#include "security/SigningInformation.h"

namespace {

using namespace quillmoor::native;

// Never destroyed: a caller's thread may still be in a query while the program exits.
const ProcFs &procFs() {
    static const ProcFs *const fs = new ProcFs("/proc");
    return *fs;
}

// Writes the text, cut to the field, and its terminator; the bytes after it are left as they are (a
// reader stops at the terminator), so a 1 KB field holding a short path costs what the path does.
template <size_t N>
void copyText(char (&field)[N], std::string_view text) noexcept {
    // One byte is kept back for the terminator: 20 bytes of text in a 16-byte field are cut to 15,
    // and the terminator goes to index 15.
    const size_t length = std::min(text.size(), N - 1);
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (length != 0) {
        std::memcpy(field, text.data(), length);
    }
    field[length] = '\0';
}

// qlm_query_signing_information casts the scope straight to the C number, so both sets of numbers
// must agree; a change to one side alone stops the build here.
static_assert(static_cast<int>(FileCapabilities::Scope::here) == QLM_FILE_CAPS_HERE &&
              static_cast<int>(FileCapabilities::Scope::namespaceRoot) == QLM_FILE_CAPS_NAMESPACE_ROOT &&
              static_cast<int>(FileCapabilities::Scope::unnamedNamespace) == QLM_FILE_CAPS_UNNAMED_NAMESPACE);

// "cap_a,cap_b", sorted.
std::string joinedCapabilityNames(uint64_t mask) {
    std::string joined;
    for (const std::string &name : capabilityNames(mask)) {
        joined += (joined.empty() ? "" : ",") + name;
    }
    return joined;
}

void fillHeader(QlmDetailHeader &header, const CapabilityState &state, uint32_t rowCount) noexcept {
    header.state = static_cast<uint32_t>(state.kind);
    // The message is passed on for these three kinds only, and the code for error only. Any other
    // kind gets an empty message and code 0, whatever the state still holds in those members.
    const bool hasText = state.kind == CapabilityKind::restricted || state.kind == CapabilityKind::helperRequired ||
                         state.kind == CapabilityKind::error;
    header.code = state.kind == CapabilityKind::error ? state.code : 0;
    copyText(header.message, hasText ? std::string_view(state.message) : std::string_view());
    header.row_count = rowCount;
}

// The rows are left unfilled: each is written field by field once (a process's open files can number
// tens of thousands of 1 KB rows).
template <typename Row>
QlmDetailList *makeList(size_t count) {
    // The list starts zeroed, so a count of 0 leaves rows null and both lengths 0. The queries
    // that call this are noexcept and catch nothing: a failed allocation ends the program, and a
    // query does not return null for lack of memory.
    auto *list = new QlmDetailList{};
    if (count > 0) {
        list->rows = new Row[count];
        list->rows_capacity = count;
        list->rows_length = count;
    }
    return list;
}

// Row must be the type the list was made with: the list keeps its rows without their type, and
// delete[] through another type is undefined behaviour. Each exported destroy function therefore
// names the row type its query used.
template <typename Row>
void destroyList(QlmDetailList *list) noexcept {
    if (list == nullptr) {
        return;
    }
    if (list->rows_capacity != 0) {
        delete[] static_cast<Row *>(list->rows);
    }
    delete list;
}

// Null stands both for a missing list and for one without rows, so a caller goes by the header's
// row_count before reading a row. The cast is unchecked: the list must come from the query that
// makes this Row.
template <typename Row>
const Row *rowsOf(const QlmDetailList *list) noexcept {
    return list == nullptr || list->rows_length == 0 ? nullptr : static_cast<const Row *>(list->rows);
}

const QlmDetailHeader *headerOf(const QlmDetailList *list) noexcept { return list == nullptr ? nullptr : &list->header; }

}  // namespace

extern "C" {

// The same query with the largest limit the parameter can carry and no separate total.
QlmDetailList *qlm_query_file_descriptors(int32_t pid) noexcept {
    return qlm_query_file_descriptors_limited(pid, UINT32_MAX, nullptr);
}

QlmDetailList *qlm_query_file_descriptors_limited(int32_t pid, uint32_t max_rows, uint64_t *total_rows) noexcept {
    KernelSocketTableSource sockets;
    FileDescriptorResult result = queryFileDescriptors(procFs(), sockets, pid, max_rows);
    // The total is the query's own figure, apart from the header's row_count, which counts the
    // rows actually returned. It is set to 0 when the state is not available, so the caller does
    // not have to check the state before reading it.
    if (total_rows != nullptr) {
        *total_rows = result.state.isAvailable() ? result.total : 0;
    }
    QlmDetailList *list = makeList<QlmFileDescriptorRow>(result.files.size());
    // Null when there are no files; the loop then runs zero times and does not touch it.
    auto *rows = static_cast<QlmFileDescriptorRow *>(list->rows);
    for (size_t i = 0; i < result.files.size(); ++i) {
        rows[i].fd = result.files[i].fd;
        copyText(rows[i].kind, result.files[i].kind);
        copyText(rows[i].path, result.files[i].detail);
    }
    fillHeader(list->header, result.state, static_cast<uint32_t>(result.files.size()));
    return list;
}

QlmDetailList *qlm_query_network(int32_t pid) noexcept {
    KernelSocketTableSource sockets;
    NetworkResult result = queryNetwork(procFs(), sockets, pid);
    QlmDetailList *list = makeList<QlmNetworkEndpointRow>(result.endpoints.size());
    auto *rows = static_cast<QlmNetworkEndpointRow *>(list->rows);
    for (size_t i = 0; i < result.endpoints.size(); ++i) {
        const NetworkEndpoint &e = result.endpoints[i];
        copyText(rows[i].proto, e.proto);
        copyText(rows[i].local_address, e.local_address);
        rows[i].local_port = e.local_port;
        rows[i].local_approximate = e.local_approximate ? 1 : 0;
        copyText(rows[i].remote_address, e.remote_address);
        rows[i].remote_port = e.remote_port;
        rows[i].remote_approximate = e.remote_approximate ? 1 : 0;
        copyText(rows[i].state, e.state);
        // makeList leaves the rows uninitialised, so the reserved bytes have to be cleared here or
        // old heap contents would reach the caller. A field added to the row needs its own
        // assignment in this loop for the same reason.
        std::memset(rows[i]._reserved, 0, sizeof rows[i]._reserved);
    }
    fillHeader(list->header, result.state, static_cast<uint32_t>(result.endpoints.size()));
    return list;
}

QlmDetailList *qlm_query_threads(int32_t pid) noexcept {
    ThreadResult result = queryThreads(procFs(), SystemClock::instance(), ThreadCpuHistory::shared(), pid);
    QlmDetailList *list = makeList<QlmThreadRow>(result.threads.size());
    auto *rows = static_cast<QlmThreadRow *>(list->rows);
    for (size_t i = 0; i < result.threads.size(); ++i) {
        rows[i].thread_id = result.threads[i].thread_id;
        rows[i].cpu_percent = result.threads[i].cpu_percent;
        rows[i].cpu_percent_approximate = result.threads[i].cpu_percent_approximate ? 1 : 0;
        // Cleared for the same reason as in the network rows: nothing else writes these bytes.
        std::memset(rows[i]._reserved, 0, sizeof rows[i]._reserved);
        copyText(rows[i].state, result.threads[i].state);
    }
    // This has to come before the summary is copied, because fillHeader writes the message too and
    // would replace the summary with the state's text or an empty one.
    fillHeader(list->header, result.state, static_cast<uint32_t>(result.threads.size()));
    // The thread result always carries the task summary in place of a reason.
    copyText(list->header.message, taskSummaryText(result.summary));
    return list;
}

QlmSecurityResult *qlm_query_security(int32_t pid) noexcept {
    // The query is given only a raw pointer, so this local reference keeps the resolver alive
    // until the query is done.
    const std::shared_ptr<ApplicationResolver> resolver = sharedApplicationResolver();
    SecurityResult result = SecurityQuery(procFs(), ExecutableFactsCache::shared(), resolver.get()).query(pid);
    auto *record = new QlmSecurityResult{};
    copyText(record->info.signing_status, result.info.signing_status);
    copyText(record->info.team_id, result.info.team_id);
    copyText(record->info.bundle_id, result.info.bundle_id);
    copyText(record->info.architecture, result.info.architecture);
    record->info.sandbox = result.info.sandbox ? 1 : 0;
    record->info.hardened_runtime = result.info.hardened_runtime ? 1 : 0;
    record->info.rosetta = result.info.rosetta ? 1 : 0;
    // The record counts as one row whatever the state is, so it is the header's state, not
    // row_count, that tells how the query went.
    fillHeader(record->header, result.state, 1);
    return record;
}

QlmArgumentsResult *qlm_query_arguments(int32_t pid) noexcept {
    ArgumentsResult result = queryArguments(procFs(), pid);
    auto *record = new QlmArgumentsResult{};
    copyText(record->text, result.text);
    // Here row_count does carry meaning: 0 says that the text is empty, 1 that there is something
    // to show.
    fillHeader(record->header, result.state, result.text.empty() ? 0 : 1);
    return record;
}

QlmSigningInformation *qlm_query_signing_information(const char *executable_path, int32_t pid) noexcept {
    auto *record = new QlmSigningInformation{};
    // Without a path nothing is queried, and the caller gets the zeroed record with every flag 0.
    // It is still a heap record that must be destroyed.
    if (executable_path == nullptr || executable_path[0] == '\0') {
        return record;
    }
    const SigningInformation info =
        querySigningInformation(procFs(), ExecutableFactsCache::shared(), executable_path, pid, nullptr,
                                SecurityQuery::kFileWaitNs);
    record->origin_known = info.originKnown ? 1 : 0;
    record->file_timed_out = info.timedOut ? 1 : 0;
    // Each optional part is written only when present; otherwise its flag stays 0 and its texts
    // stay empty from the zeroed record.
    if (info.owner) {
        record->from_package = 1;
        copyText(record->package, info.owner->package);
        copyText(record->version, info.owner->version);
    }
    // The flag tells two empty texts apart: a known mask that names no capability gives 1 with an
    // empty text, an unknown mask gives 0 with an empty text.
    if (info.capabilities) {
        record->capabilities_known = 1;
        copyText(record->capabilities, joinedCapabilityNames(*info.capabilities));
    }
    // Scope, root uid and names are set together or not at all, so the uid and the names are to be
    // read along with the scope.
    if (info.elsewhere) {
        record->file_capabilities_scope = static_cast<uint8_t>(info.elsewhere->scope);
        record->file_capabilities_root_uid = info.elsewhere->rootUid;
        copyText(record->file_capabilities, joinedCapabilityNames(info.elsewhere->permitted));
    }
    return record;
}

void qlm_read_no_process_roots(void) noexcept { readNoProcessRoots(); }

const char *qlm_sample_tool_path(void) noexcept {
    try {
        // The caller does not own this text and must not free it. If the lookup throws, the answer
        // is an empty literal, not null.
        return sampleToolPath().c_str();
    } catch (...) {
        return "";
    }
}

// The header is part of the list itself, so the pointer handed out is valid only until the list is
// destroyed; a null list gives null.
const QlmDetailHeader *qlm_file_descriptors_header(const QlmDetailList *list) noexcept { return headerOf(list); }
const QlmDetailHeader *qlm_network_header(const QlmDetailList *list) noexcept { return headerOf(list); }
const QlmDetailHeader *qlm_threads_header(const QlmDetailList *list) noexcept { return headerOf(list); }

// The rows belong to the list and go with it, so a caller that needs one for longer has to copy
// it.
const QlmFileDescriptorRow *qlm_file_descriptors_rows(const QlmDetailList *list) noexcept {
    return rowsOf<QlmFileDescriptorRow>(list);
}
const QlmNetworkEndpointRow *qlm_network_rows(const QlmDetailList *list) noexcept {
    return rowsOf<QlmNetworkEndpointRow>(list);
}
const QlmThreadRow *qlm_threads_rows(const QlmDetailList *list) noexcept { return rowsOf<QlmThreadRow>(list); }

const QlmDetailHeader *qlm_security_header(const QlmSecurityResult *result) noexcept {
    return result == nullptr ? nullptr : &result->header;
}
const QlmSecurityInfo *qlm_security_info(const QlmSecurityResult *result) noexcept {
    return result == nullptr ? nullptr : &result->info;
}
const QlmDetailHeader *qlm_arguments_header(const QlmArgumentsResult *result) noexcept {
    return result == nullptr ? nullptr : &result->header;
}
// Points into the record's own array, so it ends with the record. An empty string means no text;
// null means no record.
const char *qlm_arguments_text(const QlmArgumentsResult *result) noexcept {
    return result == nullptr ? nullptr : result->text;
}

// Each list must go to the destroy function of its own query, since that function picks the type
// for delete[]. A null list is ignored.
void qlm_file_descriptors_destroy(QlmDetailList *list) noexcept { destroyList<QlmFileDescriptorRow>(list); }
void qlm_network_destroy(QlmDetailList *list) noexcept { destroyList<QlmNetworkEndpointRow>(list); }
void qlm_threads_destroy(QlmDetailList *list) noexcept { destroyList<QlmThreadRow>(list); }
// These records hold their texts in place, so one delete frees everything, and deleting null does
// nothing.
void qlm_security_destroy(QlmSecurityResult *result) noexcept { delete result; }
void qlm_arguments_destroy(QlmArgumentsResult *result) noexcept { delete result; }
void qlm_signing_information_destroy(QlmSigningInformation *info) noexcept { delete info; }

}  // extern "C"
