// The system behind the process actions, as seams: who we are and how a signal is sent, where blocking work
// runs, the sampler, the file manager, window activation, opening a file and the clipboard. Each left empty
// gets its production form the first time an action needs it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Control/ProcessControlService.h"
#include "Control/ProcessSampler.h"
#include "Control/ProcessTreeActionPolicy.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::appkit {

class WindowActivator;

struct ProcessActionServices {
    using Task = std::function<void()>;

    // Effective uid, the right to signal anyone and the local sender (production: pidfd + start time).
    std::optional<core::ProcessControlService::Environment> control;
    std::function<core::ProcessTreeActionPolicy::Environment()> policyEnvironment;
    // Runs a signal request off the GUI thread; production: a pool that the coordinator waits for on exit.
    std::function<void(Task)> runSignalTask;
    // Runs a sampling run off the GUI thread, detached from the coordinator.
    std::function<void(Task)> runSampleTask;
    // Blocking; the sampling run of two seconds.
    std::function<core::ProcessSampler::Outcome(const core::ProcessIdentity &)> sample;
    // False when there is nothing to show; otherwise `shown` runs later, on this thread, with whether a file
    // manager (or the folder's opener) acted.
    std::function<bool(const core::ProcessSummary &, std::function<void(bool shown)> done)> reveal;
    // Finds and raises a process's window; whether it can decides whether "Go to Window" is offered.
    std::shared_ptr<WindowActivator> windowActivator;
    // False when no application took the file.
    std::function<bool(const QString &path)> openFile;
    // Clears the clipboard, then puts the text on it.
    std::function<void(const QString &)> copyText;
};

}  // namespace quillmoor::appkit
