/*
 * Turns a result that a tab cannot show as data into the symbol, title, optional body and optional
 * button to show in its place. The choice follows the kind of the result, and the helper-required
 * kind goes on to helperRequired, the one path that sets an action. Nothing is kept between calls:
 * a new value is built from the arguments, so equal input gives states that compare equal.
 */
#include "Inspector/InspectorEmptyState.h"

#include "Inspector/InspectorTabContent.h"
#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

namespace {

using InspectorTabContent::text;

// Leaves the action at none, so a state that needs a button must set it afterwards, as
// helperRequired does.
InspectorEmptyState simple(const char *symbol, QString title, std::optional<QString> body = std::nullopt) {
    InspectorEmptyState s;
    s.symbol = QString::fromLatin1(symbol);
    s.title = std::move(title);
    s.body = std::move(body);
    return s;
}

InspectorEmptyState noProcess(const char *symbol) {
    return simple(symbol, text("empty.noProcess", "No process to show"));
}

}  // namespace

InspectorEmptyState InspectorEmptyState::helperRequired(const HelperTask &helper) {
    // Installed but silent leads to registering again; a helper that is not installed gets the
    // plain install action under the rights title.
    const bool unreachable = helper.reachability.isInstalled && !helper.reachability.isReachable;
    InspectorEmptyState s = simple(design::QlmSymbols::helperRequired,
                                   unreachable ? text("empty.helperUnreachable", "The helper does not answer")
                                               : text("empty.restricted", "Not available with your rights"));
    s.action = unreachable ? Action::reinstall : Action::install;
    s.actionTitle = unreachable ? text("helper.action.reinstall", "Register Again") : text("helper.action.install", "Register Helper");
    // Off while a task runs, so the button cannot start a second one on top of it.
    s.actionEnabled = helper.canInstall && !helper.running;
    // An error with empty text still counts as a failure and gets the general sentence, while a
    // text such as "denied" is shown as it is. No error at all leaves the body unset.
    if (helper.lastError) {
        const QString reason = helper.lastError->isEmpty() ? text("empty.helperFailed", "The helper could not be registered.")
                                                           : *helper.lastError;
        s.body = reason;
    }
    return s;
}

InspectorEmptyState InspectorEmptyState::forState(const core::CapabilityState &state, const HelperTask &helper) {
    using Kind = core::CapabilityState::Kind;
    switch (state.kind()) {
    case Kind::restricted:
        return simple(design::QlmSymbols::restricted, text("empty.restricted", "Not available with your rights"));
    case Kind::helperRequired:
        return helperRequired(helper);
    case Kind::error:
        // An empty message becomes no body, not a blank one.
        return simple("exclamationmark.triangle", text("empty.error", "The details could not be read"),
                      state.text().isEmpty() ? std::nullopt : std::optional<QString>(state.text()));
    case Kind::terminated:
        return ended();
    case Kind::notFound:
    case Kind::available:
        break;
    }
    return noProcess("cursorarrow.rays");
}

InspectorEmptyState InspectorEmptyState::ended() {
    return simple("xmark.circle.fill", text("empty.processEnded", "This process has ended"));
}

}  // namespace quillmoor::appkit
