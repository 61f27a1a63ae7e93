#include "security/Capabilities.h"

#include <cerrno>
#include <charconv>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>

#include "introspection/TaskSummary.h"

namespace quillmoor::native {
namespace {

constexpr const char *kNames[] = {
    "chown",           "dac_override",   "dac_read_search", "fowner",        "fsetid",          "kill",
    "setgid",          "setuid",         "setpcap",         "linux_immutable", "net_bind_service", "net_broadcast",
    "net_admin",       "net_raw",        "ipc_lock",        "ipc_owner",     "sys_module",      "sys_rawio",
    "sys_chroot",      "sys_ptrace",     "sys_pacct",       "sys_admin",     "sys_boot",        "sys_nice",
    "sys_resource",    "sys_time",       "sys_tty_config",  "mknod",         "lease",           "audit_write",
    "audit_control",   "setfcap",        "mac_override",    "mac_admin",     "syslog",          "wake_alarm",
    "block_suspend",   "audit_read",     "perfmon",         "bpf",           "checkpoint_restore",
};

uint32_t littleEndian32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<std::string> capabilityNames(uint64_t mask) {
    std::vector<std::string> names;
    for (unsigned bit = 0; bit < 64; ++bit) {
        if ((mask >> bit) & 1u) {
            names.push_back(bit < std::size(kNames) ? std::string("cap_") + kNames[bit] : "cap_" + std::to_string(bit));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<uint64_t> fileCapabilities(int fd) {
    // vfs_cap_data: a magic/version word, then (permitted, inheritable) pairs for the low and high halves.
    unsigned char data[24] = {};
    ssize_t n = ::fgetxattr(fd, "security.capability", data, sizeof(data));
    if (n < 0) {
        return errno == ENODATA || errno == ENOTSUP ? std::optional<uint64_t>(0) : std::nullopt;
    }
    if (n < 12) {
        return std::nullopt;
    }
    uint64_t permitted = littleEndian32(data + 4);
    if (n >= 20) {
        permitted |= static_cast<uint64_t>(littleEndian32(data + 12)) << 32;
    }
    return permitted;
}

std::optional<uint64_t> effectiveCapabilities(const ProcFs &procFs, int32_t pid) {
    std::string status;
    if (procFs.readFile(std::to_string(pid) + "/status", status, 64 * 1024) != 0) {
        return std::nullopt;
    }
    std::string_view hex = statusField(status, "CapEff");
    uint64_t mask = 0;
    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), mask, 16);
    if (ec != std::errc() || ptr == hex.data()) {
        return std::nullopt;
    }
    return mask;
}

}  // namespace quillmoor::native
