/*
 * Derives each flag directly from the helper's state, starting from a fresh layout: installed but
 * unreachable, for example, shows troubleshooting and the register again and unregister buttons,
 * not the register button.
 */
#include "Settings/HelperTabLayout.h"

namespace quillmoor::appkit {

HelperTabLayout HelperTabLayout::of(const HelperRegistrationState &state) {
    HelperTabLayout layout;
    layout.versionRow = state.installedVersion.has_value();
    layout.troubleshooting = state.isInstalled && !state.isReachable;
    layout.errorSection = state.lastError.has_value();
    layout.progressRow = state.isOperationInProgress;
    layout.registerButton = !state.isInstalled;
    layout.reregisterAndUnregister = state.isInstalled;
    layout.buttonsEnabled = !state.isOperationInProgress;
    return layout;
}

}  // namespace quillmoor::appkit
