// The end asks the desktop's clipboard manager to take the clipboard over only when the program owns it and a
// manager runs, keeps the event loop turning until the manager answers (its answer comes through that loop),
// and gives up once the limit has passed.
#include "Application/ClipboardHandOver.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

#include "Platform/DesktopClipboardManager.h"

namespace quillmoor::appkit {
namespace {

using namespace std::chrono_literals;
using Outcome = ClipboardHandOver::Outcome;

// A manager whose answer, when it gives one, is posted to the event loop, as an X server's reply arrives.
class ScriptedClipboardManager final : public DesktopClipboardManager {
public:
    enum class Answer { saves, refuses, never };

    ScriptedClipboardManager(bool running, bool sendable, Answer answer)
        : running_(running), sendable_(sendable), answer_(answer) {}

    bool isRunning() const override { return running_; }
    bool requestSave() override {
        ++requests;
        if (!sendable_) return false;
        if (answer_ != Answer::never) {
            QTimer::singleShot(0, [this] { saved_ = answer_ == Answer::saves; });
        }
        return true;
    }
    std::optional<bool> saveAnswer() const override { return saved_; }

    int requests = 0;

private:
    bool running_;
    bool sendable_;
    Answer answer_;
    std::optional<bool> saved_;
};

TEST(ClipboardHandOver, AsksOnlyAnOwnedClipboardsManagerAndWaitsForItsAnswerUpToTheLimit) {
    using Answer = ScriptedClipboardManager::Answer;
    struct Case {
        const char *name;
        bool owns;
        bool running;
        bool sendable;
        Answer answer;
        std::chrono::milliseconds limit;
        int requests;
        Outcome outcome;
    };
    // A limit of a day is one no run reaches: only the answer can end those waits.
    const Case cases[] = {
        {"the clipboard is another program's", false, true, true, Answer::saves, 24h, 0, Outcome::notOwned},
        {"no manager runs", true, false, true, Answer::saves, 24h, 0, Outcome::noManager},
        {"the request cannot be sent", true, true, false, Answer::saves, 24h, 1, Outcome::noManager},
        {"the manager saves", true, true, true, Answer::saves, 24h, 1, Outcome::saved},
        {"the manager refuses", true, true, true, Answer::refuses, 24h, 1, Outcome::refused},
        {"the manager never answers", true, true, true, Answer::never, 1ms, 1, Outcome::unanswered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClipboardManager manager(c.running, c.sendable, c.answer);
        EXPECT_EQ(ClipboardHandOver::handOver(c.owns, manager, c.limit), c.outcome);
        EXPECT_EQ(manager.requests, c.requests);
    }
}

}  // namespace
}  // namespace quillmoor::appkit
