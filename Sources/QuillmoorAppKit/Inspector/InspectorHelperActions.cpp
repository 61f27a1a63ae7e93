/*
 * Adapts the application's helper registration to the actions the inspector offers. State is read
 * from the registration at each call, its change signal is passed on, and a plain success flag
 * becomes an optional error text.
 */
#include "Inspector/InspectorHelperActions.h"

#include "Helper/HelperRegistration.h"

namespace quillmoor::appkit {
namespace {

// The registration outlives the pane (it is the application's helper client).
class RegistrationActions final : public InspectorHelperActions {
public:
    RegistrationActions(HelperRegistration &registration, QObject *parent)
        : InspectorHelperActions(parent), registration_(registration) {
        connect(&registration, &HelperRegistration::stateChanged, this, &InspectorHelperActions::reachabilityChanged);
    }

    core::HelperReachability reachability() const override {
        const HelperRegistrationState state = registration_.state();
        return {state.isInstalled, state.isReachable};
    }

    void install(Done done) override {
        registration_.install([this, done = std::move(done)](bool ok) { done(errorOf(ok)); });
    }

    // The error is taken before the refresh starts, so a status update cannot replace it. The
    // outer lambda is mutable because it moves done into the inner one.
    void reinstall(Done done) override {
        registration_.install([this, done = std::move(done)](bool ok) mutable {
            registration_.refreshStatus([done = std::move(done), error = errorOf(ok)] { done(error); });
        });
    }

private:
    // No value means success. A failure without a message gives an empty string, so callers must
    // test for a value, not for text.
    std::optional<QString> errorOf(bool ok) const {
        if (ok) return std::nullopt;
        return registration_.state().lastError.value_or(QString());
    }

    HelperRegistration &registration_;
};

}  // namespace

std::unique_ptr<InspectorHelperActions> InspectorHelperActions::over(HelperRegistration &registration, QObject *parent) {
    return std::make_unique<RegistrationActions>(registration, parent);
}

}  // namespace quillmoor::appkit
