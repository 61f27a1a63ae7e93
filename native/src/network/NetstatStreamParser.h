// Turns the network tool's CSV lines into samples: a header line closes the block being
// collected and opens the next, every other line that names a pid with two counters adds a row to it.
// A block the tool wrote without rows is a sample too (no process had traffic): silence means the
// tool has stopped, not that the machine is quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "network/NetworkSample.h"

namespace quillmoor::native {

// Strips the terminal decoration (control characters, "^D" echoes, C1 codes) and white space
// from both ends of a line.
std::string_view cleanNetstatLine(std::string_view line);

class NetstatStreamParser {
public:
    enum class LineKind { empty, header, row, rejected };
    // Pids one block may hold: far more than a machine runs, and a bound on what a tool that never
    // writes a header can make us keep. Rows of further pids are rejected until the next header.
    static constexpr size_t kMaxRowsPerBlock = 65536;

    // Feeds one line (without its line break) read at `nowMs`. A header hands back the block it
    // closes: one that held rows, or one an earlier header opened.
    LineKind feed(std::string_view line, uint64_t nowMs, std::optional<NetworkSample> &completed);
    // Closes the block being collected at the end of the output: a sample when it holds rows (a
    // block without rows may be one the tool did not finish).
    std::optional<NetworkSample> finalize();

private:
    struct Counters {
        uint64_t received = 0;
        uint64_t sent = 0;
    };
    std::optional<uint64_t> blockStartMs_;   // its first row's time
    std::optional<uint64_t> headerOpenedMs_;  // the time of the header that opened it
    std::map<int32_t, Counters> rows_;  // ordered by pid, a later row replaces an earlier one
};

}  // namespace quillmoor::native
