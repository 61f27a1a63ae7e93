// Authorises every request. Built only into the test variant of the helper, which uses it when
// QLM_SKIP_HELPER_CLIENT_VALIDATION is "1"; the installed helper has no such switch.
#pragma once

#include "HelperAuthorizer.h"

namespace quillmoor::helper {

class AllowAllAuthorizer final : public HelperAuthorizer {
public:
    AuthorizationDecision check(const HelperPeer &, const char *, bool, int) override { return AuthorizationDecision::authorized; }
    std::chrono::milliseconds interactionTimeout() const override { return {}; }
};

}  // namespace quillmoor::helper
