// How the C allocator is set up for a program that runs for hours over a steady working set: few arenas,
// large blocks (a poll's batch of process records) handed back to the system when freed, and freed heap
// pages handed back when far more is kept free than before.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <optional>

namespace quillmoor::appkit {

// Call once, at the start of main, before any thread is started.
void tuneAllocatorForLongRuns();

// The two calls of the allocator the release below needs; the C allocator's unless a test says otherwise.
class AllocatorControl {
public:
    virtual ~AllocatorControl() = default;
    // Bytes the allocator holds free in its arenas, released to the system or not.
    virtual size_t freeKeptBytes() const = 0;
    // Returns the whole free pages of every arena to the system.
    virtual void releaseFreePages() = 0;

    static AllocatorControl &system();
};

// A poll builds the new rows, tree and outline items while the old ones are still alive, then frees the
// old. glibc gives back only the top of an arena, so when far fewer processes are left than before (and
// after the first ingest, whose peak is the largest) megabytes of freed heap would stay resident for good.
// Shortly after a poll landed, when the allocator holds `kThresholdBytes` more free than the least it held
// since the last release, the free pages go back to the system. Not after every poll: what a steady poll
// frees, the next one uses again, and each release costs a system call with a TLB flush on every core the
// program ran on per free run of pages (a third of the GUI thread's time at 8,000 processes). But at least
// once every `kPollsPerRefresh` polls: the released pages come back into use as the free space moves about
// (glibc still counts them free), and with processes coming and going the resident size otherwise crept up
// by megabytes an hour at the same memory in use.
class FreedMemoryRelease final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSettleMs = 100;
    static constexpr size_t kThresholdBytes = 4 * 1024 * 1024;
    static constexpr int kPollsPerRefresh = 60;

    explicit FreedMemoryRelease(AllocatorControl &allocator = AllocatorControl::system(), QObject *parent = nullptr);

    // A poll's rows reached the store; its follow-up work runs in the turns just after.
    void pollLanded();

    int releaseCount() const { return releases_; }
    // A poll landed and its settle check has not run yet.
    bool settlePending() const { return settle_.isActive(); }

private:
    void settle();

    AllocatorControl &allocator_;
    QTimer settle_;
    int releases_ = 0;
    int pollsSinceRelease_ = 0;
    // The least the allocator held free since the last release; none before the first.
    std::optional<size_t> leastKept_;
};

}  // namespace quillmoor::appkit
