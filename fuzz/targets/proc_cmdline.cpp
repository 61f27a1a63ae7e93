// /proc/PID/cmdline: NUL-separated arguments to one line of valid UTF-8.
#include <string>

#include "FuzzSupport.h"
#include "enumeration/ProcParsers.h"

namespace {

bool isValidUtf8(const std::string &s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the sequence length: 0xC3 >> 5 is 6, so 2; a stray continuation byte
        // such as 0x80 gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Rejecting a sequence cut off by the end here keeps s[i + k] below in range.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string line = quillmoor::native::commandLineFromRaw(quillmoor::fuzz::text(data, size));
    // isValidUtf8 takes a NUL as a one-byte character, so a leftover separator needs its own
    // check.
    QLM_FUZZ_CHECK(line.find('\0') == std::string::npos);
    QLM_FUZZ_CHECK(isValidUtf8(line));
    return 0;
}
