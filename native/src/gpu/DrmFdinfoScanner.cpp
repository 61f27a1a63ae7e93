// Processes of other users whose fd folders cannot be read are passed over: their GPU time is not ours
// to see, and one unreadable process must not spoil the scan.
#include "gpu/DrmFdinfoScanner.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quillmoor::native {
namespace {

constexpr std::string_view kEnginePrefix = "drm-engine-";
constexpr std::string_view kCapacityPrefix = "drm-engine-capacity-";
constexpr size_t kMaxFdinfoBytes = 64u * 1024u;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "<digits> ns" -> nanoseconds; absent for any other unit or text.
std::optional<uint64_t> parseNanos(std::string_view value) {
    uint64_t n = 0;
    size_t i = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(value[i] - '0');
        n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
    }
    if (i == 0 || trim(value.substr(i)) != "ns") return std::nullopt;
    return n;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

DrmClientUsage DrmClientUsage::parse(std::string_view fdinfo) {
    DrmClientUsage usage;
    while (!fdinfo.empty()) {
        const size_t eol = fdinfo.find('\n');
        const std::string_view line = fdinfo.substr(0, eol);
        fdinfo = eol == std::string_view::npos ? std::string_view() : fdinfo.substr(eol + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        if (key == "drm-driver") {
            usage.isDrmClient = true;
        } else if (key == "drm-pdev") {
            usage.pdev = value;
        } else if (key == "drm-client-id") {
            usage.clientId = value;
        } else if (key.substr(0, kEnginePrefix.size()) == kEnginePrefix &&
                   key.substr(0, kCapacityPrefix.size()) != kCapacityPrefix) {
            if (const auto ns = parseNanos(value)) usage.engineNanos = saturatingAdd(usage.engineNanos, *ns);
        }
    }
    return usage;
}

std::optional<GpuNanosByPid> DrmFdinfoScanner::scanGpuNanosByPid() {
    if (proc_.openError() != 0) return std::nullopt;
    std::vector<int32_t> pids = proc_.listPids();
    // Ascending pids give a shared client the same owner scan after scan.
    std::sort(pids.begin(), pids.end());

    GpuNanosByPid result;
    std::set<std::pair<std::string, std::string>> countedClients;
    std::string fdinfo;
    for (const int32_t pid : pids) {
        const std::string pidDir = std::to_string(pid);
        UniqueFd fdinfoDir = proc_.openDir(pidDir + "/fdinfo");
        if (!fdinfoDir.valid()) continue;
        proc_.forEachLink(pidDir + "/fd", [&](int32_t, const char *fd, std::string_view link) {
            if (!link.starts_with("/dev/dri/")) return;
            if (ProcFs::readFileAt(fdinfoDir.get(), fd, fdinfo, kMaxFdinfoBytes) != 0) return;
            const DrmClientUsage usage = DrmClientUsage::parse(fdinfo);
            if (!usage.isDrmClient) return;
            uint64_t &total = result[pid];
            // Without a client id duplicates cannot be told apart; such a file counts on its own.
            const std::string clientKey = usage.clientId.empty() ? "fd:" + pidDir + ":" + fd : usage.clientId;
            if (!countedClients.emplace(usage.pdev, clientKey).second) return;
            total = saturatingAdd(total, usage.engineNanos);
        });
    }
    return result;
}

}  // namespace quillmoor::native
