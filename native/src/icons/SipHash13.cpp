// One compression round per block and three finalisation rounds: a stable, well-spread name hash.
#include "icons/SipHash13.h"

#include <cstring>

namespace quillmoor::native {
namespace {

// Needs b from 1 to 63, since shifting a 64-bit value by 64 is undefined.
inline uint64_t rotl(uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
    uint64_t v0, v1, v2, v3;

    // Each line feeds on the ones before it, so reordering them changes the hashes and with them
    // the names derived from them.
    void round() noexcept {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void absorb(uint64_t m) noexcept {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Assembling byte by byte gives the same value on every byte order and needs no alignment. Bytes
// 01 02 give 0x0201; n may be 0 to 8.
inline uint64_t loadLittleEndian(const unsigned char *p, size_t n) noexcept {
    uint64_t m = 0;
    for (size_t i = 0; i < n; ++i) m |= static_cast<uint64_t>(p[i]) << (8 * i);
    return m;
}

}  // namespace

uint64_t sipHash13(std::string_view bytes, uint64_t key0, uint64_t key1) noexcept {
    SipState s{key0 ^ 0x736f6d6570736575ull, key1 ^ 0x646f72616e646f6dull, key0 ^ 0x6c7967656e657261ull,
               key1 ^ 0x7465646279746573ull};
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) s.absorb(loadLittleEndian(p + i, 8));
    // Absorbed even when no bytes are left over. For 11 bytes, one full block precedes this one,
    // which holds the last 3 bytes and the length 11 in its top byte.
    s.absorb(loadLittleEndian(p + i, n - i) | (static_cast<uint64_t>(n & 0xff) << 56));
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace quillmoor::native
