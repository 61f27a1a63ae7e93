/*
 * Checks the C functions through which a caller polls an engine and reads the batch it returns.
 * One test passes null everywhere and one polls real engines; the others build their batches
 * directly with makeBatch or makeErrorBatch, so that exact input can be compared with what the
 * accessors hand out. The caller owns each batch and gives it back with qlm_batch_destroy, after
 * which its records and texts must not be read. Batches of one process also share state: a
 * destroyed one can leave its arrays to a later one, so the order of destruction matters in the
 * reuse test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ffi/BatchBuilder.h"
#include "qlm/qlm.h"

namespace quillmoor::native {
namespace {

TEST(CInterface, EveryFunctionAcceptsNull) {
    EXPECT_EQ(qlm_engine_poll(nullptr), nullptr);
    QlmPollTiming timing{};
    EXPECT_EQ(qlm_engine_last_poll_timing(nullptr, &timing), 0);
    // Starts at 7 so that the zero expected below proves the call wrote the count, even though it
    // has no batch to read. A caller that loops up to the count then does nothing.
    size_t count = 7;
    EXPECT_EQ(qlm_batch_processes(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 7;
    EXPECT_EQ(qlm_batch_mutations(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    // The count is optional too, with or without a batch.
    EXPECT_EQ(qlm_batch_processes(nullptr, nullptr), nullptr);
    EXPECT_EQ(qlm_batch_snapshot_version(nullptr), 0u);
    EXPECT_EQ(qlm_batch_error(nullptr), nullptr);
    EXPECT_EQ(qlm_error_code(nullptr), 0u);
    EXPECT_EQ(qlm_error_message(nullptr), nullptr);
    qlm_batch_destroy(nullptr);
    qlm_engine_destroy(nullptr);
}

// A null config and one whose second field is zero must both give a working engine. Each round
// goes through the whole life of an engine: timings before the first poll, the first poll, then
// destruction with the batch still held.
TEST(CInterface, EnginesFromAnyConfigPollAndReportTimings) {
    const QlmEngineConfig zeroHistory{1000, 0};
    for (const QlmEngineConfig *config : {static_cast<const QlmEngineConfig *>(nullptr), &zeroHistory}) {
        QlmEngine *engine = qlm_engine_create(config);
        ASSERT_NE(engine, nullptr);
        // Filled with nonzero values, so the zero sum below shows that the call overwrote all
        // three although nothing has been polled yet. The return value tells whether timings were
        // written: 0 without somewhere to put them, 1 here.
        QlmPollTiming timing{1, 2, 3};
        EXPECT_EQ(qlm_engine_last_poll_timing(engine, nullptr), 0);
        EXPECT_EQ(qlm_engine_last_poll_timing(engine, &timing), 1);
        EXPECT_EQ(timing.enumerate_us + timing.cpu_enrich_us + timing.delta_us, 0u);
        QlmBatch *batch = qlm_engine_poll(engine);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(qlm_batch_error(batch), nullptr);
        // The first successful poll has version 1. Version 0 is what a null batch and a failed
        // poll report.
        EXPECT_EQ(qlm_batch_snapshot_version(batch), 1u);
        size_t processes = 0;
        size_t mutations = 0;
        EXPECT_NE(qlm_batch_processes(batch, &processes), nullptr);
        EXPECT_NE(qlm_batch_mutations(batch, &mutations), nullptr);
        EXPECT_GT(processes, 0u);
        // There is no earlier snapshot to compare with, so the first poll reports one mutation for
        // each process it lists.
        EXPECT_EQ(mutations, processes);
        EXPECT_GE(batch->process_capacity, processes);
        qlm_engine_destroy(engine);  // a batch outlives its engine
        // Reading after the engine is gone proves that the records belong to the batch. The first
        // row is pid 1.
        EXPECT_EQ(qlm_batch_processes(batch, nullptr)[0].pid, 1);
        qlm_batch_destroy(batch);
    }
}

// Goes by the stored length and not by the terminator, so a wrong length shows up in the
// comparison.
std::string textOf(const QlmText &text) { return std::string(text.bytes, text.length); }

// A name holds at most 63 bytes and a path 1023, each followed by a NUL. A character that does not
// fit whole is dropped whole: 62 letters and a two-byte character make 64 bytes, so 62 are kept,
// while 61 and the same character make exactly 63 and stay. For paths, 1021 + 4 is cut to 1021 and
// 1019 + 4 just fits.
TEST(CInterface, TextsAreCutOnCharacterBoundariesAndEndInANul) {
    struct Case {
        std::string name;
        std::string path;
        std::string storedName;
        std::string storedPath;
    };
    const std::string e = "\xC3\xA9";  // é, two bytes
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {std::string(63, 'n'), std::string(1023, 'p'), std::string(63, 'n'), std::string(1023, 'p')},
        {std::string(70, 'n'), std::string(1024, 'p'), std::string(63, 'n'), std::string(1023, 'p')},
        // é would straddle the last byte
        {std::string(62, 'n') + e, std::string(1021, 'p') + "\xF0\x9F\x98\x80", std::string(62, 'n'),
         std::string(1021, 'p')},
        {std::string(61, 'n') + e, std::string(1019, 'p') + "\xF0\x9F\x98\x80", std::string(61, 'n') + e,
         std::string(1019, 'p') + "\xF0\x9F\x98\x80"},
    };
    std::vector<ProcessRecord> records;
    for (const Case &c : cases) {
        ProcessRecord r;
        r.name = c.name;
        r.executable_path = c.path;
        r.app_bundle_path = c.path;
        r.icon_uri = c.path;
        records.push_back(r);
    }
    QlmBatch *out = makeBatch(records, MutationBatch{});
    size_t count = 0;
    const QlmProcessInfo *info = qlm_batch_processes(out, &count);
    ASSERT_EQ(count, cases.size());
    for (size_t i = 0; i < count; ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(textOf(info[i].name), c.storedName) << i;
        for (const QlmText &path : {info[i].executable_path, info[i].app_bundle_path, info[i].icon_uri}) {
            EXPECT_EQ(textOf(path), c.storedPath) << i;
        }
        // An empty text still points at a NUL instead of being null, so C code can use the bytes
        // as a string without checking first.
        for (const QlmText &text : {info[i].name, info[i].executable_path, info[i].app_bundle_path, info[i].icon_uri}) {
            ASSERT_NE(text.bytes, nullptr);
            EXPECT_EQ(text.bytes[text.length], '\0') << i;
        }
    }
    qlm_batch_destroy(out);
}

// Follows the addresses of the record and text arrays through four batches. The contents are
// compared as well, because a reused array that kept old rows or texts would pass a check of
// addresses alone.
TEST(CInterface, ABatchTakesOverTheArraysOfTheLastDestroyedOneOnlyWhereItsOwnFit) {
    const auto recordsNamed = [](size_t count, const std::string &prefix) {
        std::vector<ProcessRecord> records(count);
        for (size_t i = 0; i < count; ++i) {
            records[i].pid = static_cast<int32_t>(i + 1);
            records[i].name = prefix + std::to_string(i);
            records[i].executable_path = "/usr/bin/" + prefix + std::to_string(i);
        }
        return records;
    };
    const auto carries = [](const QlmBatch *batch, const std::vector<ProcessRecord> &records) {
        size_t count = 0;
        const QlmProcessInfo *info = qlm_batch_processes(batch, &count);
        ASSERT_EQ(count, records.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(info[i].pid, records[i].pid);
            EXPECT_EQ(textOf(info[i].name), records[i].name);
            EXPECT_EQ(textOf(info[i].executable_path), records[i].executable_path);
        }
    };
    // Whatever arrays an earlier batch of this process left behind go to this one, kept to the end: the
    // batches below start from no spare arrays, whichever tests ran before in the same process.
    std::vector<ProcessRecord> one(1);
    QlmBatch *holder = makeBatch(one, MutationBatch{});
    const auto large = recordsNamed(300, "large-");
    const auto small = recordsNamed(20, "s");
    QlmBatch *first = makeBatch(large, MutationBatch{});
    // Only the addresses are remembered, to be compared once the batch is destroyed; they are not
    // read through.
    const QlmProcessInfo *firstRecords = first->processes;
    const char *firstTexts = first->texts;
    // Alive at the same time: nothing shared.
    QlmBatch *second = makeBatch(small, MutationBatch{});
    EXPECT_NE(second->processes, firstRecords);
    EXPECT_NE(second->texts, firstTexts);
    carries(first, large);
    carries(second, small);
    // The small batch goes first, so the arrays of the 300-record one are the last to be given
    // back.
    qlm_batch_destroy(second);
    qlm_batch_destroy(first);

    // The larger arrays were kept and serve a batch that fits in them.
    QlmBatch *third = makeBatch(small, MutationBatch{});
    EXPECT_EQ(third->processes, firstRecords);
    EXPECT_EQ(third->texts, firstTexts);
    // The capacity describes the arrays, not the rows in use, so it may be well above the 20
    // records here.
    EXPECT_GE(third->process_capacity, small.size());
    carries(third, small);
    qlm_batch_destroy(third);

    // One that does not fit gets arrays of its own.
    const auto larger = recordsNamed(600, "larger-");
    QlmBatch *fourth = makeBatch(larger, MutationBatch{});
    EXPECT_NE(fourth->processes, firstRecords);
    EXPECT_GE(fourth->process_capacity, larger.size());
    carries(fourth, larger);
    qlm_batch_destroy(fourth);
    // Destroyed last: earlier, its one-record arrays would have become spares in the middle of the
    // test.
    qlm_batch_destroy(holder);
}

TEST(CInterface, BatchCarriesRecordsAndMutationsFieldByField) {
    MutationBatch batch;
    ProcessRecord r;
    r.pid = 42;
    r.ppid = 1;
    r.uid = 1000;
    r.status = 2;
    r.flags = kFlagTranslated;
    r.kernel_thread = true;
    r.cpu_percent = 12.5;
    r.rss_bytes = 4096;
    r.start_time_unix_ms = 1234;
    r.name = "tool";
    r.executable_path = "/usr/bin/tool";
    r.tree_cpu_percent = 20.0;
    r.descendant_count = 3;
    const std::vector<ProcessRecord> processes{r};
    // The values are positional. The third to sixth are read back below as resident bytes 4096,
    // pid 42, parent 1 and status 2, so swapping fields of the struct breaks this line without a
    // compile error.
    batch.mutations.push_back(TreeMutation{12.5, 0.0, 4096, 42, 1, 2, MutationKind::statusChanged});
    batch.version = 9;
    QlmBatch *out = makeBatch(processes, batch);
    size_t count = 0;
    const QlmProcessInfo *info = qlm_batch_processes(out, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(info->pid, 42);
    EXPECT_EQ(info->flags, kFlagTranslated);
    EXPECT_EQ(info->kernel_thread, 1u);
    EXPECT_EQ(info->cpu_percent, 12.5);
    EXPECT_STREQ(info->name.bytes, "tool");
    EXPECT_EQ(info->name.length, 4u);
    EXPECT_STREQ(info->executable_path.bytes, "/usr/bin/tool");
    // Strings left unset in the record arrive with length 0.
    EXPECT_EQ(info->app_bundle_path.length, 0u);
    EXPECT_EQ(info->icon_uri.length, 0u);
    EXPECT_EQ(info->tree_cpu_percent, 20.0);
    EXPECT_EQ(info->descendant_count, 3u);
    const QlmTreeMutation *m = qlm_batch_mutations(out, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(m->kind, static_cast<uint32_t>(QLM_MUTATION_STATUS_CHANGED));
    EXPECT_EQ(m->pid, 42);
    EXPECT_EQ(m->parent_pid, 1);
    EXPECT_EQ(m->status, 2u);
    EXPECT_EQ(m->rss_bytes, 4096u);
    // The version comes from the mutation batch passed in; makeBatch does not count by itself.
    EXPECT_EQ(qlm_batch_snapshot_version(out), 9u);
    EXPECT_EQ(qlm_batch_error(out), nullptr);
    qlm_batch_destroy(out);
}

// A failure still yields a batch, so the caller has one object to check and destroy either way.
// The error sits inside it and is read before the batch goes.
TEST(CInterface, FailedPollIsABatchWithAnError) {
    struct Case {
        ProcessTreeError error;
        uint32_t code;
        std::string message;
    };
    // The last message has a NUL in the middle, which a C string cannot carry. It is replaced as a
    // whole by "error" rather than cut to "a", and its code 6 is kept.
    const std::vector<Case> cases = {
        {ProcessTreeError::enumerationFailed("cannot open /proc"), 2, "process enumeration failed: cannot open /proc"},
        {ProcessTreeError::lockPoisoned(), 1, "lock poisoned"},
        {ProcessTreeError::unsupportedPlatform(), 99, "process enumeration is not implemented for this platform yet"},
        {ProcessTreeError::actionFailed(std::string("a\0b", 3)), 6, "error"},
    };
    for (const Case &c : cases) {
        QlmBatch *batch = makeErrorBatch(c.error);
        const QlmError *error = qlm_batch_error(batch);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(qlm_error_code(error), c.code);
        EXPECT_STREQ(qlm_error_message(error), c.message.c_str());
        // The capacity counts the terminator: "lock poisoned" has 13 bytes and needs 14.
        EXPECT_EQ(error->message_capacity, c.message.size() + 1);
        size_t count = 5;
        EXPECT_EQ(qlm_batch_processes(batch, &count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(qlm_batch_snapshot_version(batch), 0u);
        qlm_batch_destroy(batch);
    }
}

}  // namespace
}  // namespace quillmoor::native
