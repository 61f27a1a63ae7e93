// Records the Qt log messages written while it lives, from any thread; the handler that was installed
// before comes back when it ends.
#pragma once

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace quillmoor::testing {

// Qt's message handler is a plain function without user data, so record() finds the living capture
// through the static current(). That is a single pointer, so one capture records at a time. The
// mutex is static too, as it guards that pointer as well as the lines.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    LogCapture() {
        std::lock_guard guard(lock());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture() {
        std::lock_guard guard(lock());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<Line> lines() const {
        std::lock_guard guard(lock());
        return lines_;
    }
    // Only the lines of one category.
    std::vector<Line> lines(const char *category) const {
        // Takes no lock here: lines() locks, and the mutex is not recursive. The lines moved out
        // belong to its copy, so the capture keeps its own.
        std::vector<Line> matching;
        for (Line &line : lines()) {
            if (line.category == category) matching.push_back(std::move(line));
        }
        return matching;
    }

private:
    static std::mutex &lock() {
        static std::mutex mutex;
        return mutex;
    }
    static LogCapture *&current() {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        std::lock_guard guard(lock());
        // A thread may already be in here, waiting for the lock, while the destructor runs; it
        // then finds null and drops the message.
        if (current() != nullptr) current()->lines_.push_back({type, QByteArray(context.category), message});
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<Line> lines_;
};

}  // namespace quillmoor::testing
