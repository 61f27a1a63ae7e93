// The control signals a user can send; raw values 0-3 are what the helper protocol carries.
#pragma once

#include <cstdint>

namespace quillmoor::core {

enum class ProcessControlSignalKind : uint8_t {
    terminate = 0,       // SIGTERM
    forceTerminate = 1,  // SIGKILL
    suspend = 2,         // SIGSTOP
    resume = 3,          // SIGCONT
};

}  // namespace quillmoor::core
