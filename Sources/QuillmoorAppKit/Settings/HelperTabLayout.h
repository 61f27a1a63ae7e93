// Which parts of the helper tab show, and which of its buttons work, for one state of the helper client.
#pragma once

#include "Helper/HelperRegistration.h"

namespace quillmoor::appkit {

struct HelperTabLayout {
    bool versionRow = false;
    bool troubleshooting = false;  // registered but not answering
    bool errorSection = false;     // an empty error text still counts
    bool progressRow = false;
    bool registerButton = false;   // instead of register again and unregister
    bool reregisterAndUnregister = false;
    bool buttonsEnabled = true;    // the four actions and the two diagnostics buttons

    static HelperTabLayout of(const HelperRegistrationState &state);
    bool operator==(const HelperTabLayout &) const = default;
};

}  // namespace quillmoor::appkit
