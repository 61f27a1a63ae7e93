// JSON form of the store's per-process network figures: all five keys required.
#include "Model/ProcessNetworkMetrics.h"

#include "Model/NetworkFigures.h"

namespace quillmoor::core {
namespace {

using M = ProcessNetworkMetrics;
// Lists the five own figures as pairs of key and member pointer, and passes that one table to the
// shared encoder and decoder. A member added to the struct needs a row here and a larger array
// size, or it stays out of the JSON.
constexpr std::array<networkFiguresJson::Field<M>, 5> kFields{{
    {"receivedBytesPerSecond", &M::receivedBytesPerSecond},
    {"sentBytesPerSecond", &M::sentBytesPerSecond},
    {"totalReceivedBytes", &M::totalReceivedBytes},
    {"totalSentBytes", &M::totalSentBytes},
    {"approximate", &M::approximate},
}};

}  // namespace

nlohmann::json JsonCodec<ProcessNetworkMetrics>::encode(const ProcessNetworkMetrics &v) {
    return networkFiguresJson::encode(v, kFields);
}

ProcessNetworkMetrics JsonCodec<ProcessNetworkMetrics>::decode(const nlohmann::json &j) {
    return networkFiguresJson::decode(j, "networkMetrics", kFields);
}

}  // namespace quillmoor::core
