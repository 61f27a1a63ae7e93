/*
 * Merges sampled stacks that share their outer frames into one counted tree per thread, then
 * prints the trees as indented text.
 */
#include "CallTree.h"

#include <algorithm>

namespace quillmoor::sample {

void CallTree::add(int32_t threadID, const std::vector<std::string> &frames) {
    Node *node = &threads_[threadID];
    ++node->count;
    for (const std::string &frame : frames) {
        // A frame seen for the first time starts at zero, so the stacks A, B and A, C leave A at 2
        // and B and C at 1 each.
        node = &node->children[frame];
        ++node->count;
    }
    ++total_;
}

void CallTree::renderNode(const std::string &label, const Node &node, int depth, std::string &out) {
    out.append(static_cast<size_t>(depth) * 2 + 4, ' ');
    out += std::to_string(node.count);
    out += ' ';
    out += label;
    out += '\n';
    std::vector<const std::pair<const std::string, Node> *> ordered;
    for (const auto &entry : node.children) ordered.push_back(&entry);
    // The map yields labels in name order, and a stable sort keeps that order between equal
    // counts.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto *a, const auto *b) { return a->second.count > b->second.count; });
    for (const auto *entry : ordered) renderNode(entry->first, entry->second, depth + 1, out);
}

std::string CallTree::render() const {
    std::string out;
    for (const auto &[thread, node] : threads_) {
        renderNode("Thread " + std::to_string(thread), node, 0, out);
    }
    return out;
}

}  // namespace quillmoor::sample
