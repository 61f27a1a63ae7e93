/*
 * Works out the state of every menu action for one process from its summary, the menu's context
 * and a few answers about its executable. availability() rejects an invalid pid first, derives the
 * shared conditions (browsing, another user's process, helper needed, system process), fills the
 * items one by one and leaves the four signal items to decideSignals(). Where several reasons
 * apply, the first in the chain is the one shown, so the order of the cases decides the text. The
 * Environment answers from the signing cache, which must outlive it.
 */
#include "Control/ProcessTreeActionPolicy.h"

#include <unistd.h>

#include "Inspection/InspectorTexts.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Inspection/SigningIdentityCache.h"

namespace quillmoor::core::ProcessTreeActionPolicy {
namespace {

using Item = ProcessActionItemState;

Item disabled(const char *reasonKey) { return Item::disabled(inspectorText(reasonKey)); }

// The four signal items decided together: first match wins.
void decideSignals(ProcessActionAvailability &a, const ProcessSummary &s, const ProcessActionContext &c,
                   bool helperRequired, bool systemProcess) {
    // Reasons that block all four signals alike; null means none applies. Browsing comes first,
    // because a snapshot's row need not stand for a process that is running now.
    const char *allReason = nullptr;
    if (c.isBrowsingSnapshot) {
        allReason = "processMenu.disabled.snapshotBrowse";
    } else if (s.identity.pid == c.currentProcessPID) {
        allReason = "processMenu.disabled.selfProcess";
    } else if (systemProcess) {
        allReason = "processMenu.disabled.systemProcess";
    } else if (s.status == ProcessStatus::zombie) {
        allReason = "processMenu.disabled.zombie";
    }
    if (allReason != nullptr) {
        // Suspend and resume are both shown here, disabled, whatever the process's state.
        a.quit = a.forceQuit = a.suspend = a.resume = disabled(allReason);
        return;
    }
    // From here on one of suspend and resume is hidden: a stopped process offers resume, any other
    // offers suspend.
    const bool stopped = s.status == ProcessStatus::stopped;
    // The items stay visible with the reason, so the user learns that the helper is what is
    // lacking.
    if (helperRequired) {
        a.quit = a.forceQuit = disabled("processMenu.disabled.helperRequired");
        a.suspend = stopped ? Item::hidden() : disabled("processMenu.disabled.helperRequired");
        a.resume = stopped ? disabled("processMenu.disabled.helperRequired") : Item::hidden();
        return;
    }
    a.quit = a.forceQuit = Item::makeEnabled();
    a.suspend = stopped ? Item::hidden() : Item::makeEnabled();
    a.resume = stopped ? Item::makeEnabled() : Item::hidden();
}

}  // namespace

Environment Environment::current() { return over(SigningIdentityCache::shared()); }

// The functions hold `cache` by reference and ask it anew at each call; the uid is read once,
// here.
Environment Environment::over(SigningIdentityCache &cache) {
    return {static_cast<uint32_t>(::geteuid()),
            [&cache](const ProcessSummary &summary) {
                // The file's presence is answered by the cache, so building a menu does not wait
                // for the disk.
                return ProcessExecutableReveal::revealPath(summary, [&cache](const QString &path) {
                           return cache.isFilePresent(path);
                       }).has_value();
            },
            [&cache](const ProcessSummary &summary, const ProcessActionContext &context) {
                // A snapshot's row is looked up by path alone, since its pid may belong to another
                // process by now; a live row also passes the process's identity.
                return context.isBrowsingSnapshot ? cache.signingIdentity(summary.executablePath)
                                                  : cache.signingIdentity(summary.identity, summary.executablePath);
            },
            [&cache](const ProcessSummary &summary) {
                // Path and identity look-ups are tracked separately, so either one outstanding
                // counts as pending.
                return cache.isPending(summary.executablePath) ||
                       cache.isPending(summary.identity, summary.executablePath);
            }};
}

const ProcessActionAvailability &noSelection() {
    // Built at the first call and shared afterwards, so callers get a reference that stays valid.
    static const ProcessActionAvailability none = [] {
        ProcessActionAvailability a;
        for (ProcessContextAction action : kAllProcessContextActions) {
            a.state(action) = disabled("processMenu.disabled.noSelection");
        }
        return a;
    }();
    return none;
}

bool isKernelThread(const ProcessSummary &summary) { return summary.kernelThread; }

ProcessActionAvailability availability(const ProcessSummary &s, const ProcessActionContext &c,
                                       const Environment &env) {
    ProcessActionAvailability a;
    // Returns before the environment is asked anything, as a pid of 0 or below names no single
    // process.
    if (s.identity.pid <= 0) {
        for (ProcessContextAction action : kAllProcessContextActions) {
            a.state(action) = disabled("processMenu.disabled.invalidProcess");
        }
        return a;
    }
    const bool browse = c.isBrowsingSnapshot;
    const bool otherUser = s.uid != env.effectiveUID;
    // With effective uid 1000, a process of uid 0 needs the helper: this is true while the helper
    // cannot be reached and false once it can, which enables the signals. The user's own processes
    // never set it.
    const bool helperRequired = otherUser && !c.helperReachability.isReachable;
    // pid 1 and the kernel's own threads: signalling them is never what the user wants, and the
    // helper refuses them anyway.
    const bool systemProcess = s.identity.pid == 1 || isKernelThread(s);

    a.pin = browse ? disabled("processMenu.disabled.snapshotBrowse") : Item::makeEnabled();
    // Browsing outranks an existing focus as the reason shown.
    a.focusSubtree = browse                        ? disabled("processMenu.disabled.snapshotBrowse")
                     : c.isSubtreeFocusedOnProcess ? disabled("processMenu.disabled.alreadySubtreeFocus")
                                                   : Item::makeEnabled();
    // Both subtree items depend only on there being children, in a live tree and a snapshot alike.
    a.expandSubtree = c.childCount > 0 ? Item::makeEnabled() : disabled("processMenu.disabled.noChildren");
    a.collapseSubtree = a.expandSubtree;
    a.copyPID = Item::makeEnabled();
    a.copyName = Item::makeEnabled();
    // Needs only a recorded path, not a file still present there, unlike revealing it further
    // down.
    a.copyExecutablePath =
        !s.executablePath.isEmpty() ? Item::makeEnabled() : disabled("processMenu.disabled.noExecutable");
    // An environment without this function counts as knowing no identity; the next two answers
    // treat an absent function the same way.
    const bool identityKnown = env.signingIdentity && env.signingIdentity(s, c).has_value();
    const bool revealable = env.revealable && env.revealable(s);
    // Asked after the two reads above, which start the file worker's look. Not known yet is not "none": the
    // items stay offered, and a menu open meanwhile is checked again when the answer lands.
    const bool factsPending = env.executableFactsPending && env.executableFactsPending(s);
    a.copySigningIdentity = identityKnown || factsPending ? Item::makeEnabled()
                                                          : disabled("processMenu.disabled.noSigningIdentity");
    // The reverse of most items: offered only while browsing, since a live row has no snapshot to
    // refer to.
    a.copySnapshotReference = browse ? Item::makeEnabled() : disabled("processMenu.disabled.noSnapshotReference");
    a.revealExecutable = revealable || factsPending ? Item::makeEnabled() : disabled("processMenu.disabled.noExecutable");
    a.goToWindow = browse                           ? disabled("processMenu.disabled.snapshotBrowse")
                   : !c.windowActivationAvailable ? disabled("processMenu.disabled.noWindowSystem")
                                                    : Item::makeEnabled();
    // Sampling reads the target's memory: only the user's own live processes, never through the
    // helper (that would hand other users' stacks to anyone the helper serves).
    a.sample = browse                             ? disabled("processMenu.disabled.snapshotBrowse")
               : systemProcess                    ? disabled("processMenu.disabled.systemProcess")
               : s.status == ProcessStatus::zombie ? disabled("processMenu.disabled.zombie")
               : otherUser                        ? disabled("processMenu.disabled.sampleOtherUser")
                                                  : Item::makeEnabled();
    // Fills the four items not set so far. It gets the helper and system-process conditions worked
    // out above, so both parts judge by the same values.
    decideSignals(a, s, c, helperRequired, systemProcess);
    return a;
}

}  // namespace quillmoor::core::ProcessTreeActionPolicy
