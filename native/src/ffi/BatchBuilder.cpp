#include "ffi/BatchBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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

// The record and text arrays of the last destroyed batch, handed to the next batch that fits in them.
// The program maps blocks of a megabyte or more afresh on every allocation (to keep no freed memory),
// so without this every poll would fault a few megabytes of fresh pages in.
class SpareArrays {
public:
    // Takes the spare arrays that hold at least the counts asked for; null where they do not.
    void take(size_t processCount, size_t textBytes, QlmBatch &out) {
        std::lock_guard lock(mutex_);
        if (processes_ != nullptr && processCapacity_ >= processCount) {
            out.processes = std::exchange(processes_, nullptr);
            out.process_capacity = std::exchange(processCapacity_, 0);
        }
        if (texts_ != nullptr && textCapacity_ >= textBytes) {
            out.texts = std::exchange(texts_, nullptr);
            out.text_capacity = std::exchange(textCapacity_, 0);
        }
    }

    // Keeps the batch's arrays where they are larger than the spare ones; frees the others.
    void give(QlmBatch &batch) noexcept {
        std::lock_guard lock(mutex_);
        keepLarger(processes_, processCapacity_, batch.processes, batch.process_capacity);
        keepLarger(texts_, textCapacity_, batch.texts, batch.text_capacity);
    }

private:
    template <typename T>
    static void keepLarger(T *&kept, size_t &keptCapacity, T *&offered, size_t offeredCapacity) noexcept {
        if (offered != nullptr && offeredCapacity > keptCapacity) {
            std::swap(kept, offered);
            keptCapacity = offeredCapacity;
        }
        std::free(offered);
        offered = nullptr;
    }

    std::mutex mutex_;
    QlmProcessInfo *processes_ = nullptr;
    size_t processCapacity_ = 0;
    char *texts_ = nullptr;
    size_t textCapacity_ = 0;
};

// Never destroyed (nor its arrays freed): a batch may be destroyed on a caller's thread while the
// program exits.
SpareArrays &spareArrays() {
    static SpareArrays *const spare = new SpareArrays;
    return *spare;
}

void fillProcessInfo(QlmProcessInfo &out, const ProcessRecord &r, TextPacker &texts) noexcept {
    out.pid = r.pid;
    out.ppid = r.ppid;
    out.uid = r.uid;
    out.status = r.status;
    out.flags = r.flags;
    out.kernel_thread = r.kernel_thread ? 1 : 0;
    out._pad0[0] = out._pad0[1] = out._pad0[2] = 0;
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
    out->process_count = processCount;
    if (processCount != 0) {
        const size_t textBytes = TextPacker::bound(processes);
        spareArrays().take(processCount, textBytes, *out);
        if (out->processes == nullptr) {
            out->processes = allocate<QlmProcessInfo>(processCount, false);
            out->process_capacity = processCount;
        }
        if (out->texts == nullptr) {
            out->texts = allocate<char>(textBytes, false);
            out->text_capacity = textBytes;
        }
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
    spareArrays().give(*batch);
    std::free(batch->mutations);
    std::free(batch->error.message);
    std::free(batch);
}

}  // namespace quillmoor::native
