// The network tool's output: read from a stream by the reader's own thread, line by line through the
// parser; and a block the tool writes reads back as the totals it was written from.
#include <chrono>
#include <map>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "FuzzSupport.h"
#include "network/NetstatCsv.h"
#include "network/NetstatStreamParser.h"
#include "network/NetworkStreamReader.h"

namespace {

using namespace quillmoor::native;

class FixedClock final : public Clock {
public:
    uint64_t monotonicNanos() const noexcept override { return 1'000'000'000; }
    uint64_t wallUnixNanos() const noexcept override { return 1'700'000'000'000'000'000ull; }
};

// The whole input through the reader, as the tool's pipe would bring it; a memory file reads to its end.
void readAsStream(std::string_view input) {
    const int fd = ::memfd_create("netstat-stream", MFD_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()) && ::lseek(fd, 0, SEEK_SET) == 0) {
        static const FixedClock clock;
        NetworkStreamReader reader(fd, clock);
        while (!reader.progress().ended) std::this_thread::sleep_for(std::chrono::microseconds(20));
        if (const auto sample = reader.takeLatest()) {
            for (size_t i = 1; i < sample->rows.size(); ++i) QLM_FUZZ_CHECK(sample->rows[i - 1].pid < sample->rows[i].pid);
        }
    }
    ::close(fd);
}

// Each line on its own through the parser, as the reader hands them on.
void parseLines(std::string_view input) {
    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        (void)parser.feed(input.substr(0, end), 1, completed);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    (void)parser.finalize();
}

// Totals made of the input's bytes, written as a block and read back.
void blockRoundTrip(const uint8_t *data, size_t size) {
    quillmoor::fuzz::ByteReader bytes(data, size);
    ProcessTrafficTotals totals;
    for (int i = 0; i < 64 && !bytes.empty(); ++i) {
        const int32_t pid = static_cast<int32_t>(bytes.value<uint32_t>() & 0x7fffffff);
        auto &entry = totals.entries()[pid == 0 ? 1 : pid];
        entry.received = bytes.value<uint64_t>();
        entry.sent = bytes.value<uint64_t>();
        entry.name = bytes.bytes(40);
    }
    std::string block;
    appendNetstatBlock(totals, block);
    NetstatStreamParser parser;
    std::optional<NetworkSample> completed;
    std::string_view rest = block;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        QLM_FUZZ_CHECK(parser.feed(rest.substr(0, end), 7, completed) != NetstatStreamParser::LineKind::rejected);
        rest.remove_prefix(end + 1);
    }
    const std::optional<NetworkSample> sample = parser.finalize();
    QLM_FUZZ_CHECK(sample.has_value() == !totals.entries().empty());
    if (!sample) return;
    QLM_FUZZ_CHECK(sample->rows.size() == totals.entries().size());
    size_t i = 0;
    for (const auto &[pid, entry] : totals.entries()) {
        const NetworkSampleRow &row = sample->rows[i++];
        QLM_FUZZ_CHECK(row.pid == pid && row.received_bytes == entry.received && row.sent_bytes == entry.sent);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view input = quillmoor::fuzz::text(data, size);
    readAsStream(input);
    parseLines(input);
    blockRoundTrip(data, size);
    return 0;
}
