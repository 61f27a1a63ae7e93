// The welcome sheet's view of the application coordinator.
#pragma once

#include "Coordinator/AppCoordinator.h"
#include "Welcome/WelcomeSession.h"

namespace quillmoor::appkit {

class CoordinatorWelcomeSession final : public WelcomeSession {
public:
    explicit CoordinatorWelcomeSession(AppCoordinator &coordinator) : coordinator_(coordinator) {}
    void completeOnboarding() override { coordinator_.completeOnboarding(); }

private:
    AppCoordinator &coordinator_;
};

}  // namespace quillmoor::appkit
