// The engine client over hand-built batches: decoding by offset, errors, phase timing and batch release.
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/NativeCoreClient.h"
#include "Bridge/QlmFFIProcessLayout.h"
#include "Instrumentation/PollPipelineSignposts.h"

namespace quillmoor::core {
namespace {

// Texts the hand-built records point at; they outlive every test.
QlmText text(const std::string &bytes) {
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. In a vector, growth would move the strings, and short ones keep their bytes
    // inside the object.
    static std::deque<std::string> texts;
    const std::string &kept = texts.emplace_back(bytes);
    return QlmText{kept.c_str(), kept.size()};
}

// Builds a complete record whose figures mostly differ from one another, so a field read from the
// wrong offset shows up as a wrong value. Tests change single fields afterwards.
QlmProcessInfo record(int32_t pid, const std::string &name) {
    QlmProcessInfo r;
    // Clears the padding and the fields not set below, such as kernel_thread, which therefore
    // decodes as false.
    std::memset(&r, 0, sizeof r);
    r.pid = pid;
    r.ppid = 1;
    r.uid = 1000;
    r.status = 1;
    r.flags = 0x80000;
    r.cpu_percent = 12.5;
    r.rss_bytes = 4096;
    r.start_time_unix_ms = 1700000000123ULL;
    r.name = text(name);
    r.executable_path = text("/usr/bin/" + name);
    r.app_bundle_path = text("");
    // A null pointer means no icon and decodes to an absent value, while the bundle path above
    // decodes to an empty text.
    r.icon_uri = QlmText{nullptr, 0};
    r.gpu_percent = 0.5;
    r.rx_bytes_per_sec = 10;
    r.tx_bytes_per_sec = 20;
    r.rx_total_bytes = 1000;
    r.tx_total_bytes = 2000;
    r.tree_cpu_percent = 30;
    r.tree_gpu_percent = 1.5;
    r.tree_rss_bytes = 8192;
    r.tree_rx_bytes_per_sec = 11;
    r.tree_tx_bytes_per_sec = 21;
    r.descendant_count = 2;
    return r;
}

// One hand-built poll result; the fake hands them out in order.
struct FakeBatch {
    // Tests fill this struct by position, so the order of the fields matters: processes,
    // mutations, version, error, timing, nullBatch. Fields left off the end keep their defaults,
    // as in {{r}}, which sets the processes alone.
    std::vector<QlmProcessInfo> processes;
    std::vector<QlmTreeMutation> mutations;
    uint64_t version = 1;
    // The engine's error code and message; when set, the poll returns a batch that reports
    // failure.
    std::optional<std::pair<uint32_t, std::string>> error;
    std::optional<QlmPollTiming> timing;
    // Makes the poll return a null pointer, a failure that has no batch to ask for an error or to
    // release.
    bool nullBatch = false;
    uint32_t networkStatus = QLM_NETWORK_STATUS_ACTIVE;
};

// Plays the native engine from a queue of batches. Its opaque handles are pointers to its own
// members, cast back in self and errorOf, and its counters let tests check that engines and
// batches are released. One batch is current at a time: a poll overwrites the previous one, so
// older handles then show the new contents.
class FakeEngineApi final : public QlmEngineApi {
public:
    bool createSucceeds = true;
    // Filled before polling; a test must queue at least as many batches as it polls, because
    // taking from an empty deque is undefined.
    std::deque<FakeBatch> batches;
    int created = 0, destroyed = 0, batchesDestroyed = 0, polls = 0;

    QlmEngine *engineCreate(const QlmEngineConfig *) override {
        ++created;
        // The token's address serves as a non-null handle; the fake does not read through it.
        return createSucceeds ? reinterpret_cast<QlmEngine *>(&engineToken_) : nullptr;
    }
    void engineDestroy(QlmEngine *) override { ++destroyed; }
    QlmBatch *enginePoll(QlmEngine *) override {
        ++polls;
        // Copied out before the queue drops it, so the returned handle points at storage that
        // lasts beyond this call.
        current_ = batches.front();
        batches.pop_front();
        if (current_.nullBatch) {
            return nullptr;
        }
        return reinterpret_cast<QlmBatch *>(&current_);
    }
    uint8_t engineLastPollTiming(QlmEngine *, QlmPollTiming *out) override {
        // Returns 0 and leaves the output untouched when the batch has no timing, which is how the
        // tests check that the client keeps its last one.
        if (!current_.timing) {
            return 0;
        }
        *out = *current_.timing;
        return 1;
    }
    uint32_t engineNetworkStatus(QlmEngine *) override { return current_.networkStatus; }
    const QlmProcessInfo *batchProcesses(const QlmBatch *b, size_t *count) override {
        *count = self(b).processes.size();
        // An empty list is passed as a null pointer with count 0, so the client has to cope with
        // that pair.
        return self(b).processes.empty() ? nullptr : self(b).processes.data();
    }
    const QlmTreeMutation *batchMutations(const QlmBatch *b, size_t *count) override {
        *count = self(b).mutations.size();
        return self(b).mutations.empty() ? nullptr : self(b).mutations.data();
    }
    uint64_t batchSnapshotVersion(const QlmBatch *b) override { return self(b).version; }
    const QlmError *batchError(const QlmBatch *b) override {
        // Points into the current batch's optional, so the error is valid until the next poll
        // replaces that batch.
        return self(b).error ? reinterpret_cast<const QlmError *>(&*self(b).error) : nullptr;
    }
    // Counts the release and frees nothing, as the batch is a member of the fake.
    void batchDestroy(QlmBatch *) override { ++batchesDestroyed; }
    uint32_t errorCode(const QlmError *e) override { return errorOf(e).first; }
    const char *errorMessage(const QlmError *e) override { return errorOf(e).second.c_str(); }

private:
    static const FakeBatch &self(const QlmBatch *b) { return *reinterpret_cast<const FakeBatch *>(b); }
    static const std::pair<uint32_t, std::string> &errorOf(const QlmError *e) {
        // Undoes the cast made in batchError, so the handle must come from there.
        return *reinterpret_cast<const std::pair<uint32_t, std::string> *>(e);
    }
    int engineToken_ = 0;
    FakeBatch current_;
};

const QlmEngineConfig kConfig = NativeCoreClient::makeConfig(1000, 60);

// A code without a known meaning, here 99, leaves the status absent, and the poll still yields a
// snapshot.
TEST(NativeCoreClient, CarriesTheNetworkSamplersStateIntoTheSnapshot) {
    struct Case {
        uint32_t code;
        std::optional<NetworkThroughputStatus> status;
    };
    const std::vector<Case> cases = {
        {QLM_NETWORK_STATUS_DISABLED, NetworkThroughputStatus::disabled},
        {QLM_NETWORK_STATUS_ACTIVE, NetworkThroughputStatus::active},
        {QLM_NETWORK_STATUS_MISSING_TOOL, NetworkThroughputStatus::unavailableMissingNettop},
        {QLM_NETWORK_STATUS_COMMAND_FAILED, NetworkThroughputStatus::unavailableCommandFailed},
        {QLM_NETWORK_STATUS_PARSE_FAILED, NetworkThroughputStatus::unavailableParseFailed},
        {99, std::nullopt},
    };
    // The batches are queued in the order of the cases, so the poll in the second loop answers the
    // case beside it. One client serves them all, which shows that the status is read afresh and
    // not kept from the first poll.
    FakeEngineApi api;
    for (const Case &c : cases) {
        FakeBatch batch;
        batch.processes = {record(42, "worker")};
        batch.networkStatus = c.code;
        api.batches.push_back(batch);
    }
    NativeCoreClient client(kConfig, api);
    for (const Case &c : cases) {
        const PollOutcome outcome = client.poll();
        ASSERT_TRUE(outcome.snapshot);
        EXPECT_EQ(outcome.snapshot->networkStatus, c.status) << c.code;
    }
}

// Sends one record with its optional fields filled and one with an unknown status and no icon,
// then compares the decoded values with those that record and text wrote.
TEST(NativeCoreClient, DecodesEveryFieldByOffset) {
    FakeEngineApi api;
    QlmProcessInfo withIcon = record(42, "worker");
    withIcon.icon_uri = text("file:///tmp/icon.png");
    withIcon.app_bundle_path = text("/usr/share/applications/w.desktop");
    withIcon.kernel_thread = 1;
    QlmProcessInfo odd = record(43, "odd");
    // A status number without a meaning must decode to unknown and not fail the whole batch.
    odd.status = 9;
    api.batches.push_back({{withIcon, odd},
                           {{7, 5, 1, 0, 1.0, 10, 2, 0, 0.5}, {0, 6, 1, 0, 0, 0, 1, 0, 0}, {2, 8, 1, 0, 0, 0, 0, 0, 0}},
                           17, std::nullopt, QlmPollTiming{1, 2, 3}, false});
    NativeCoreClient client(kConfig, api);
    const PollOutcome outcome = client.poll();
    ASSERT_TRUE(outcome.snapshot);
    const ProcessSnapshot &s = *outcome.snapshot;
    EXPECT_EQ(s.version, 17u);
    ASSERT_EQ(s.processes.size(), 2u);
    const ProcessSummary &p = s.processes[0];
    EXPECT_EQ(p.identity, (ProcessIdentity{42, 1700000000123ULL}));
    EXPECT_EQ(p.ppid, 1);
    EXPECT_EQ(p.uid, 1000u);
    // The raw status 1 from record reads as sleeping.
    EXPECT_EQ(p.status, ProcessStatus::sleeping);
    EXPECT_EQ(p.flags, 0x80000u);
    EXPECT_TRUE(p.kernelThread);
    EXPECT_FALSE(s.processes[1].kernelThread);
    EXPECT_EQ(p.cpuPercent, 12.5);
    EXPECT_EQ(p.gpuPercent, 0.5);
    EXPECT_EQ(p.rssBytes, 4096u);
    EXPECT_EQ(p.treeCPUPercent, 30.0);
    EXPECT_EQ(p.treeGPUPercent, 1.5);
    EXPECT_EQ(p.treeRSSBytes, 8192u);
    EXPECT_EQ(p.descendantCount, 2);
    EXPECT_EQ(p.name, QStringLiteral("worker"));
    EXPECT_EQ(p.executablePath, QStringLiteral("/usr/bin/worker"));
    EXPECT_EQ(p.appBundlePath, QStringLiteral("/usr/share/applications/w.desktop"));
    EXPECT_EQ(p.iconURI, QStringLiteral("file:///tmp/icon.png"));
    // In order: own receive and send rates, the tree's two rates, then the two totals. The closing
    // true, the approximate mark, has no field in the record and is set while decoding.
    EXPECT_EQ(p.network, (ProcessNetworkSnapshot{10, 20, 11, 21, 1000, 2000, true}));

    const ProcessSummary &q = s.processes[1];
    EXPECT_EQ(q.status, ProcessStatus::unknown);
    EXPECT_FALSE(q.iconURI);
    EXPECT_TRUE(q.appBundlePath.isEmpty());

    ASSERT_EQ(s.mutations.size(), 3u);
    // Kinds 7 and 0 both fall back to metricUpdated, while 2 reads as terminated. In the first
    // mutation the 10 comes back as rssBytes and the 2 after it as status.
    EXPECT_EQ(s.mutations[0].kind, ProcessMutationKind::metricUpdated);  // kind 7
    EXPECT_EQ(s.mutations[0].status, 2u);
    EXPECT_EQ(s.mutations[0].rssBytes, 10u);
    EXPECT_EQ(s.mutations[1].kind, ProcessMutationKind::metricUpdated);  // kind 0
    EXPECT_EQ(s.mutations[2].kind, ProcessMutationKind::terminated);
    EXPECT_EQ(client.lastPollPhaseTiming(), (PollPhaseTiming{1, 2, 3}));
    // The batch has been released by the time poll returns, so the snapshot must not depend on it.
    EXPECT_EQ(api.batchesDestroyed, 1);
}

// QString copies share one buffer, so equal constData pointers prove that a text was taken over
// from the last poll and not decoded into a new string.
TEST(NativeCoreClient, UnchangedTextsAreSharedWithThePreviousPoll) {
    FakeEngineApi api;
    QlmProcessInfo worker = record(42, "worker");
    worker.icon_uri = text("file:///tmp/icon.png");
    QlmProcessInfo renamed = worker;
    renamed.name = text("worker-2");
    QlmProcessInfo reused = record(42, "worker");  // the pid again, but another process
    // A start time one millisecond later makes pid 42 a different identity.
    reused.start_time_unix_ms += 1;
    for (const QlmProcessInfo &r : {worker, worker, renamed, reused}) api.batches.push_back({{r}});
    NativeCoreClient client(kConfig, api);
    // Returns the row by value. The copies keep their text buffers alive, so a freed address
    // cannot be used again and blur the pointer comparisons.
    const auto next = [&client] { return client.poll().snapshot->processes.front(); };
    const ProcessSummary first = next();
    const ProcessSummary second = next();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second.name.constData(), first.name.constData());
    EXPECT_EQ(second.executablePath.constData(), first.executablePath.constData());
    EXPECT_EQ(second.iconURI->constData(), first.iconURI->constData());

    const ProcessSummary third = next();
    EXPECT_EQ(third.name, QStringLiteral("worker-2"));
    // The name changed, yet the path is still shared: texts are compared one by one, not as a
    // whole row.
    EXPECT_EQ(third.executablePath.constData(), first.executablePath.constData());

    // Texts are taken over only within one identity.
    const ProcessSummary fourth = next();
    EXPECT_EQ(fourth.name, QStringLiteral("worker"));
    // The path has the same characters as before, but the new identity gets its own buffer.
    EXPECT_NE(fourth.executablePath.constData(), first.executablePath.constData());
}

// Processes come and go between polls: each keeps its own texts, whoever stands before it.
TEST(NativeCoreClient, TextsAreSharedPerIdentityAcrossProcessesThatComeAndGo) {
    FakeEngineApi api;
    api.batches.push_back({{record(5, "five"), record(7, "seven"), record(9, "nine")}});
    // Pid 7 stays at index 1, while 9 moves from index 2 to 3 and then to 0 in the third batch.
    // Matching rows by position would pair 9 with the wrong process.
    api.batches.push_back({{record(3, "three"), record(7, "seven"), record(8, "eight"), record(9, "nine")}});
    api.batches.push_back({{record(9, "nine"), record(12, "twelve")}});
    NativeCoreClient client(kConfig, api);
    const auto poll = [&client] { return client.poll().snapshot->processes; };
    // Held to the end of the test, so its buffers stay alive and their addresses can be compared.
    const auto before = poll();
    const auto after = poll();
    ASSERT_EQ(after.size(), 4u);
    const std::vector<QString> names{QStringLiteral("three"), QStringLiteral("seven"), QStringLiteral("eight"),
                                     QStringLiteral("nine")};
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].name, names[i]);
    EXPECT_EQ(after[1].name.constData(), before[1].name.constData());
    EXPECT_EQ(after[3].name.constData(), before[2].name.constData());
    EXPECT_EQ(after[3].executablePath.constData(), before[2].executablePath.constData());
    const auto last = poll();
    ASSERT_EQ(last.size(), 2u);
    // The text from the first poll is still shared after two more, although the row has moved
    // twice.
    EXPECT_EQ(last[0].name.constData(), before[2].name.constData());
    EXPECT_EQ(last[1].name, QStringLiteral("twelve"));
}

// The row vector is megabytes at thousands of processes: storage handed back is what the next poll fills,
// with this poll's rows only, and storage sized for a peak goes once the count falls well below it.
TEST(NativeCoreClient, HandedBackRowStorageCarriesTheNextPoll) {
    FakeEngineApi api;
    api.batches.push_back({{record(5, "five"), record(7, "seven"), record(9, "nine")}});
    api.batches.push_back({{record(7, "seven"), record(8, "eight")}});
    api.batches.push_back({{record(8, "eight")}});
    NativeCoreClient client(kConfig, api);

    // Moves the rows out of the temporary snapshot, so the vector's storage changes hands without
    // a copy of the rows.
    const auto rows = [&client] { return std::move(*client.poll().snapshot).processes; };
    std::vector<ProcessSummary> storage = rows();  // three rows, left in
    // Fixes the capacity before the address is noted, since reserve may move the storage. Four
    // places are enough for the two rows of the next poll, so filling them need not reallocate.
    storage.reserve(4);
    const ProcessSummary *kept = storage.data();
    client.recycleRows(std::move(storage));
    std::vector<ProcessSummary> second = rows();
    EXPECT_EQ(second.data(), kept);
    // The three old rows were still in the vector, so a poll that appended to them would give
    // five.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].name, QStringLiteral("seven"));
    EXPECT_EQ(second[1].name, QStringLiteral("eight"));

    // Acts as storage left over from a peak: room for 100 rows when the next poll has one.
    second.reserve(100);
    client.recycleRows(std::move(second));
    const std::vector<ProcessSummary> third = rows();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].name, QStringLiteral("eight"));
    // A capacity below 100 shows that the oversized storage was not kept.
    EXPECT_LT(third.capacity(), 100u);
}

// Queues two good polls, then a batch with an error, then a null batch. The last two carry no
// timing, so the 4, 5, 6 of the second poll must survive both failures.
TEST(NativeCoreClient, FailuresReleaseTheBatchAndKeepTheLastTiming) {
    FakeEngineApi api;
    api.batches.push_back({{}, {}, 1, std::nullopt, QlmPollTiming{1, 1, 1}, false});
    api.batches.push_back({{}, {}, 2, std::nullopt, QlmPollTiming{4, 5, 6}, false});
    api.batches.push_back({{}, {}, 3, std::make_pair(2u, std::string("process enumeration failed: \xff!")),
                           std::nullopt, false});
    api.batches.push_back({{}, {}, 4, std::nullopt, std::nullopt, true});
    NativeCoreClient client(kConfig, api);

    const auto first = client.poll();
    ASSERT_TRUE(first.snapshot);
    // A batch without processes is a success with empty lists, not an error.
    EXPECT_TRUE(first.snapshot->processes.empty());
    EXPECT_TRUE(first.snapshot->mutations.empty());
    EXPECT_EQ(first.snapshot->version, 1u);
    ASSERT_TRUE(client.poll().snapshot);
    EXPECT_EQ(client.lastPollPhaseTiming(), (PollPhaseTiming{4, 5, 6}));

    const auto engineError = client.poll();
    ASSERT_TRUE(engineError.error);
    ASSERT_TRUE(engineError.error->nativeError);
    // The stray byte 0xFF in the message becomes U+FFFD and the rest stays readable, whereas a
    // process text with invalid bytes decodes to empty.
    EXPECT_EQ(*engineError.error->nativeError,
              NativeCoreError::engine(2, QStringLiteral("process enumeration failed: \uFFFD!")));
    // The batch that carried the error is released too, which makes three after three polls.
    EXPECT_EQ(api.batchesDestroyed, 3);

    const auto nullBatch = client.poll();
    ASSERT_TRUE(nullBatch.error);
    // With no batch there is no engine code or message to pass on, so the failure has its own
    // kind.
    EXPECT_EQ(nullBatch.error->nativeError, NativeCoreError::pollFailed());
    EXPECT_EQ(client.lastPollPhaseTiming(), (PollPhaseTiming{4, 5, 6}));
}

TEST(NativeCoreClient, WithoutAnEngineEveryPollFailsWithoutNativeCalls) {
    FakeEngineApi api;
    api.createSucceeds = false;
    {
        // The inner scope ends the client's life before the counters are read, so a wrong destroy
        // call from its destructor would be seen.
        NativeCoreClient client(kConfig, api);
        EXPECT_FALSE(client.hasEngine());
        for (int i = 0; i < 2; ++i) {
            const auto outcome = client.poll();
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->nativeError, NativeCoreError::engineUnavailable());
        }
        EXPECT_FALSE(client.lastPollPhaseTiming());
    }
    EXPECT_EQ(api.polls, 0);
    // There was no engine to destroy, so the destructor must not pass a null handle on.
    EXPECT_EQ(api.destroyed, 0);

    FakeEngineApi working;
    { NativeCoreClient client(kConfig, working); }
    // The counterpart: a client that did get an engine destroys it exactly once.
    EXPECT_EQ(working.destroyed, 1);
}

TEST(QlmFFIDecoder, StringsStopAtZeroAndRejectInvalidUtf8) {
    struct Case {
        const char *what;
        std::string bytes;
        QString expected;
    };
    // Literals are split where a letter that is also a hex digit follows an escape: in \x9F
    // followed by e, the e would otherwise join the escape. The last case gives its length as 4,
    // because a string built from the bare literal would stop at the zero.
    const std::vector<Case> cases = {
        {"plain", "bash", QStringLiteral("bash")},
        {"multi-byte", "Gr\xC3\xBC\xC3\x9F" "e", QStringLiteral("Grüße")},
        {"cut inside a character", "abc\xE2\x9C", QString()},
        {"lone continuation", "a\x80" "b", QString()},
        {"overlong slash", "\xC0\xAF", QString()},
        {"surrogate", "\xED\xA0\x80", QString()},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QString()},
        {"four bytes", "\xF0\x9F\x98\x80", QStringLiteral("\U0001F600")},
        {"bytes after the zero ignored", std::string("ok\0\xff", 4), QStringLiteral("ok")},
    };
    for (const auto &c : cases) {
        // One bad sequence empties the whole text, so the valid abc before a cut character is lost
        // too. Bytes after a zero are not looked at, which is why the 0xFF in the last case does
        // no harm.
        EXPECT_EQ(QlmFFIDecoder::decodeString(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
    }
    EXPECT_EQ(QlmFFIDecoder::decodeString(nullptr, 0), QString());
}

TEST(QlmFFIDecoder, NameCutInsideACharacterDecodesEmpty) {
    // 62 ASCII bytes then the first two of a 3-byte character.
    std::string name(62, 'a');
    // Brings the name to 64 bytes, whose last character still lacks its third byte.
    name += "\xE2\x9C";
    QlmProcessInfo r = record(1, "");
    r.name = text(name);
    // The whole name reads as empty; the 62 good letters are not kept.
    EXPECT_TRUE(QlmFFIDecoder::decodeProcess(0, reinterpret_cast<const unsigned char *>(&r)).name.isEmpty());
}

// The wrapper must hand back the callable's value and let its exception through, so code can be
// measured without a change in its behaviour.
TEST(PollPipelineSignposts, MeasuredEndsTheIntervalAndPassesResultsAndFailuresOn) {
    using S = PollPipelineSignposts;
    EXPECT_STREQ(S::name(S::Interval::ffiPoll), "ffi_poll");
    EXPECT_STREQ(S::name(S::Interval::outlineTreePatch), "outline_tree_patch");
    EXPECT_EQ(S::measured(S::Interval::storeApply, [] { return 7; }), 7);
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as void.
    EXPECT_THROW(S::measured(S::Interval::storeApply, []() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    const auto a = S::begin(S::Interval::ffiDecode);
    const auto b = S::begin(S::Interval::ffiDecode);
    // Two intervals of one kind can be open together, and the differing ids tell which begin an
    // end belongs to.
    EXPECT_NE(a.signpostID, b.signpostID);
    S::end(S::Interval::ffiDecode, b);
    S::end(S::Interval::ffiDecode, a);
}

// Searches the bytes of the running test binary, so the probes must be linked into it, not just
// declared.
TEST(PollPipelineSignposts, ProbesAreRegisteredUnderThePollProvider) {
    // Tracers find probes through the .note.stapsdt section, which names provider and probe.
    QFile self(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray image = self.readAll();
    for (const char *probe : {"ffi_poll_begin", "ffi_decode_end", "store_apply_begin", "outline_tree_patch_end"}) {
        // The note stores the provider, a zero byte and then the probe's name. The explicit length
        // 5 keeps that zero; without it the search would be for pollffi_poll_begin.
        EXPECT_TRUE(image.contains(QByteArray("poll\0", 5) + probe)) << probe;
    }
}

}  // namespace
}  // namespace quillmoor::core
