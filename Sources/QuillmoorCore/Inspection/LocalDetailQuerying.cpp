/*
 * Puts the static calls of the native detail bridge behind the LocalDetailQuerying interface. Each
 * override hands its pid straight on and returns the bridge's result as it is, so callers can hold
 * the interface and be given another implementation.
 */
#include "Inspection/LocalDetailQuerying.h"

#include "Bridge/DetailBridge.h"

namespace quillmoor::core {
namespace {

class NativeDetailQueries final : public LocalDetailQuerying {
public:
    CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(int32_t pid) const override {
        return QlmFFIDetailBridge::queryFiles(pid);
    }
    CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(int32_t pid) const override {
        return QlmFFIDetailBridge::queryNetwork(pid);
    }
    CapabilityResult<ThreadInspection> queryThreads(int32_t pid) const override {
        return QlmFFIDetailBridge::queryThreads(pid);
    }
    CapabilityResult<SecurityDetail> querySecurity(int32_t pid) const override {
        return QlmFFIDetailBridge::querySecurity(pid);
    }
    CapabilityResult<QString> queryArguments(int32_t pid) const override { return QlmFFIDetailBridge::queryArguments(pid); }
};

}  // namespace

// One stateless object serves all callers. It is built on the first call, which C++ makes
// thread-safe, and callers must not delete it.
const LocalDetailQuerying &LocalDetailQuerying::native() {
    static const NativeDetailQueries queries;
    return queries;
}

}  // namespace quillmoor::core
