/*
 * Runs the stream reader against a pipe that stands in for the tool's output. The reader consumes
 * the pipe on a thread of its own, so the first test polls its progress until the stream has ended
 * and then takes the sample. The second destroys a reader whose pipe is silent but still open.
 */
#include "network/NetworkStreamReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "FakeClock.h"

namespace quillmoor::native {
namespace {

using quillmoor::testing::FakeClock;

TEST(NetworkStreamReaderTest, AssemblesLinesAcrossReadsAndKeepsOnlyTheLatestSample) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FakeClock clock;
    NetworkStreamReader reader(fds[0], clock);

    const std::string overlong(70 * 1024, '7');
    // Two headers and three accepted rows are expected, with the overlong line as the one
    // rejection. The second header completes the sample holding 10/20; the end of the stream
    // completes the one holding 30/40 and 5/6.
    const std::string output = ",bytes_in,bytes_out,\r\n"
                               "a.1,10,20,\r\n"
                               ",bytes_in,bytes_out,\n"  // first sample, overwritten by the second
                               "a.1,30,40,\n" +
                               overlong + ",1,2,\n" +    // dropped: no line may grow without bound
                               "b.2,5,6";                // the last line has no line break: EOF ends it
    for (size_t at = 0; at < output.size(); at += 7) {     // small pieces: lines span reads
        std::string piece = output.substr(at, 7);
        ASSERT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    ::close(fds[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline uses real time, since the fake clock does not move by itself.
    while (!reader.progress().ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    NetworkStreamReader::Progress progress = reader.progress();
    EXPECT_TRUE(progress.ended);
    EXPECT_EQ(progress.headers, 2u);
    EXPECT_EQ(progress.rows, 3u);
    EXPECT_EQ(progress.rejected, 1u);
    std::optional<NetworkSample> sample = reader.takeLatest();
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->rows, (std::vector<NetworkSampleRow>{{30, 40, 1}, {5, 6, 2}}));
    // Taking a sample hands it over, so a second call finds nothing.
    EXPECT_FALSE(reader.takeLatest().has_value());
    ::close(fds[0]);
}

TEST(NetworkStreamReaderTest, StopsPromptlyWhileTheToolIsSilent) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    FakeClock clock;
    {
        // The inner scope destroys the reader before its descriptor is closed below.
        NetworkStreamReader reader(fds[0], clock);
        EXPECT_FALSE(reader.progress().ended);
    }  // joins although the write end is still open
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace quillmoor::native
