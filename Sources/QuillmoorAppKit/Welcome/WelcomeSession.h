// What the welcome sheet needs of the application: ending the tour.
#pragma once

namespace quillmoor::appkit {

class WelcomeSession {
public:
    virtual ~WelcomeSession() = default;
    // Takes the sheet down and, the first time, records that onboarding was completed.
    virtual void completeOnboarding() = 0;
};

}  // namespace quillmoor::appkit
