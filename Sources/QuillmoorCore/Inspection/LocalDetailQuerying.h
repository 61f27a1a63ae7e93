// The detail queries this program can run itself; the native library in production, fakes in tests.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"

namespace quillmoor::core {

class LocalDetailQuerying {
public:
    virtual ~LocalDetailQuerying() = default;
    virtual CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(int32_t pid) const = 0;
    virtual CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(int32_t pid) const = 0;
    virtual CapabilityResult<ThreadInspection> queryThreads(int32_t pid) const = 0;
    virtual CapabilityResult<SecurityDetail> querySecurity(int32_t pid) const = 0;
    virtual CapabilityResult<QString> queryArguments(int32_t pid) const = 0;

    // The native library's detail bridge.
    static const LocalDetailQuerying &native();
};

}  // namespace quillmoor::core
