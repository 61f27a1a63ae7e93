/*
 * Builds the one-line text of a socket from its fields, with the middle dot, the arrow and the
 * dash spelled out as UTF-8 bytes.
 */
#include "introspection/NetworkEndpoint.h"

namespace quillmoor::native {

std::string socketSummary(const NetworkEndpoint &e) {
    constexpr const char *kDot = " \xC2\xB7 ";
    if (e.local_port == 0 && e.local_address == "\xE2\x80\x94") {
        return e.proto + kDot + e.local_address + kDot + e.state;
    }
    return e.proto + kDot + e.local_address + ":" + std::to_string(e.local_port) + " \xE2\x86\x92 " +
           e.remote_address + ":" + std::to_string(e.remote_port) + kDot + e.state;
}

}  // namespace quillmoor::native
