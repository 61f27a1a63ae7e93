// Runs the native library's detail queries for one pid and turns their C records into inspection
// values. Stateless and synchronous: callers run it off the GUI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Inspection/CapabilityState.h"
#include "Inspection/FileDescriptorRow.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"

struct QlmDetailHeader;

namespace quillmoor::core {

class QlmFFIDetailBridge {
public:
    static CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(int32_t pid);
    // The `maxRows` lowest descriptors; when the process has more, `totalRows` says how many.
    static CapabilityResult<std::vector<FileDescriptorRow>> queryFiles(int32_t pid, std::size_t maxRows);
    static CapabilityResult<std::vector<NetworkEndpointRow>> queryNetwork(int32_t pid);
    static CapabilityResult<ThreadInspection> queryThreads(int32_t pid);
    static CapabilityResult<QString> queryArguments(int32_t pid);
    // Leaves the authority, entitlements and origin to CodeSigningReader.
    static CapabilityResult<SecurityDetail> querySecurity(int32_t pid);

    // A fixed-width text field: up to its first zero byte; bytes that are not UTF-8 read as empty.
    static QString decodeString(const void *base, size_t offset, size_t length);
    static CapabilityState decodeState(const QlmDetailHeader &header);
};

}  // namespace quillmoor::core
