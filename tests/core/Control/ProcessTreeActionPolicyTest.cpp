/*
 * Checks which process menu items are enabled, disabled with a reason, or hidden. Most cases go
 * through evaluate(), which builds a summary, a context and an environment with canned answers,
 * and expectItems(), which compares the result with a row of sixteen expectations. Separate tests
 * cover an invalid pid, an empty selection and a missing window system. The last test puts a real
 * SigningIdentityCache behind the environment and holds its read back, to see the menu before and
 * after the answer.
 */
#include "Control/ProcessTreeActionPolicy.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <string>

#include <functional>
#include <vector>

#include "Inspection/InspectorTexts.h"
#include "Inspection/ProcessExecutableReveal.h"
#include "Inspection/SigningIdentityCache.h"

namespace quillmoor::core {
namespace {

// The same uid is the default owner of a row and the effective uid of the environment, so a row is
// "own" unless its case sets another.
constexpr uint32_t kMe = 1000;
constexpr int32_t kSelf = 777;

// The defaults describe an ordinary process of the user, and each case names only what differs.
// Designated initializers must follow the order of the fields, so moving a field means reordering
// the cases.
struct Row {
    int32_t pid = 4000;
    int32_t ppid = 1;
    uint32_t uid = kMe;
    ProcessStatus status = ProcessStatus::sleeping;
    const char *path = "/usr/bin/editor";
    bool kernelThread = false;
};

struct Ctx {
    bool browse = false;
    bool focused = false;
    // Not zero by default, so items that need children are enabled unless a case says otherwise.
    int children = 2;
    bool reachable = false;
};

// Each item: "E" enabled, "H" hidden, otherwise the reason key's last part (shown, disabled).
using Expected = std::array<const char *, 16>;

ProcessActionAvailability evaluate(const Row &r, const Ctx &c) {
    const ProcessSummary summary = ProcessSummary::make({.identity = {r.pid, 5000},
                                                         .ppid = r.ppid,
                                                         .uid = r.uid,
                                                         .status = r.status,
                                                         .kernelThread = r.kernelThread,
                                                         .executablePath = QString::fromUtf8(r.path)});
    ProcessActionContext context;
    context.isBrowsingSnapshot = c.browse;
    context.isSubtreeFocusedOnProcess = c.focused;
    context.childCount = c.children;
    context.currentProcessPID = kSelf;
    context.helperReachability = {true, c.reachable};
    context.windowActivationAvailable = true;
    ProcessTreeActionPolicy::Environment env;
    env.effectiveUID = kMe;
    // Only the editor's path can be revealed, and the identity callback below knows only that path
    // too. Cases with another path thus get both refusals without touching the file system.
    env.revealable = [](const ProcessSummary &s) { return s.executablePath.trimmed() == QStringLiteral("/usr/bin/editor"); };
    env.signingIdentity = [](const ProcessSummary &s, const ProcessActionContext &) -> std::optional<QString> {
        if (s.executablePath == QStringLiteral("/usr/bin/editor")) return QStringLiteral("editor 1.0");
        return std::nullopt;
    };
    return ProcessTreeActionPolicy::availability(summary, context, env);
}

// Expectations are looked up by the action's integer value, so a row must follow the order of the
// enum, and a new action needs an entry in every row. A row with fewer than sixteen strings would
// be padded with null pointers, from which std::string must not be built.
void expectItems(const ProcessActionAvailability &a, const Expected &expected, const char *name) {
    for (ProcessContextAction action : kAllProcessContextActions) {
        const std::string want = expected[static_cast<size_t>(action)];
        const ProcessActionItemState &item = a.state(action);
        const std::string where = std::string(name) + ", item " + std::to_string(static_cast<int>(action));
        if (want == "E") {
            EXPECT_EQ(item, ProcessActionItemState::makeEnabled()) << where;
        } else if (want == "H") {
            EXPECT_EQ(item, ProcessActionItemState::hidden()) << where;
        } else {
            // The short word in the table becomes the full text key: "zombie" is looked up as
            // "processMenu.disabled.zombie".
            const std::string key = "processMenu.disabled." + want;
            EXPECT_EQ(item, ProcessActionItemState::disabled(inspectorText(key.c_str()))) << where << " wants " << want;
        }
    }
}

TEST(ProcessTreeActionPolicy, Table) {
    const char *browse = "snapshotBrowse";
    const char *helper = "helperRequired";
    const char *noRef = "noSnapshotReference";
    const char *sys = "systemProcess";
    struct Case {
        const char *name;
        Row row;
        Ctx ctx;
        Expected expected;
    };
    // The last two items take turns: for a sleeping process the final one is hidden, for a stopped
    // one the item before it. When a stronger reason applies (system process, zombie, this
    // program, browsing), both are shown disabled instead. A reachable helper lifts helperRequired
    // but not systemProcess, as pid 1 shows. While browsing, noChildren still wins over
    // snapshotBrowse in the items that need children. A path of blanks differs from an empty one:
    // the sixth item stays enabled, while the ninth follows `revealable`, which trims.
    const Case cases[] = {
        {"own live process", {}, {},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "E", "E", "E", "E", "E", "H"}},
        {"own stopped process", {.status = ProcessStatus::stopped}, {},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "E", "E", "E", "E", "H", "E"}},
        {"other user, helper away", {.uid = 0}, {},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "sampleOtherUser", "E", helper, helper, helper, "H"}},
        {"other user's stopped process, helper away", {.uid = 0, .status = ProcessStatus::stopped}, {},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "sampleOtherUser", "E", helper, helper, "H", helper}},
        {"other user, helper reachable", {.uid = 0, .status = ProcessStatus::stopped}, {.reachable = true},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "sampleOtherUser", "E", "E", "E", "H", "E"}},
        {"pid 1 owned by root, helper reachable", {.pid = 1, .ppid = 0, .uid = 0, .path = "/sbin/init"}, {.reachable = true},
         {"E", "E", "E", "E", "E", "E", "noSigningIdentity", noRef, "noExecutable", "E", sys, "E", sys, sys, sys, sys}},
        {"kernel thread", {.pid = 57, .ppid = 2, .uid = 0, .path = "", .kernelThread = true},
         {.children = 0, .reachable = true},
         {"E", "E", "noChildren", "E", "E", "noExecutable", "noSigningIdentity", noRef, "noExecutable", "E", sys,
          "noChildren", sys, sys, sys, sys}},
        // Only the kernel's mark tells: inside a pid namespace pid 2 is an ordinary process, and the
        // programs the kernel starts (modprobe) are children of pid 2.
        {"pid 2 of a pid namespace, executable unreadable", {.pid = 2, .ppid = 1, .uid = 0, .path = ""},
         {.reachable = true},
         {"E", "E", "E", "E", "E", "noExecutable", "noSigningIdentity", noRef, "noExecutable", "E", "sampleOtherUser",
          "E", "E", "E", "E", "H"}},
        {"unmarked child of pid 2", {.pid = 58, .ppid = 2, .uid = 0, .path = ""}, {.reachable = true},
         {"E", "E", "E", "E", "E", "noExecutable", "noSigningIdentity", noRef, "noExecutable", "E", "sampleOtherUser",
          "E", "E", "E", "E", "H"}},
        {"own zombie", {.status = ProcessStatus::zombie}, {},
         {"E", "E", "E", "E", "E", "E", "E", noRef, "E", "E", "zombie", "E", "zombie", "zombie", "zombie", "zombie"}},
        {"this program", {.pid = kSelf}, {.focused = true},
         {"E", "alreadySubtreeFocus", "E", "E", "E", "E", "E", noRef, "E", "E", "E", "E", "selfProcess", "selfProcess",
          "selfProcess", "selfProcess"}},
        {"browsed snapshot row", {}, {.browse = true, .children = 0},
         {browse, browse, "noChildren", "E", "E", "E", "E", "E", "E", browse, browse, "noChildren", browse, browse, browse,
          browse}},
        {"path of blanks", {.path = "   "}, {},
         {"E", "E", "E", "E", "E", "E", "noSigningIdentity", noRef, "noExecutable", "E", "E", "E", "E", "E", "E", "H"}},
    };
    for (const Case &c : cases) {
        expectItems(evaluate(c.row, c.ctx), c.expected, c.name);
    }
}

// Both reasons apply here, pid 0 and browsing, and invalidProcess must win for each item,
// including those that browsing alone would leave enabled.
TEST(ProcessTreeActionPolicy, InvalidPidDisablesEverythingEvenWhileBrowsing) {
    const auto a = evaluate({.pid = 0}, {.browse = true});
    for (ProcessContextAction action : kAllProcessContextActions) {
        EXPECT_EQ(a.state(action), ProcessActionItemState::disabled(inspectorText("processMenu.disabled.invalidProcess")));
    }
}

TEST(ProcessTreeActionPolicy, NoSelectionAndHiddenItems) {
    for (ProcessContextAction action : kAllProcessContextActions) {
        EXPECT_FALSE(ProcessTreeActionPolicy::noSelection().isEnabled(action));
        EXPECT_EQ(ProcessTreeActionPolicy::noSelection().state(action).toolTip,
                  inspectorText("processMenu.disabled.noSelection"));
    }
    ProcessActionAvailability a = evaluate({}, {});
    // The field is set by hand to make a state that contradicts itself. isEnabled() must let
    // hidden win, or an item that isn't on the menu could still be triggered.
    a.resume.enabled = true;  // hidden, yet flagged enabled
    EXPECT_FALSE(a.isEnabled(ProcessContextAction::resume));
    EXPECT_TRUE(a.isEnabled(ProcessContextAction::suspend));
}

// evaluate() always sets windowActivationAvailable, so the table can't reach this reason. Only the
// uid is filled in here, which means the policy also has to work with the environment's callbacks
// left at their defaults.
TEST(ProcessTreeActionPolicy, GoToWindowNeedsAWindowSystem) {
    ProcessTreeActionPolicy::Environment env;
    env.effectiveUID = kMe;
    const ProcessSummary summary = ProcessSummary::make({.identity = {4000, 1}, .uid = kMe});
    EXPECT_EQ(ProcessTreeActionPolicy::availability(summary, {.windowActivationAvailable = false}, env).goToWindow,
              ProcessActionItemState::disabled(inspectorText("processMenu.disabled.noWindowSystem")));
}

// The first menu for an executable not yet in the cache: "not known yet" is neither "no identity" nor "no
// file", so both items are offered while the read is under way; once it has landed (and the cache said so),
// they follow the answer.
TEST(ProcessTreeActionPolicy, ExecutableItemsAreOfferedUntilTheReadSaysOtherwise) {
    const ProcessActionItemState offered = ProcessActionItemState::makeEnabled();
    const ProcessActionItemState noIdentity =
        ProcessActionItemState::disabled(inspectorText("processMenu.disabled.noSigningIdentity"));
    const ProcessActionItemState noExecutable =
        ProcessActionItemState::disabled(inspectorText("processMenu.disabled.noExecutable"));
    // `copyAfter` and `revealAfter` hold for the second menu only; the first must offer both items
    // in each case. The middle case shows that the two are independent: no identity, yet the file
    // can still be revealed.
    const struct Case {
        const char *name;
        bool filePresent;
        std::optional<QString> identity;
        ProcessActionItemState copyAfter, revealAfter;
    } cases[] = {
        {"packaged", true, QStringLiteral("editor 1.0 (Debian)"), offered, offered},
        {"not from a package", true, std::nullopt, noIdentity, offered},
        {"gone", false, std::nullopt, noIdentity, noExecutable},
    };
    for (const Case &c : cases) {
        const QString path = QStringLiteral("/opt/") + QString::fromUtf8(c.name);
        // Reads are queued here instead of run, so the test decides when the answer lands. The
        // vector is declared before the cache because the cache's callback holds a reference to
        // it.
        std::vector<std::function<void()>> jobs;
        SigningIdentityCache cache(
            [&c](const QString &, int32_t) { return c.identity; },
            [&jobs](const QString &, std::function<void()> job) { jobs.push_back(std::move(job)); }, [] { return 0; },
            [&c](const QString &) -> std::optional<SigningIdentityCache::FileKey> {
                // No key stands for a file that isn't there; a present file gives the same key at
                // each call.
                if (!c.filePresent) return std::nullopt;
                return SigningIdentityCache::FileKey{1, 2, 3, 4};
            });
        QStringList answered;
        cache.setAnswerListener([&answered](const QString &p) { answered << p; });
        ProcessTreeActionPolicy::Environment env;
        env.effectiveUID = kMe;
        // Asking for the identity is also what starts the read, so building the first menu queues
        // the job as a side effect.
        env.signingIdentity = [&cache](const ProcessSummary &s, const ProcessActionContext &) {
            return cache.signingIdentity(s.executablePath);
        };
        env.revealable = [&cache](const ProcessSummary &s) {
            return ProcessExecutableReveal::revealPath(s, [&cache](const QString &p) { return cache.isFilePresent(p); })
                .has_value();
        };
        // This lets the policy tell "not read yet" from "read, nothing found"; the other two
        // callbacks give the same empty answer for both.
        env.executableFactsPending = [&cache](const ProcessSummary &s) { return cache.isPending(s.executablePath); };
        const ProcessSummary summary = ProcessSummary::make({.identity = {4000, 1}, .uid = kMe, .executablePath = path});

        const ProcessActionAvailability first = ProcessTreeActionPolicy::availability(summary, {}, env);
        EXPECT_EQ(first.copySigningIdentity, offered) << c.name << ": first menu, read pending";
        EXPECT_EQ(first.revealExecutable, offered) << c.name << ": first menu, read pending";
        // Several items ask about the same path while one menu is built, yet just one read may be
        // queued.
        ASSERT_EQ(jobs.size(), 1u) << c.name;
        EXPECT_TRUE(answered.isEmpty()) << c.name;
        // Runs the read on the test's own thread, so the listener has been called by the time this
        // returns and needs no waiting.
        jobs.front()();
        EXPECT_EQ(answered, QStringList{path}) << c.name;
        // The same summary and environment are evaluated again, so any difference from the first
        // menu comes from the cache. For "gone", both items turn from enabled to disabled, each
        // with its own reason.
        const ProcessActionAvailability later = ProcessTreeActionPolicy::availability(summary, {}, env);
        EXPECT_EQ(later.copySigningIdentity, c.copyAfter) << c.name;
        EXPECT_EQ(later.revealExecutable, c.revealAfter) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::core
