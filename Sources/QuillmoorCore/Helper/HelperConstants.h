// The values the application and the privileged helper both compile in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::core {

struct HelperConstants {
    // Raised whenever the wire format or the helper's behaviour changes in a way the client must know.
    static constexpr const char *toolVersion = "2";
    static constexpr const char *clientBundleID = "org.quillmoor.Explorer";

    static constexpr const char *socketPath = "/run/quillmoor/helper.sock";
    static constexpr const char *socketUnitName = "quillmoor-helper.socket";
    static constexpr const char *serviceUnitName = "quillmoor-helper.service";
    static constexpr const char *executableName = "quillmoor-helper";

    static constexpr const char *inspectAction = "org.quillmoor.helper.inspect";
    static constexpr const char *signalAction = "org.quillmoor.helper.signal";

    // A request is a small JSON object; anything larger is hostile or broken.
    static constexpr uint32_t maxRequestBytes = 64u * 1024u;
    // A reply can list thousands of descriptors with long paths; beyond this it is not a reply.
    static constexpr uint32_t maxReplyBytes = 32u * 1024u * 1024u;
    // A whole request frame must arrive within this time once the helper starts waiting for it.
    static constexpr int readTimeoutMs = 5000;
    static constexpr int writeTimeoutMs = 5000;
    // Connections served at once; more are told "busy" and closed.
    static constexpr int maxConcurrentConnections = 32;
};

}  // namespace quillmoor::core
