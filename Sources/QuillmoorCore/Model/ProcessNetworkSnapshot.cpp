// JSON form of a row's network figures: all seven keys required and always written.
#include "Model/ProcessNetworkSnapshot.h"

#include "Model/NetworkFigures.h"

namespace quillmoor::core {
namespace {

using S = ProcessNetworkSnapshot;
constexpr std::array<networkFiguresJson::Field<S>, 7> kFields{{
    {"receivedBytesPerSecond", &S::receivedBytesPerSecond},
    {"sentBytesPerSecond", &S::sentBytesPerSecond},
    {"treeReceivedBytesPerSecond", &S::treeReceivedBytesPerSecond},
    {"treeSentBytesPerSecond", &S::treeSentBytesPerSecond},
    {"totalReceivedBytes", &S::totalReceivedBytes},
    {"totalSentBytes", &S::totalSentBytes},
    {"approximate", &S::approximate},
}};

}  // namespace

nlohmann::json JsonCodec<ProcessNetworkSnapshot>::encode(const ProcessNetworkSnapshot &v) {
    return networkFiguresJson::encode(v, kFields);
}

ProcessNetworkSnapshot JsonCodec<ProcessNetworkSnapshot>::decode(const nlohmann::json &j) {
    return networkFiguresJson::decode(j, "network", kFields);
}

}  // namespace quillmoor::core
