// A socket table source that describes sockets from a table the test built, and counts its lookups.
#pragma once

#include <vector>

#include "introspection/SocketTable.h"

namespace quillmoor::testing {

class FixedSocketTableSource final : public quillmoor::native::SocketTableSource {
public:
    quillmoor::native::SocketTable table;
    int error = 0;
    int loads = 0;
    std::vector<quillmoor::native::WantedSocket> lastWanted;

    int describe(const std::vector<quillmoor::native::WantedSocket> &wanted, quillmoor::native::SocketTable &found) override {
        ++loads;
        lastWanted = wanted;
        found.clear();
        if (error != 0) return error;
        for (const auto &socket : wanted) {
            if (const auto *endpoint = table.find(socket.inode)) found.add(socket.inode, *endpoint);
        }
        return 0;
    }
};

}  // namespace quillmoor::testing
