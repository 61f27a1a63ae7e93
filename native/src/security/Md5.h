// MD5, only to compare an installed file with the checksum its Debian package records. The digest
// itself comes from nettle.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillmoor::native {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5 &) = delete;
    Md5 &operator=(const Md5 &) = delete;

    void update(const void *data, size_t size);
    // The digest as 32 lower-case hexadecimal digits; the object is spent afterwards.
    std::string hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

inline std::string md5Hex(std::string_view data) {
    Md5 md5;
    md5.update(data.data(), data.size());
    return md5.hexDigest();
}

}  // namespace quillmoor::native
