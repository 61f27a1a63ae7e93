// A clipboard manager of the test's own on an X display, as a desktop runs one (the freedesktop
// ClipboardManager convention): it owns CLIPBOARD_MANAGER and, asked to convert it to SAVE_TARGETS, fetches
// the clipboard's text from its owner, takes the clipboard over with that text and answers; or, told to,
// never answers. And a reader of the clipboard's text, as a program that pastes asks for it.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace quillmoor::appkit::testing {

class FakeClipboardManager {
public:
    enum class Answer { savesTheText, never };

    // Runs on a thread and a connection of its own; `isRunning` says whether it took over the selection.
    FakeClipboardManager(const QString &display, Answer answer);
    ~FakeClipboardManager();
    FakeClipboardManager(const FakeClipboardManager &) = delete;
    FakeClipboardManager &operator=(const FakeClipboardManager &) = delete;

    bool isRunning() const { return running_; }
    // Why it is not running, for a test's failure message.
    const std::string &startFailure() const { return startFailure_; }
    // How many SAVE_TARGETS requests came.
    int saveRequests() const { return saveRequests_.load(); }

private:
    int stop_[2] = {-1, -1};
    std::atomic<bool> running_ = false;
    std::string startFailure_;
    std::atomic<int> saveRequests_ = 0;
    std::thread thread_;
};

// The clipboard's text as UTF8_STRING, asked on a connection of its own; none when nobody owns the clipboard,
// the owner refuses, or no answer comes within `wait`.
std::optional<QByteArray> clipboardText(const QString &display, std::chrono::milliseconds wait);

}  // namespace quillmoor::appkit::testing
