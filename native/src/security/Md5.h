// MD5, only to compare an installed file with the checksum its Debian package records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::native {

class Md5 {
public:
    Md5();
    void update(const void *data, size_t size);
    // The digest as 32 lower-case hexadecimal digits; the object is spent afterwards.
    std::string hexDigest();

private:
    void block(const uint8_t *p);

    std::array<uint32_t, 4> state_;
    std::array<uint8_t, 64> buffer_{};
    uint64_t length_ = 0;
};

inline std::string md5Hex(std::string_view data) {
    Md5 md5;
    md5.update(data.data(), data.size());
    return md5.hexDigest();
}

}  // namespace quillmoor::native
