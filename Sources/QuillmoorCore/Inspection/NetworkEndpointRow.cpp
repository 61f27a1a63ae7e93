/*
 * Builds the text id of a socket row and converts the row to and from a JSON object. Both codec
 * directions spell the same eight keys, so a field added to one must be added to the other.
 */
#include "Inspection/NetworkEndpointRow.h"

namespace quillmoor::core {

// Local port 80 on "a" and remote port 5000 on "b" give "a:80-b:5000". Two rows that differ only
// in protocol or state share an id, so compare with operator== to tell them apart.
QString NetworkEndpointRow::id() const {
    return localAddress + QLatin1Char(':') + QString::number(localPort) + QLatin1Char('-') + remoteAddress +
           QLatin1Char(':') + QString::number(remotePort);
}

nlohmann::json JsonCodec<NetworkEndpointRow>::encode(const NetworkEndpointRow &value) {
    nlohmann::json out = nlohmann::json::object();
    out["proto"] = json::text(value.proto);
    out["localAddress"] = json::text(value.localAddress);
    out["localPort"] = value.localPort;
    out["localAddressApproximate"] = value.localAddressApproximate;
    out["remoteAddress"] = json::text(value.remoteAddress);
    out["remotePort"] = value.remotePort;
    out["remoteAddressApproximate"] = value.remoteAddressApproximate;
    out["state"] = json::text(value.state);
    return out;
}

NetworkEndpointRow JsonCodec<NetworkEndpointRow>::decode(const nlohmann::json &in) {
    json::requireObject(in, "NetworkEndpointRow");
    NetworkEndpointRow row;
    row.proto = json::requireText(in, "proto");
    row.localAddress = json::requireText(in, "localAddress");
    // Ports are JSON numbers, read back as 16-bit unsigned values to fit the field.
    row.localPort = json::requireInteger<uint16_t>(in, "localPort");
    row.localAddressApproximate = json::requireBool(in, "localAddressApproximate");
    row.remoteAddress = json::requireText(in, "remoteAddress");
    row.remotePort = json::requireInteger<uint16_t>(in, "remotePort");
    row.remoteAddressApproximate = json::requireBool(in, "remoteAddressApproximate");
    row.state = json::requireText(in, "state");
    return row;
}

}  // namespace quillmoor::core
