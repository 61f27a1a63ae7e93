// While any guard lives, selection changes in the tree are not reported back to the store. A depth, not a
// flag: an inner guard that ends must not re-enable reporting inside an outer one.
#pragma once

namespace quillmoor::appkit {

class SelectionPropagationGuard {
public:
    explicit SelectionPropagationGuard(int &depth) : depth_(depth) { ++depth_; }
    ~SelectionPropagationGuard() { --depth_; }
    SelectionPropagationGuard(const SelectionPropagationGuard &) = delete;
    SelectionPropagationGuard &operator=(const SelectionPropagationGuard &) = delete;

private:
    int &depth_;
};

}  // namespace quillmoor::appkit
