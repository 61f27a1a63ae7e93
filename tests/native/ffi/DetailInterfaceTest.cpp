#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "FakeProcTree.h"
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
    QlmSigningInformation *none = qlm_query_signing_information(nullptr, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->from_package, 0);
    qlm_signing_information_destroy(none);
}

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
    while (path.size() < 1100) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    path += "/f";
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);

    QlmDetailList *files = qlm_query_file_descriptors(kSelf);
    const QlmDetailHeader *h = qlm_file_descriptors_header(files);
    ASSERT_EQ(h->state, static_cast<uint32_t>(QLM_DETAIL_AVAILABLE));
    EXPECT_EQ(h->row_count, files->rows_length);
    const QlmFileDescriptorRow *rows = qlm_file_descriptors_rows(files);
    bool found = false;
    for (uint32_t i = 0; i < h->row_count; ++i) {
        if (rows[i].fd == fd) {
            found = true;
            EXPECT_STREQ(rows[i].kind, "file");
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
    EXPECT_EQ(std::string(th->message).rfind("~", 0), 0u) << th->message;
    EXPECT_EQ(qlm_threads_rows(threads)[0].thread_id, static_cast<uint64_t>(kSelf));
    qlm_threads_destroy(threads);

    QlmSecurityResult *security = qlm_query_security(kSelf);
    ASSERT_EQ(qlm_security_header(security)->state, static_cast<uint32_t>(QLM_DETAIL_AVAILABLE));
    EXPECT_EQ(qlm_security_header(security)->row_count, 1u);
    EXPECT_STREQ(qlm_security_info(security)->team_id, "");
    EXPECT_NE(std::strlen(qlm_security_info(security)->architecture), 0u);
    qlm_security_destroy(security);

    QlmArgumentsResult *args = qlm_query_arguments(kSelf);
    EXPECT_EQ(qlm_arguments_header(args)->row_count, 1u);
    EXPECT_NE(std::string(qlm_arguments_text(args)).find("native_tests"), std::string::npos);
    qlm_arguments_destroy(args);
}

TEST(DetailInterface, SigningInformationOfAPackagedFile) {
    QlmSigningInformation *info = qlm_query_signing_information("/usr/bin/sleep", kSelf);
    if (info->database_available == 0) {
        qlm_signing_information_destroy(info);
        GTEST_SKIP() << "no package database here";
    }
    EXPECT_EQ(info->from_package, 1);
    EXPECT_STREQ(info->package, "coreutils");
    EXPECT_NE(std::strlen(info->version), 0u);
    EXPECT_EQ(info->capabilities_known, 1);
    qlm_signing_information_destroy(info);
}

}  // namespace
