#include "ffi/BatchBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/Utf8.h"

namespace quillmoor::native {

namespace {

// Running out of memory here ends the program, as the interface promises.
template <typename T>
T *allocate(size_t count, bool zeroed) {
    if (count == 0) {
        return nullptr;
    }
    void *memory = zeroed ? std::calloc(count, sizeof(T)) : std::malloc(count * sizeof(T));
    if (memory == nullptr) {
        std::fputs("quillmoor native: out of memory building a poll batch\n", stderr);
        std::abort();
    }
    return static_cast<T *>(memory);
}

template <typename T>
T *allocateZeroed(size_t count) {
    return allocate<T>(count, true);
}

}  // namespace

void copyTextField(char *field, size_t width, std::string_view text) noexcept {
    if (width == 0) {
        return;
    }
    const size_t length = cutAtCharacterBoundary(text, width - 1).size();
    if (length != 0) {
        std::memcpy(field, text.data(), length);
    }
    field[length] = '\0';
}

// Writes every field (padding included), so the record needs no zeroing beforehand.
void fillProcessInfo(QlmProcessInfo &out, const ProcessRecord &r) noexcept {
    out.pid = r.pid;
    out.ppid = r.ppid;
    out.uid = r.uid;
    out.status = r.status;
    out.flags = r.flags;
    out._pad0 = 0;
    out.cpu_percent = r.cpu_percent;
    out.rss_bytes = r.rss_bytes;
    out.start_time_unix_ms = r.start_time_unix_ms;
    copyTextField(out.name, sizeof out.name, r.name);
    copyTextField(out.executable_path, sizeof out.executable_path, r.executable_path);
    copyTextField(out.app_bundle_path, sizeof out.app_bundle_path, r.app_bundle_path);
    copyTextField(out.icon_uri, sizeof out.icon_uri, r.icon_uri ? std::string_view(*r.icon_uri) : std::string_view());
    out.gpu_percent = r.gpu_percent;
    out.rx_bytes_per_sec = r.rx_bytes_per_sec;
    out.tx_bytes_per_sec = r.tx_bytes_per_sec;
    out.rx_total_bytes = r.rx_total_bytes;
    out.tx_total_bytes = r.tx_total_bytes;
    out.tree_cpu_percent = r.tree_cpu_percent;
    out.tree_gpu_percent = r.tree_gpu_percent;
    out.tree_rss_bytes = r.tree_rss_bytes;
    out.tree_rx_bytes_per_sec = r.tree_rx_bytes_per_sec;
    out.tree_tx_bytes_per_sec = r.tree_tx_bytes_per_sec;
    out.descendant_count = r.descendant_count;
    out.start_time_ticks = r.start_time_ticks;
}

QlmBatch *makeBatch(const std::vector<ProcessRecord> &processes, const MutationBatch &batch) {
    QlmBatch *out = allocateZeroed<QlmBatch>(1);
    const size_t processCount = processes.size();
    out->processes = allocate<QlmProcessInfo>(processCount, false);
    out->process_capacity = processCount;
    out->process_count = processCount;
    for (size_t i = 0; i < processCount; ++i) {
        fillProcessInfo(out->processes[i], processes[i]);
    }
    const size_t mutationCount = batch.mutations.size();
    out->mutations = allocateZeroed<QlmTreeMutation>(mutationCount);
    out->mutation_capacity = mutationCount;
    out->mutation_count = mutationCount;
    for (size_t i = 0; i < mutationCount; ++i) {
        const TreeMutation &m = batch.mutations[i];
        QlmTreeMutation &c = out->mutations[i];
        c.kind = static_cast<uint32_t>(m.kind);
        c.pid = m.pid;
        c.parent_pid = m.parent_pid;
        c.cpu_percent = m.cpu_percent;
        c.rss_bytes = m.rss_bytes;
        c.status = m.status;
        c.gpu_percent = m.gpu_percent;
    }
    out->version = batch.version;
    return out;
}

QlmBatch *makeErrorBatch(const ProcessTreeError &error) {
    QlmBatch *out = allocateZeroed<QlmBatch>(1);
    std::string message = error.message();
    if (message.find('\0') != std::string::npos) {
        message = "error";
    }
    out->error.message = allocateZeroed<char>(message.size() + 1);
    std::memcpy(out->error.message, message.data(), message.size());
    out->error.message_capacity = message.size() + 1;
    out->error.code = error.code();
    return out;
}

void destroyBatch(QlmBatch *batch) noexcept {
    if (batch == nullptr) {
        return;
    }
    std::free(batch->processes);
    std::free(batch->mutations);
    std::free(batch->error.message);
    std::free(batch);
}

}  // namespace quillmoor::native
