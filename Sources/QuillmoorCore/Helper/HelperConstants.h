// The values the application and the privileged helper both compile in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::core {

struct HelperConstants {
    // Raised whenever the wire format or the helper's behaviour changes in a way the client must know.
    static constexpr const char *toolVersion = "3";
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
    // Connections served at once; more are told "busy" and closed. Each user but root may hold a few
    // of them, and a few are root's alone, so no user can lock the others out. A user is a login user
    // (all the uids that run in its systemd slice), or a uid outside any login's slice.
    static constexpr int maxConcurrentConnections = 32;
    static constexpr int maxConnectionsPerUser = 4;
    static constexpr int rootOnlyConnections = 4;
    // Requests of one user that may wait at once for the user to authenticate: a person answers one
    // prompt at a time, and a kept authorisation serves the rest afterwards. More are refused at once.
    static constexpr int maxPromptsPerUser = 1;
    // Requests of all users together that may wait for authentication at once. A prompt is never cancelled
    // for someone else, so this is what stays free for everything else: the connections other users share
    // less this many. Past it, a request that needs a new prompt is told "busy" at once; one that the
    // authority grants without a prompt is served.
    static constexpr int maxPromptsWaiting = 16;
    // A connection ends after this many requests or this long, whichever comes first.
    static constexpr int maxRequestsPerConnection = 64;
    static constexpr int connectionLifetimeMs = 60'000;
    // The work of one request (a query, a signal) must finish within this time, or the client is told
    // it timed out; below the client's own wait so the answer reaches it.
    static constexpr int requestDeadlineMs = 4000;
    // Workers still running (left behind after their deadline included), in all, per user but root,
    // and the ones only root's requests may start; and the workers left behind on requests about one
    // process, past which no more are started about it. Signals have counts of their own, so that
    // none waits behind queries.
    static constexpr int maxUnfinishedWork = 64;
    static constexpr int maxUnfinishedWorkPerUser = 8;
    static constexpr int maxUnfinishedWorkPerTarget = 2;
    static constexpr int rootOnlyWork = 8;
    // Rows in one list of a reply (descriptors, endpoints, threads); the rest is cut and the reply says
    // so, which keeps every reply far below maxReplyBytes and the helper's memory bounded.
    static constexpr std::size_t maxReplyListEntries = 4000;
};

}  // namespace quillmoor::core
