// A value or a ProcessTreeError: how fallible engine steps report failure without exceptions.
#pragma once

#include <utility>
#include <variant>

#include "error/ProcessTreeError.h"

namespace quillmoor::native {

template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}                 // NOLINT: implicit by design
    Result(ProcessTreeError error) : state_(std::move(error)) {}  // NOLINT: implicit by design

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }
    T &value() { return std::get<0>(state_); }
    const T &value() const { return std::get<0>(state_); }
    const ProcessTreeError &error() const { return std::get<1>(state_); }

private:
    std::variant<T, ProcessTreeError> state_;
};

}  // namespace quillmoor::native
