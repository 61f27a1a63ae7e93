// One socket of a process, as the network tab lists it.
#pragma once

#include <QString>

#include <cstdint>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct NetworkEndpointRow {
    QString proto;
    QString localAddress;
    uint16_t localPort = 0;
    bool localAddressApproximate = false;
    QString remoteAddress;
    uint16_t remotePort = 0;
    bool remoteAddressApproximate = false;
    QString state;

    // "local:port-remote:port": protocol and state are not part of it.
    QString id() const;
    bool operator==(const NetworkEndpointRow &) const = default;
};

template <>
struct JsonCodec<NetworkEndpointRow> {
    static nlohmann::json encode(const NetworkEndpointRow &value);
    static NetworkEndpointRow decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
