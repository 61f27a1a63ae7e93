/*
 * Feeds data piece by piece into a nettle MD5 context and writes the digest as hex text.
 */
#include "security/Md5.h"

#include <nettle/md5.h>

namespace quillmoor::native {

struct Md5::Context {
    md5_ctx ctx{};
};

Md5::Md5() : context_(std::make_unique<Context>()) { md5_init(&context_->ctx); }

// Defined here because unique_ptr can delete Context only where that type is complete.
Md5::~Md5() = default;

void Md5::update(const void *data, size_t size) {
    md5_update(&context_->ctx, size, static_cast<const uint8_t *>(data));
}

std::string Md5::hexDigest() {
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context_->ctx, MD5_DIGEST_SIZE, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * MD5_DIGEST_SIZE);
    // The high half goes first, so 0x3e becomes "3e".
    for (const uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

}  // namespace quillmoor::native
