// Stacks folded into a tree of frames with the number of samples that passed through each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillmoor::sample {

class CallTree {
public:
    // `frames` from the outermost caller to the innermost frame, under the thread's own root.
    void add(int32_t threadID, const std::vector<std::string> &frames);
    uint64_t totalSamples() const { return total_; }
    // One line per node, indented by depth, children by falling count then by name.
    std::string render() const;

private:
    struct Node {
        uint64_t count = 0;
        std::map<std::string, Node> children;
    };
    static void renderNode(const std::string &label, const Node &node, int depth, std::string &out);

    std::map<int32_t, Node> threads_;
    uint64_t total_ = 0;
};

}  // namespace quillmoor::sample
