/*
 * Appends traffic totals to the caller's string as CSV text: a header line, then one row per
 * process with name.pid, bytes received and bytes sent.
 */
#include "network/NetstatCsv.h"

#include <charconv>

namespace quillmoor::native {

namespace {

void appendNumber(std::string &out, uint64_t value) {
    // The largest uint64_t has 20 digits, so to_chars cannot run out of room.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A process name is any bytes; the row stays one parseable ASCII line whatever it holds.
void appendName(std::string &out, const std::string &name) {
    if (name.empty()) {
        out.push_back('?');
        return;
    }
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // The comma is replaced too, as it separates the fields: "a,b" with pid 12, 100 received
        // and 200 sent gives "a_b.12,100,200,".
        out.push_back(byte < 0x20 || byte > 0x7E || c == ',' ? '_' : c);
    }
}

}  // namespace

void appendNetstatBlock(const ProcessTrafficTotals &totals, std::string &out) {
    out.append(kNetstatHeader);
    out.push_back('\n');
    for (const auto &[pid, entry] : totals.entries()) {
        appendName(out, entry.name);
        out.push_back('.');
        appendNumber(out, static_cast<uint64_t>(pid));
        out.push_back(',');
        appendNumber(out, entry.received);
        out.push_back(',');
        appendNumber(out, entry.sent);
        out.append(",\n");
    }
}

}  // namespace quillmoor::native
