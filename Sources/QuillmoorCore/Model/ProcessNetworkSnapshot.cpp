// JSON form of a row's network figures: all seven keys required and always written.
#include "Model/ProcessNetworkSnapshot.h"

#include <algorithm>

#include "Model/FigureBounds.h"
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
    ProcessNetworkSnapshot n = networkFiguresJson::decode(j, "network", kFields);
    // A process's own rate beyond the bound was never measured; a subtree's is a sum and stops at the bound.
    const auto own = [](double rate, const char *key) {
        if (!(rate >= 0 && rate <= FigureBounds::maxBytesPerSecond)) json::fail(key, "rate out of range");
    };
    const auto tree = [](double &rate, const char *key) {
        if (!(rate >= 0)) json::fail(key, "rate out of range");
        rate = std::min(rate, FigureBounds::maxBytesPerSecond);
    };
    own(n.receivedBytesPerSecond, "receivedBytesPerSecond");
    own(n.sentBytesPerSecond, "sentBytesPerSecond");
    tree(n.treeReceivedBytesPerSecond, "treeReceivedBytesPerSecond");
    tree(n.treeSentBytesPerSecond, "treeSentBytesPerSecond");
    return n;
}

}  // namespace quillmoor::core
