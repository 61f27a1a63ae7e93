// One socket of a process as the inspector shows it, and its one-line summary in the open-files list.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::native {

struct NetworkEndpoint {
    std::string proto;  // "tcp/4", "udp/6", "unix"
    std::string local_address;
    std::string remote_address;
    std::string state;
    uint16_t local_port = 0;
    uint16_t remote_port = 0;
    bool local_approximate = false;
    bool remote_approximate = false;

    bool operator==(const NetworkEndpoint &) const = default;
};

// "tcp/4 · 127.0.0.1:631 → 0.0.0.0:0 · listen", or without ports "unix · /run/x.sock · —".
std::string socketSummary(const NetworkEndpoint &endpoint);

}  // namespace quillmoor::native
