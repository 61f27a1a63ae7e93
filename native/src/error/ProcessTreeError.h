// The native library's error: a code the C interface reports and a fixed text.
#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::native {

class ProcessTreeError {
public:
    // code() hands these numbers out unchanged and makeErrorBatch stores them in the batch, so
    // renumbering one changes what a caller of the C interface reads. None is 0, which is what
    // error.code stays at in a batch from makeBatch.
    enum class Kind : uint32_t {
        lockPoisoned = 1,
        enumerationFailed = 2,
        invalidConfiguration = 3,
        noLongerRunning = 4,
        identityChanged = 5,
        actionFailed = 6,
        unsupportedPlatform = 99,
    };

    static ProcessTreeError lockPoisoned() { return ProcessTreeError(Kind::lockPoisoned); }
    static ProcessTreeError enumerationFailed(std::string detail) {
        return ProcessTreeError(Kind::enumerationFailed, std::move(detail));
    }
    static ProcessTreeError invalidConfiguration() { return ProcessTreeError(Kind::invalidConfiguration); }
    static ProcessTreeError noLongerRunning() { return ProcessTreeError(Kind::noLongerRunning); }
    static ProcessTreeError identityChanged() { return ProcessTreeError(Kind::identityChanged); }
    static ProcessTreeError actionFailed(std::string detail) {
        return ProcessTreeError(Kind::actionFailed, std::move(detail));
    }
    static ProcessTreeError unsupportedPlatform() { return ProcessTreeError(Kind::unsupportedPlatform); }

    Kind kind() const noexcept { return kind_; }
    uint32_t code() const noexcept { return static_cast<uint32_t>(kind_); }
    const std::string &detail() const noexcept { return detail_; }
    std::string message() const;

    // Compares the detail as well as the kind, so two enumerationFailed errors with different
    // details are unequal.
    bool operator==(const ProcessTreeError &) const = default;

private:
    // Private, so a new error is built through the factories above; only enumerationFailed and
    // actionFailed pass a detail, and it stays empty for the others.
    explicit ProcessTreeError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace quillmoor::native
