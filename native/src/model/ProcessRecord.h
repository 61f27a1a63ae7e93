// One process in one engine poll: filled first by the enumeration, then by the engine's CPU, GPU,
// network and subtree steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::native {

// Our own flag word: only this bit is defined (the process runs under a binfmt emulator).
inline constexpr uint32_t kFlagTranslated = 0x80000;

enum class ProcessStatusCode : uint32_t { running = 0, sleeping = 1, stopped = 2, zombie = 3, unknown = 4 };

struct ProcessIdentityKey {
    int32_t pid = 0;
    uint64_t start_time_unix_ms = 0;
    bool operator==(const ProcessIdentityKey &) const = default;
};

struct ProcessIdentityKeyHash {
    size_t operator()(const ProcessIdentityKey &k) const noexcept {
        uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(k.pid)) * 0x9E3779B97F4A7C15ull;
        h ^= k.start_time_unix_ms + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

struct ProcessRecord {
    int32_t pid = 0;
    int32_t ppid = 0;
    uint32_t uid = 0;
    uint32_t status = static_cast<uint32_t>(ProcessStatusCode::unknown);
    uint32_t flags = 0;
    bool kernel_thread = false;  // the kernel's PF_KTHREAD: a thread of the kernel, not a program
    uint64_t start_time_unix_ms = 0;
    std::string name;
    std::string executable_path;
    std::string app_bundle_path;
    std::optional<std::string> icon_uri;
    std::string user_name;
    uint64_t rss_bytes = 0;
    uint64_t virtual_bytes = 0;
    uint64_t cpu_time_ns = 0;
    uint32_t thread_count = 0;
    uint32_t open_files = 0;
    int32_t nice = 0;
    int32_t priority = 0;
    double cpu_percent = 0.0;
    double gpu_percent = 0.0;
    double rx_bytes_per_sec = 0.0;
    double tx_bytes_per_sec = 0.0;
    uint64_t rx_total_bytes = 0;
    uint64_t tx_total_bytes = 0;
    double tree_cpu_percent = 0.0;
    double tree_gpu_percent = 0.0;
    uint64_t tree_rss_bytes = 0;
    double tree_rx_bytes_per_sec = 0.0;
    double tree_tx_bytes_per_sec = 0.0;
    uint64_t descendant_count = 0;
    uint64_t start_time_ticks = 0;  // the exact form of start_time_unix_ms, for signals
    std::vector<int32_t> children;

    ProcessIdentityKey identity() const { return {pid, start_time_unix_ms}; }
    bool operator==(const ProcessRecord &) const = default;
};

}  // namespace quillmoor::native
