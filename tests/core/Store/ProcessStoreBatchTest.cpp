// One operation, one announcement: operations that run other announcing operations stay a single change.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::poll;
using testing::row;
using testing::savedSnapshot;

TEST(ProcessStoreBatchTest, NestedOperationsAnnounceOnce) {
    ProcessStore store;
    store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "shell")}));
    int notices = 0;
    QObject::connect(&store, &ProcessStore::willChange, [&] { ++notices; });

    // Browsing with a comparison clears network figures and compares inside its own change.
    struct Case {
        const char *name;
        std::function<void()> operation;
    } cases[] = {
        {"browse compared with live", [&] { store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(20, 1, "gone")}), true); }},
        {"leave browsing", [&] { store.exitBrowsingSavedSnapshot(); }},
        {"select freezes", [&] { store.setFreezeOnSelection(true); store.select(id(10)); }},
    };
    for (const Case &c : cases) {
        notices = 0;
        c.operation();
        EXPECT_EQ(notices, 1) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::core
