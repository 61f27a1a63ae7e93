// What the fuzz targets share: the entry point's declaration, a check that stops the run on a broken
// promise, and a reader that turns the input's bytes into values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A round trip that does not come back, or a promise of the code that does not hold: a finding.
#define QLM_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)

namespace quillmoor::fuzz {

inline std::string_view text(const uint8_t *data, size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

// Hands out the input's bytes as values; past the end every value is zero and every text empty.
class ByteReader {
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return offset_ >= size_; }
    template <class T>
    T value() {
        T out{};
        const size_t n = std::min(sizeof out, size_ - std::min(offset_, size_));
        std::memcpy(&out, data_ + offset_, n);
        offset_ += n;
        return out;
    }
    std::string bytes(size_t limit) {
        const size_t n = std::min<size_t>(value<uint8_t>() % (limit + 1), size_ - std::min(offset_, size_));
        std::string out(reinterpret_cast<const char *>(data_ + offset_), n);
        offset_ += n;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace quillmoor::fuzz
