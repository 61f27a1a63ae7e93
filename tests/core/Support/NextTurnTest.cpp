#include "Support/NextTurn.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillmoor::core {
namespace {

// What the work read when it ran: the value that was announced before it changed must be read afterwards.
struct Owner {
    std::unique_ptr<QObject> parent = std::make_unique<QObject>();
    int value = 0;
    std::vector<int> readings;
    NextTurn *turn = new NextTurn([this] { readings.push_back(value); }, parent.get());
};

TEST(NextTurn, ManyRequestsBeforeTheTurnRunTheWorkOnceAfterTheChange) {
    Owner owner;
    for (int i = 1; i <= 3; ++i) {
        owner.turn->schedule();  // announced before the change
        owner.value = i;
    }
    EXPECT_TRUE(owner.turn->isScheduled());
    EXPECT_TRUE(owner.readings.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.readings, std::vector<int>{3});
    EXPECT_FALSE(owner.turn->isScheduled());

    owner.turn->schedule();  // a later change gets a turn of its own
    owner.value = 4;
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.readings, (std::vector<int>{3, 4}));
}

TEST(NextTurn, WorkDoneMeanwhileOrAGoneOwnerLeavesTheTurnEmpty) {
    Owner owner;
    owner.turn->schedule();
    owner.turn->cancel();  // the work ran directly
    EXPECT_FALSE(owner.turn->isScheduled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.readings.empty());

    // Asked for again after the cancel: the work runs once, though two turns were queued.
    owner.turn->schedule();
    owner.turn->cancel();
    owner.turn->schedule();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.readings.size(), 1u);

    auto gone = std::make_unique<Owner>();
    int ran = 0;
    auto *turn = new NextTurn([&ran] { ++ran; }, gone->parent.get());
    turn->schedule();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

TEST(NextTurn, PostedWorkRunsEachTimeInOrderAfterTheCallUnlessItsContextWent) {
    auto context = std::make_unique<QObject>();
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i) NextTurn::post(context.get(), [&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty());  // not inside the call that posted it
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    NextTurn::post(context.get(), [&ran] { ran.push_back(4); });
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 3u);
}

}  // namespace
}  // namespace quillmoor::core
