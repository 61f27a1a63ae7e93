// Finding rows by pid when an ended row and the process that reused its pid both hold it.
#include <gtest/gtest.h>

#include "../support/ProcessFixtures.h"
#include "Store/PidIndex.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

TEST(PidIndexTest, NewestHolderWinsAndFiltersApply) {
    const ProcessMap rows = mapOf({row(7, 1, "old", 0, 0, 100), row(7, 1, "new", 0, 0, 900), row(7, 1, "mid", 0, 0, 500),
                                   row(8, 1, "other")});
    PidIndex index(rows);
    struct Case {
        const char *name;
        int32_t pid;
        std::function<bool(const ProcessIdentity &)> accept;
        std::optional<ProcessIdentity> expected;
    };
    const std::vector<Case> cases = {
        {"newest of three", 7, nullptr, id(7, 900)},
        {"newest the filter takes", 7, [](const ProcessIdentity &i) { return i.startTimeUnixMs < 900; }, id(7, 500)},
        {"filter takes none", 7, [](const ProcessIdentity &) { return false; }, std::nullopt},
        {"unknown pid", 9, nullptr, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(index.newest(c.pid, c.accept), c.expected) << c.name;
    EXPECT_EQ(PidIndex::newestIn(rows, 7), id(7, 900));

    EXPECT_EQ(index.resolve(id(7, 100)), id(7, 100));  // an exact identity is kept
    EXPECT_EQ(index.resolve(id(7, 1)), id(7, 900));    // else the newest with its pid
    index.remove(id(7, 900));
    EXPECT_EQ(index.newest(7), id(7, 500));
    index.add(id(7, 2000));
    index.add(id(7, 2000));
    index.remove(id(7, 2000));
    EXPECT_EQ(index.newest(7), id(7, 500));
}

}  // namespace
