// Processes of other users whose fd folders cannot be read are passed over: their GPU time is not ours
// to see, and one unreadable process must not spoil the scan.
#include "gpu/DrmFdinfoScanner.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <set>
#include <utility>

#include "control/ProcessIdentityFacts.h"
#include "model/IdentityOrder.h"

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

bool hasDrmDeviceNode(const std::string &devDir) {
    DIR *dir = ::opendir(devDir.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with("renderD") || name.starts_with("card")) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool DrmFdinfoScanner::available() { return proc_.openError() == 0 && hasDrmDeviceNode(devDir_); }

uint64_t DrmFdinfoScanner::walkCount() const {
    std::lock_guard lock(mutex_);
    return walks_;
}

uint64_t DrmFdinfoScanner::turnsOf(int32_t pid) {
    // "<run time ns> <wait time ns> <turns>\n"
    if (proc_.readFile(std::to_string(pid) + "/schedstat", schedstat_, 256) != 0) return 0;
    const size_t space = schedstat_.rfind(' ');
    uint64_t turns = 0;
    if (space == std::string::npos ||
        std::from_chars(schedstat_.data() + space + 1, schedstat_.data() + schedstat_.size(), turns).ec != std::errc()) {
        return 0;
    }
    return turns;
}

std::optional<uint64_t> DrmFdinfoScanner::rewalkTurns(const ProcessRecord &record, const Known &known) {
    const uint64_t turn = scans_ + static_cast<uint64_t>(record.pid);
    if (turn % kRewalkScans != 0) return std::nullopt;
    const uint64_t turns = turnsOf(record.pid);
    // The turns are the main thread's: another thread's run too short to move the CPU time is caught
    // on the slow schedule, as is any run where the turns cannot be read.
    const bool turnsStandForIt = turns != 0 && record.thread_count == 1;
    const bool ran = record.status == static_cast<uint32_t>(ProcessStatusCode::running) ||
                     record.cpu_time_ns != known.cpuAtWalk || (turns != 0 && turns != known.turnsAtWalk) ||
                     (!turnsStandForIt && turn % kUnknownRewalkScans == 0);
    return ran ? std::optional<uint64_t>(turns) : std::nullopt;
}

void DrmFdinfoScanner::walk(int32_t pid, Known &known) {
    ++walks_;
    std::vector<Client> found;
    proc_.forEachLink(std::to_string(pid) + "/fd", [&](int32_t fd, const char *, std::string_view link) {
        if (!link.starts_with("/dev/dri/")) return;
        // A client known before keeps its open fdinfo.
        const auto before = std::find_if(known.drmFds.begin(), known.drmFds.end(),
                                         [fd](const Client &client) { return client.fd == fd; });
        found.push_back(before != known.drmFds.end() ? std::move(*before) : Client{fd, UniqueFd()});
    });
    known.drmFds = std::move(found);
}

std::optional<GpuNanosByPid> DrmFdinfoScanner::scanGpuNanosByPid(const std::vector<ProcessRecord> &records) {
    std::lock_guard lock(mutex_);
    if (proc_.openError() != 0) return std::nullopt;
    ++scans_;
    GpuNanosByPid result;
    std::set<std::pair<std::string, std::string>> countedClients;
    std::string path;
    // The known processes and this scan's records, both in identity order, are merged: what the
    // records no longer hold has ended and is dropped with its descriptors.
    std::vector<Known> known;
    known.reserve(known_.size() + 16);
    auto previous = known_.begin();
    for (const ProcessRecord *record : inIdentityOrder(records)) {
        const int32_t pid = record->pid;
        if (record->kernel_thread) continue;
        while (previous != known_.end() && identityBefore(previous->identity, record->identity())) ++previous;
        const bool seen = previous != known_.end() && previous->identity == record->identity();
        Known &entry = known.emplace_back(seen ? std::move(*previous) : Known{record->identity(), {}, 0, 0});
        // The figures are taken before the walk, so a run after them shows as a change next time.
        if (const std::optional<uint64_t> turns = seen ? rewalkTurns(*record, entry) : turnsOf(pid)) {
            entry.turnsAtWalk = *turns;
            entry.cpuAtWalk = record->cpu_time_ns;
            walk(pid, entry);
        }
        // A descriptor that no longer reads as a DRM client was closed, or its number went to another file.
        std::erase_if(entry.drmFds, [&](Client &client) {
            const auto closed = [&] {
                entry.closedNanos = saturatingAdd(entry.closedNanos, client.countedNanos);
                return true;
            };
            const int32_t fd = client.fd;
            if (!client.fdinfo.valid()) {
                path = std::to_string(pid);
                path += "/fdinfo/";
                path += std::to_string(fd);
                client.fdinfo = proc_.openFile(path);
            }
            if (ProcFs::rereadFile(client.fdinfo.get(), fdinfo_, kMaxFdinfoBytes) != 0) return closed();
            const DrmClientUsage usage = DrmClientUsage::parse(fdinfo_);
            if (!usage.isDrmClient) return closed();
            uint64_t &total = result[pid];
            // Without a client id duplicates cannot be told apart; such a file counts on its own.
            const std::string clientKey =
                usage.clientId.empty() ? "fd:" + std::to_string(pid) + ":" + std::to_string(fd) : usage.clientId;
            if (!client.baseNanos) client.baseNanos = usage.engineNanos;
            const bool counted = countedClients.emplace(usage.pdev, clientKey).second;
            client.countedNanos = counted && usage.engineNanos > *client.baseNanos ? usage.engineNanos - *client.baseNanos : 0;
            total = saturatingAdd(total, client.countedNanos);
            return false;
        });
        if (entry.closedNanos != 0) result[pid] = saturatingAdd(result[pid], entry.closedNanos);
    }
    known_ = std::move(known);
    return result;
}

}  // namespace quillmoor::native
