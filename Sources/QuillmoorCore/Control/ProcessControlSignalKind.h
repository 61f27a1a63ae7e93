// The control signals a user can send; raw values 0-3 are what the helper protocol carries.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>

#include "Control/ProcessContextAction.h"

namespace quillmoor::core {

enum class ProcessControlSignalKind : uint8_t {
    terminate = 0,       // SIGTERM
    forceTerminate = 1,  // SIGKILL
    suspend = 2,         // SIGSTOP
    resume = 3,          // SIGCONT
};

inline uint32_t rawValue(ProcessControlSignalKind kind) { return static_cast<uint32_t>(kind); }

// Nothing for a wire value outside 0-3, negative ones included.
inline std::optional<ProcessControlSignalKind> signalKindFromRaw(int64_t raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<ProcessControlSignalKind>(raw);
}

// The host's own signal numbers, never another system's.
inline int posixSignal(ProcessControlSignalKind kind) {
    switch (kind) {
    case ProcessControlSignalKind::terminate: return SIGTERM;
    case ProcessControlSignalKind::forceTerminate: return SIGKILL;
    case ProcessControlSignalKind::suspend: return SIGSTOP;
    case ProcessControlSignalKind::resume: return SIGCONT;
    }
    return SIGTERM;
}

// The kind behind one of the four signal actions; nothing for every other action.
inline std::optional<ProcessControlSignalKind> signalKindFrom(ProcessContextAction action) {
    switch (action) {
    case ProcessContextAction::quit: return ProcessControlSignalKind::terminate;
    case ProcessContextAction::forceQuit: return ProcessControlSignalKind::forceTerminate;
    case ProcessContextAction::suspend: return ProcessControlSignalKind::suspend;
    case ProcessContextAction::resume: return ProcessControlSignalKind::resume;
    default: return std::nullopt;
    }
}

}  // namespace quillmoor::core
