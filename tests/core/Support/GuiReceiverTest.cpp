#include "Support/GuiReceiver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace quillmoor::core {
namespace {

struct Counter : QObject {
    std::vector<int> seen;
};

// An interface whose implementations may or may not be QObjects.
struct Listener {
    virtual ~Listener() = default;
};
struct QObjectListener final : QObject, Listener {};
struct PlainListener final : Listener {};

// Marks whether a posted job was destroyed, so a dropped job is seen to release what it holds.
std::shared_ptr<int> token() { return std::make_shared<int>(0); }

TEST(GuiReceiver, WorkFromManyThreadsRunsOnTheGuiThreadInEachThreadsOrder) {
    Counter counter;
    const GuiReceiver<Counter> receiver(&counter);
    constexpr int kThreads = 6;
    constexpr int kPosts = 200;
    std::atomic<bool> allOnGuiThread = true;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < kPosts; ++i) {
                    receiver.post([&, value = t * kPosts + i](Counter &target) {
                        if (QThread::currentThread() != qApp->thread()) allOnGuiThread = false;
                        target.seen.push_back(value);
                    });
                }
            });
        }
    }
    QCoreApplication::processEvents();

    ASSERT_EQ(counter.seen.size(), static_cast<size_t>(kThreads * kPosts));
    EXPECT_TRUE(allOnGuiThread);
    std::map<int, int> lastOfThread;
    for (int value : counter.seen) {
        const int thread = value / kPosts;
        const auto last = lastOfThread.find(thread);
        if (last != lastOfThread.end()) {
            EXPECT_LT(last->second, value) << "thread " << thread;
        }
        lastOfThread[thread] = value;
    }
}

TEST(GuiReceiver, NothingRunsOnceTheTargetIsGoneAndDroppedWorkLetsGoOfWhatItHolds) {
    auto counter = std::make_unique<Counter>();
    const GuiReceiver<Counter> receiver(counter.get());
    int ran = 0;
    const auto held = token();

    receiver.post([&ran, held] { ++ran; });                   // posted before the target goes
    std::thread([&] { receiver.post([&ran, held](Counter &) { ++ran; }); }).join();
    counter.reset();
    EXPECT_EQ(receiver.get(), nullptr);
    std::thread([&] { receiver.post([&ran, held] { ++ran; }); }).join();  // posted after
    QCoreApplication::processEvents();

    EXPECT_EQ(ran, 0);
    EXPECT_EQ(held.use_count(), 1);
}

// Work posted while the loop is ending is not lost: the next turn of events runs it, or drops it when the
// target went away in between.
TEST(GuiReceiver, WorkPostedAsTheLoopEndsWaitsForTheNextTurn) {
    for (const bool targetSurvives : {true, false}) {
        auto counter = std::make_unique<Counter>();
        const GuiReceiver<Counter> receiver(counter.get());
        const auto held = token();
        std::thread worker;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            loop.quit();
            worker = std::thread([&] { receiver.post([held](Counter &target) { target.seen.push_back(1); }); });
            worker.join();
        });
        loop.exec();
        EXPECT_TRUE(counter->seen.empty());

        if (!targetSurvives) counter.reset();
        QCoreApplication::processEvents();
        if (targetSurvives) {
            EXPECT_EQ(counter->seen, std::vector<int>{1});
        }
        EXPECT_EQ(held.use_count(), 1) << "target survives: " << targetSurvives;
    }
}

TEST(GuiReceiver, AnInterfaceTargetIsWatchedWhenItIsAQObjectAndHeldOtherwise) {
    auto watched = std::make_unique<QObjectListener>();
    GuiReceiver<Listener> toWatched(watched.get());
    EXPECT_EQ(toWatched.get(), watched.get());
    int ran = 0;
    toWatched.post([&ran](Listener &) { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    watched.reset();
    EXPECT_EQ(toWatched.get(), nullptr);

    // A plain target cannot be watched: it is there until its holder resets the reference, and since a
    // queued job could outlive that, nothing is posted to it.
    PlainListener plain;
    GuiReceiver<Listener> toPlain(&plain);
    EXPECT_EQ(toPlain.get(), &plain);
    toPlain.post([&ran](Listener &) { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    toPlain.reset();
    EXPECT_EQ(toPlain.get(), nullptr);

    const GuiReceiver<Listener> none;
    EXPECT_EQ(none.get(), nullptr);
    none.post([&ran] { ++ran; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quillmoor::core
