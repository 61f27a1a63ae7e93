#include "ffi/BatchBuilder.h"

#include <algorithm>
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

// The texts of one batch, one after another with a NUL after each, in a buffer sized for all of them
// before the first goes in. Empty texts share the NUL at its start.
class TextPacker {
public:
    // At least the bytes the packed texts of `records` take.
    static size_t bound(const std::vector<ProcessRecord> &records) noexcept {
        size_t bytes = 1;
        const auto add = [&bytes](std::string_view text, size_t maxBytes) {
            if (!text.empty()) bytes += std::min(text.size(), maxBytes) + 1;
        };
        for (const ProcessRecord &r : records) {
            add(r.name, QLM_NAME_MAX_BYTES);
            add(r.executable_path, QLM_PATH_MAX_BYTES);
            add(r.app_bundle_path, QLM_PATH_MAX_BYTES);
            if (r.icon_uri) add(*r.icon_uri, QLM_PATH_MAX_BYTES);
        }
        return bytes;
    }

    // `buffer` holds at least bound(records) bytes.
    explicit TextPacker(char *buffer) noexcept : empty_(buffer), next_(buffer + 1) {
        if (empty_ != nullptr) *empty_ = '\0';
    }

    // Cut before a character that would not fit: a cut character would make the whole text undecodable.
    QlmText pack(std::string_view text, size_t maxBytes) noexcept {
        const std::string_view kept = cutAtCharacterBoundary(text, maxBytes);
        if (kept.empty()) return QlmText{empty_, 0};
        char *at = next_;
        std::memcpy(at, kept.data(), kept.size());
        at[kept.size()] = '\0';
        next_ += kept.size() + 1;
        return QlmText{at, kept.size()};
    }

private:
    char *empty_;
    char *next_;
};

void fillProcessInfo(QlmProcessInfo &out, const ProcessRecord &r, TextPacker &texts) noexcept {
    out.pid = r.pid;
    out.ppid = r.ppid;
    out.uid = r.uid;
    out.status = r.status;
    out.flags = r.flags;
    out._pad0 = 0;
    out.cpu_percent = r.cpu_percent;
    out.rss_bytes = r.rss_bytes;
    out.start_time_unix_ms = r.start_time_unix_ms;
    out.name = texts.pack(r.name, QLM_NAME_MAX_BYTES);
    out.executable_path = texts.pack(r.executable_path, QLM_PATH_MAX_BYTES);
    out.app_bundle_path = texts.pack(r.app_bundle_path, QLM_PATH_MAX_BYTES);
    out.icon_uri = texts.pack(r.icon_uri ? std::string_view(*r.icon_uri) : std::string_view(), QLM_PATH_MAX_BYTES);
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

}  // namespace

QlmBatch *makeBatch(const std::vector<ProcessRecord> &processes, const MutationBatch &batch) {
    QlmBatch *out = allocateZeroed<QlmBatch>(1);
    const size_t processCount = processes.size();
    out->processes = allocate<QlmProcessInfo>(processCount, false);
    out->process_capacity = processCount;
    out->process_count = processCount;
    if (processCount != 0) {
        out->text_capacity = TextPacker::bound(processes);
        out->texts = allocate<char>(out->text_capacity, false);
        TextPacker texts(out->texts);
        for (size_t i = 0; i < processCount; ++i) {
            fillProcessInfo(out->processes[i], processes[i], texts);
        }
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
    std::free(batch->texts);
    std::free(batch);
}

}  // namespace quillmoor::native
