/*
 * Checks the C queries about a single process (file descriptors, network, threads, security,
 * arguments) and the one that tells which package a program file came from. Most tests ask about
 * the test process itself, whose answers are known or can be set up; the last one starts other
 * programs. Each query returns a record that the caller reads through its accessors and then
 * passes to the matching destroy function. Facts about files come from a shared worker and can
 * arrive after a query has returned, so the signing tests repeat their query through queryUntil.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BoundOverProgram.h"
#include "FakeProcTree.h"
#include "ForkedChild.h"
#include "platform/StallTolerantWorker.h"
#include "qlm/qlm_detail.h"

namespace {

const int32_t kSelf = static_cast<int32_t>(::getpid());

TEST(DetailInterface, NullArgumentsAreHarmless) {
    EXPECT_EQ(qlm_file_descriptors_header(nullptr), nullptr);
    EXPECT_EQ(qlm_network_rows(nullptr), nullptr);
    EXPECT_EQ(qlm_threads_rows(nullptr), nullptr);
    EXPECT_EQ(qlm_security_header(nullptr), nullptr);
    EXPECT_EQ(qlm_security_info(nullptr), nullptr);
    EXPECT_EQ(qlm_arguments_header(nullptr), nullptr);
    EXPECT_EQ(qlm_arguments_text(nullptr), nullptr);
    qlm_file_descriptors_destroy(nullptr);
    qlm_network_destroy(nullptr);
    qlm_threads_destroy(nullptr);
    qlm_security_destroy(nullptr);
    qlm_arguments_destroy(nullptr);
    qlm_signing_information_destroy(nullptr);
    // Unlike the accessors, this query returns a record even for a null path, and that record has
    // to be destroyed like any other.
    QlmSigningInformation *none = qlm_query_signing_information(nullptr, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->from_package, 0);
    qlm_signing_information_destroy(none);
}

// Neither 0 nor -1 names a process, and each query must say so with a full record and a header,
// not with null. Code 0 goes with it: not found is a state of its own, not a system error.
TEST(DetailInterface, EveryQueryReportsNotFoundForPidZero) {
    QlmDetailList *files = qlm_query_file_descriptors(0);
    QlmDetailList *net = qlm_query_network(0);
    QlmDetailList *threads = qlm_query_threads(-1);
    QlmSecurityResult *security = qlm_query_security(0);
    QlmArgumentsResult *args = qlm_query_arguments(0);
    for (const QlmDetailHeader *h : {qlm_file_descriptors_header(files), qlm_network_header(net),
                                     qlm_threads_header(threads), qlm_security_header(security),
                                     qlm_arguments_header(args)}) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->state, static_cast<uint32_t>(QLM_DETAIL_NOT_FOUND));
        EXPECT_EQ(h->code, 0u);
    }
    EXPECT_EQ(qlm_file_descriptors_rows(files), nullptr);  // an empty list has no rows
    EXPECT_STREQ(qlm_threads_header(threads)->message, "\xE2\x80\x94");  // no summary: a dash, not a reason
    // The security result counts its one info record even when nothing was found, while the
    // arguments count drops to 0. The state, not the count, tells whether there is an answer.
    EXPECT_EQ(qlm_security_header(security)->row_count, 1u);
    EXPECT_EQ(qlm_arguments_header(args)->row_count, 0u);
    qlm_file_descriptors_destroy(files);
    qlm_network_destroy(net);
    qlm_threads_destroy(threads);
    qlm_security_destroy(security);
    qlm_arguments_destroy(args);
}

TEST(DetailInterface, LongPathsAreCutToTheField) {
    // A file whose path is longer than the 1024-byte field.
    quillmoor::testing::TempDir dir;
    std::string path = dir.path();
    // Each round adds 201 bytes, and directories are made one level at a time because mkdir
    // creates only the last one. From a 20-byte start the path has 1025 bytes after five rounds
    // and 1226 after six. Each name stays below the usual limit of 255 bytes.
    while (path.size() < 1100) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    path += "/f";
    // Stays open until the query has been read, since only open descriptors are listed.
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);

    QlmDetailList *files = qlm_query_file_descriptors(kSelf);
    const QlmDetailHeader *h = qlm_file_descriptors_header(files);
    ASSERT_EQ(h->state, static_cast<uint32_t>(QLM_DETAIL_AVAILABLE));
    EXPECT_EQ(h->row_count, files->rows_length);
    const QlmFileDescriptorRow *rows = qlm_file_descriptors_rows(files);
    bool found = false;
    // The test process has other files open as well, so the row is looked up by its number.
    for (uint32_t i = 0; i < h->row_count; ++i) {
        if (rows[i].fd == fd) {
            found = true;
            EXPECT_STREQ(rows[i].kind, "file");
            // The field holds 1023 bytes of path and a NUL. Building the string stops at that NUL,
            // so equality also shows that the cut path is terminated.
            EXPECT_EQ(std::string(rows[i].path), path.substr(0, 1023));
        }
    }
    EXPECT_TRUE(found);
    qlm_file_descriptors_destroy(files);
    ::close(fd);
}

TEST(DetailInterface, OwnProcessThreadsSecurityAndArguments) {
    QlmDetailList *threads = qlm_query_threads(kSelf);
    const QlmDetailHeader *th = qlm_threads_header(threads);
    ASSERT_EQ(th->state, static_cast<uint32_t>(QLM_DETAIL_AVAILABLE));
    EXPECT_GE(th->row_count, 1u);
    // With position 0, rfind can match only at the very start, so this asks whether the summary
    // begins with a tilde.
    EXPECT_EQ(std::string(th->message).rfind("~", 0), 0u) << th->message;
    // The main thread's id is the pid. It need not be the lowest: once pids have wrapped, threads made
    // later can have lower ids. Rows go by id.
    const QlmThreadRow *rows = qlm_threads_rows(threads);
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < th->row_count; ++i) ids.push_back(rows[i].thread_id);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<uint64_t>(kSelf)), ids.end());
    qlm_threads_destroy(threads);

    QlmSecurityResult *security = qlm_query_security(kSelf);
    ASSERT_EQ(qlm_security_header(security)->state, static_cast<uint32_t>(QLM_DETAIL_AVAILABLE));
    EXPECT_EQ(qlm_security_header(security)->row_count, 1u);
    EXPECT_STREQ(qlm_security_info(security)->team_id, "");
    EXPECT_NE(std::strlen(qlm_security_info(security)->architecture), 0u);
    qlm_security_destroy(security);

    QlmArgumentsResult *args = qlm_query_arguments(kSelf);
    EXPECT_EQ(qlm_arguments_header(args)->row_count, 1u);
    // Relies on the test program being started under a name that contains native_tests.
    EXPECT_NE(std::string(qlm_arguments_text(args)).find("native_tests"), std::string::npos);
    qlm_arguments_destroy(args);
}

// The file's facts may come later than one query waits on a busy machine; the late answer is kept for the
// next query. Asks again, once the file worker is idle, until `answered` holds (bounds for facts that never
// come, not a pace).
template <typename Record, typename Query, typename Answered>
Record *queryUntil(Query query, Answered answered, void (*destroy)(Record *)) {
    // One record is alive at a time: an unsatisfying one is destroyed before the next query, and
    // the last one goes to the caller, who must destroy it.
    Record *record = query();
    // At most ten repeats after the first query. The record returned after the last is not checked
    // again, so callers must be ready for one that still lacks its answer.
    for (int i = 0; i < 10 && !answered(record); ++i) {
        destroy(record);
        quillmoor::native::StallTolerantWorker::shared()->waitIdle(60'000'000'000u);
        record = query();
    }
    return record;
}

// An origin that is still unknown counts as no answer yet. Where it never becomes known, as
// without a package database, the repeats run out and the caller sees origin_known at 0.
QlmSigningInformation *signingInformation(const char *path, int32_t pid) {
    return queryUntil([&] { return qlm_query_signing_information(path, pid); },
                      [](const QlmSigningInformation *info) { return info->origin_known != 0; },
                      qlm_signing_information_destroy);
}

std::string signingStatus(int32_t pid) {
    QlmSecurityResult *result = queryUntil([&] { return qlm_query_security(pid); },
                                           [](const QlmSecurityResult *r) {
                                               // The view makes this a comparison of characters;
                                               // comparing the plain pointers would never match.
                                               return std::string_view(qlm_security_info(r)->signing_status) != "unknown";
                                           },
                                           qlm_security_destroy);
    // Copied out first, because the characters belong to the result destroyed on the next line.
    std::string status = qlm_security_info(result)->signing_status;
    qlm_security_destroy(result);
    return status;
}

// A packaged program is credited to its package by path and as a process runs it. A byte-identical copy bound
// over its path in a mount namespace of its own is credited to none, and the security query does not vouch
// for it: the two agree.
TEST(DetailInterface, SigningInformationCreditsOnlyTheInstalledFile) {
    constexpr const char *kPackaged = "/usr/bin/sleep";
    // Pid 0 asks about the path alone, with no process involved.
    QlmSigningInformation *byPath = signingInformation(kPackaged, 0);
    const bool database = byPath->origin_known != 0;
    const std::string package = byPath->package;
    qlm_signing_information_destroy(byPath);
    if (!database || package.empty()) {
        GTEST_SKIP() << "no package database, or no package installed " << kPackaged;
    }
    // Ties the test to distributions that ship the program in a package of this name; under
    // another name it fails here and does not skip.
    EXPECT_EQ(package, "coreutils");

    quillmoor::testing::ForkedChild sleeper([&] {
        ::execl(kPackaged, "sleep", "300", static_cast<char *>(nullptr));
    });
    const std::string exe = "/proc/" + std::to_string(sleeper.pid()) + "/exe";
    char target[256] = {};
    // Until exec, the link still names the test program. The wait is bounded at 1000 rounds of 10
    // ms, about ten seconds.
    for (int i = 0; i < 1000 && std::string_view(target) != kPackaged; ++i) {
        ::usleep(10'000);  // until the child has exec'd
        // readlink writes no terminator, so one byte of the buffer is held back for it. On failure
        // the result is -1 and the next line empties the target, which keeps the loop going.
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
    }
    QlmSigningInformation *installed = signingInformation(kPackaged, sleeper.pid());
    EXPECT_EQ(installed->from_package, 1);
    EXPECT_STREQ(installed->package, "coreutils");
    EXPECT_NE(std::strlen(installed->version), 0u);
    EXPECT_EQ(installed->capabilities_known, 1);
    qlm_signing_information_destroy(installed);
    EXPECT_EQ(signingStatus(sleeper.pid()), "signed");

    // Comes this late so that the checks of the installed program above run without root too.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace needs root to create";
    }
    quillmoor::testing::TempDir dir;
    const std::string copy = dir.path() + "/sleep";
    std::filesystem::copy_file(kPackaged, copy);
    const quillmoor::testing::BoundOverProgram impostor(copy, kPackaged);
    ASSERT_TRUE(impostor.running(copy)) << "the bound copy did not start";
    // The path is the same as for the installed program and only the pid differs, so the answer
    // has to come from the file this process really runs.
    QlmSigningInformation *bound = signingInformation(kPackaged, impostor.pid());
    // Known origin together with no package is a definite no, as opposed to an answer that has not
    // arrived.
    EXPECT_EQ(bound->origin_known, 1);
    EXPECT_EQ(bound->from_package, 0);
    EXPECT_STREQ(bound->package, "");
    EXPECT_STREQ(bound->version, "");
    qlm_signing_information_destroy(bound);
    EXPECT_EQ(signingStatus(impostor.pid()), "unsigned");
}

}  // namespace
