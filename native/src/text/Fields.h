// Small helpers for the whitespace-separated and "key value" lines of kernel text files, working on
// views of the caller's buffer.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace quillmoor::native {

// Walks space- or tab-separated fields of a view; a newline ends a field.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view text) : text_(text) {}

    std::string_view next() noexcept {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '\n') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void skip(int count) noexcept {
        for (int i = 0; i < count; ++i) {
            next();
        }
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The whole field as a number; false for an empty field or any trailing character.
template <typename T>
bool parseNumber(std::string_view field, T &out) noexcept {
    if (field.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && ptr == field.data() + field.size();
}

// The rest of the first line that begins with `prefix`.
inline std::optional<std::string_view> lineAfter(std::string_view text, std::string_view prefix) noexcept {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        if (line.substr(0, prefix.size()) == prefix) {
            return line.substr(prefix.size());
        }
        pos = end + 1;
    }
    return std::nullopt;
}

}  // namespace quillmoor::native
