/*
 * Builds the context menu's sections for one process. The session supplies the context, the policy
 * turns it into an availability, and each entry takes its visible and enabled flags from that.
 * Pinning is put together by hand because its title depends on the context; the other entries come
 * from a fixed table. Nothing is kept between calls, so each menu reflects the state at the time
 * it is asked for.
 */
#include "Application/PolicyProcessMenuModel.h"

#include "MainWindow/MainWindowTexts.h"
#include "Outline/ProcessTreeSession.h"

namespace quillmoor::appkit {
namespace {

using core::ProcessContextAction;

// Holds the text key and its fallback, not a finished title: the table is filled during static
// initialisation, while titles are looked up each time sections() runs.
struct EntrySpec {
    ProcessContextAction action;
    const char *key;
    const char *fallback;
};

// Menu order: where the process sits in the tree, what can be copied or opened, then the signals.
const std::vector<std::vector<EntrySpec>> kSections = {
    {{ProcessContextAction::focusSubtree, "process.action.focusSubtree", "Focus on Subtree"},
     {ProcessContextAction::expandSubtree, "process.action.expandSubtree", "Expand Subtree"},
     {ProcessContextAction::collapseSubtree, "process.action.collapseSubtree", "Collapse Subtree"}},
    {{ProcessContextAction::copyPID, "process.action.copyPID", "Copy PID"},
     {ProcessContextAction::copyName, "process.action.copyName", "Copy Name"},
     {ProcessContextAction::copyExecutablePath, "process.action.copyExecutablePath", "Copy Executable Path"},
     {ProcessContextAction::copySigningIdentity, "process.action.copySigningIdentity", "Copy Package"},
     {ProcessContextAction::copySnapshotReference, "process.action.copySnapshotReference", "Copy Snapshot Reference"},
     {ProcessContextAction::revealExecutable, "process.action.revealExecutable", "Show Executable in Files"},
     {ProcessContextAction::goToWindow, "process.action.goToWindow", "Go to Window"},
     {ProcessContextAction::sample, "process.action.sample", "Sample Process"}},
    {{ProcessContextAction::quit, "process.action.quit", "Quit"},
     {ProcessContextAction::forceQuit, "process.action.forceQuit", "Force Quit"},
     {ProcessContextAction::suspend, "process.action.suspend", "Suspend"},
     {ProcessContextAction::resume, "process.action.resume", "Resume"}},
};

}  // namespace

PolicyProcessMenuModel::PolicyProcessMenuModel(const ProcessTreeSession &session, EnvironmentSource environment)
    : session_(session), environment_(std::move(environment)) {}

std::vector<ProcessMenuSection> PolicyProcessMenuModel::sections(const core::ProcessSummary &summary) const {
    const core::ProcessActionContext context = session_.processActionContext(summary);
    // The environment is read anew on each call. An empty source is tested for first, because
    // calling an empty std::function throws.
    const core::ProcessActionAvailability availability = core::ProcessTreeActionPolicy::availability(
        summary, context, environment_ ? environment_() : core::ProcessTreeActionPolicy::Environment::current());

    // Hidden actions are returned too, with their visible flag false, so the sections keep their
    // size and order whatever the policy decides. The lambda holds the availability by reference
    // and must stay within this call.
    auto entry = [&availability](ProcessContextAction action, QString title) {
        const core::ProcessActionItemState &state = availability.state(action);
        return ProcessMenuEntry{std::move(title), action, state.visible, availability.isEnabled(action)};
    };

    std::vector<ProcessMenuSection> sections;
    // One action serves both ways and the title tells which: a pinned process gets "Unpin", any
    // other "Pin".
    sections.push_back({std::nullopt,
                        {entry(ProcessContextAction::togglePin,
                               context.isPinned ? MainWindowTexts::text("process.action.unpin", "Unpin")
                                                : MainWindowTexts::text("process.action.pin", "Pin"))}});
    // The table's three sections follow the pin section, so the result has four, with 1, 3, 8 and
    // 4 entries.
    for (const auto &specs : kSections) {
        ProcessMenuSection section;
        for (const EntrySpec &spec : specs) {
            section.entries.push_back(entry(spec.action, MainWindowTexts::text(spec.key, spec.fallback)));
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

}  // namespace quillmoor::appkit
