#include "security/Capabilities.h"

#include <cerrno>
#include <charconv>
#include <sys/xattr.h>

#include <algorithm>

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

std::optional<FileCapabilities> parseFileCapabilities(std::string_view value) {
    // vfs_cap_data: a revision and flags word, (permitted, inheritable) pairs for the low and high
    // halves, and in revision 3 the uid of the root it holds for. All little-endian.
    constexpr uint32_t kRevisionMask = 0xff000000u;
    constexpr size_t kRevision1Size = 12, kRevision2Size = 20, kRevision3Size = 24;
    if (value.size() < 4) {
        return std::nullopt;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(value.data());
    const uint32_t revision = littleEndian32(data) & kRevisionMask;
    const size_t expected = revision == 0x01000000u   ? kRevision1Size
                            : revision == 0x02000000u ? kRevision2Size
                            : revision == 0x03000000u ? kRevision3Size
                                                      : 0;
    if (expected == 0 || value.size() != expected) {
        return std::nullopt;
    }
    FileCapabilities caps;
    caps.permitted = littleEndian32(data + 4);
    if (expected >= kRevision2Size) {
        caps.permitted |= static_cast<uint64_t>(littleEndian32(data + 12)) << 32;
    }
    // A root of 0 is the reader's own (the kernel hands such a set over as revision 2 anyway).
    if (expected == kRevision3Size && littleEndian32(data + 20) != 0) {
        caps.scope = FileCapabilities::Scope::namespaceRoot;
        caps.rootUid = littleEndian32(data + 20);
    }
    return caps;
}

std::optional<FileCapabilities> fileCapabilities(int fd) {
    char data[24] = {};  // a longer value fails with ERANGE
    const ssize_t n = ::fgetxattr(fd, "security.capability", data, sizeof(data));
    if (n >= 0) {
        return parseFileCapabilities(std::string_view(data, static_cast<size_t>(n)));
    }
    if (errno == ENODATA || errno == ENOTSUP) {
        return FileCapabilities{};
    }
    // The root the attribute holds for is neither named in this program's user namespace nor root of
    // it or any namespace above it: the kernel keeps the set to itself.
    if (errno == EOVERFLOW) {
        return FileCapabilities{.scope = FileCapabilities::Scope::unnamedNamespace};
    }
    return std::nullopt;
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
