// How the C allocator is set up for a program that runs for hours over a steady working set: few arenas,
// large blocks (a poll's batch of process records) handed back to the system when freed, and the pages a
// poll's work freed inside the heap handed back once the poll has settled.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>

namespace quillmoor::appkit {

// Call once, at the start of main, before any thread is started.
void tuneAllocatorForLongRuns();

// The two calls of the allocator the release below needs; the C allocator's unless a test says otherwise.
class AllocatorControl {
public:
    virtual ~AllocatorControl() = default;
    // Bytes the allocator holds free in its arenas (the system counts the touched ones as resident).
    virtual size_t freeKeptBytes() const = 0;
    // Returns the whole free pages of every arena to the system.
    virtual void releaseFreePages() = 0;

    static AllocatorControl &system();
};

// A poll builds the new rows, tree and outline items while the old ones are still alive, then frees the
// old: several megabytes at 8,000 processes that glibc keeps inside the heap (it gives back only the top
// of an arena) and that would stay resident between polls. Shortly after the last poll landed, when more
// than `threshold` is kept free, the free pages go back to the system; the next poll touches again only
// what it needs.
class FreedMemoryRelease final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSettleMs = 100;
    static constexpr size_t kThresholdBytes = 2 * 1024 * 1024;

    explicit FreedMemoryRelease(AllocatorControl &allocator = AllocatorControl::system(), QObject *parent = nullptr);

    // A poll's rows reached the store; its follow-up work runs in the turns just after.
    void pollLanded();

    int releaseCount() const { return releases_; }

private:
    void settle();

    AllocatorControl &allocator_;
    QTimer settle_;
    int releases_ = 0;
};

}  // namespace quillmoor::appkit
