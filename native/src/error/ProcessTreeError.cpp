/*
 * Turns an error's kind into fixed English text; only enumerationFailed and actionFailed append
 * the detail stored with the error.
 */
#include "error/ProcessTreeError.h"

namespace quillmoor::native {

std::string ProcessTreeError::message() const {
    switch (kind_) {
    case Kind::lockPoisoned:
        return "lock poisoned";
    case Kind::enumerationFailed:
        return "process enumeration failed: " + detail_;
    case Kind::invalidConfiguration:
        return "invalid configuration";
    case Kind::noLongerRunning:
        return "process is no longer running";
    case Kind::identityChanged:
        return "process identity changed before action could run";
    case Kind::actionFailed:
        return "process action failed: " + detail_;
    case Kind::unsupportedPlatform:
        return "process enumeration is not implemented for this platform yet";
    }
    // Reached only when kind_ holds a number outside the enumerators, since the switch returns for
    // each of them.
    return "error";
}

}  // namespace quillmoor::native
