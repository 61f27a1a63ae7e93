// Which of the kernel's socket tables a lookup reads, and what it says when one of them cannot be read.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "introspection/SocketTable.h"

namespace quillmoor::native {
namespace {

using Kind = SocketTableKind;

// Anything but TCP counts as UDP and anything but AF_INET as IPv6, so UDP with AF_INET6 gives
// udp6.
Kind tableOf(int protocol, int family) {
    if (protocol == IPPROTO_TCP) return family == AF_INET ? Kind::tcp4 : Kind::tcp6;
    return family == AF_INET ? Kind::udp4 : Kind::udp6;
}

// Tables as a case sets them out: the sockets each lists, in order, and the error its dump ends with after
// them (0: the whole table). Records which tables were read.
struct ScriptedTables {
    // A table missing from either map is read through operator[], so it lists no sockets and ends
    // with error 0.
    std::map<Kind, std::vector<uint64_t>> rows;
    std::map<Kind, int> errors;
    std::vector<Kind> read;

    // The callbacks keep a pointer to this object: it must outlive whatever holds the dumps, and
    // must stay where it is.
    SocketTableDumps dumps() {
        SocketTableDumps dumps;
        dumps.inet = [this](int protocol, int family, const std::function<bool(const InetSocket &)> &visit) {
            const Kind table = tableOf(protocol, family);
            // Noted before any row is visited, so a table that fails without listing a socket
            // still counts as read.
            read.push_back(table);
            for (const uint64_t inode : rows[table]) {
                InetSocket socket;
                socket.inode = inode;
                socket.protocol = protocol;
                socket.family = family;
                // A visitor that returns false ends the dump with 0, and the error scripted for
                // the table's end is never reached.
                if (!visit(socket)) return 0;
            }
            return errors[table];
        };
        dumps.unixDomain = [this](const std::function<bool(const UnixSocket &)> &visit) {
            read.push_back(Kind::unixDomain);
            for (const uint64_t inode : rows[Kind::unixDomain]) {
                UnixSocket socket;
                socket.inode = inode;
                if (!visit(socket)) return 0;
            }
            return errors[Kind::unixDomain];
        };
        return dumps;
    }
};

TEST(KernelSocketTables, ATableThatMayListAWantedSocketAndCannotBeReadFailsTheLookup) {
    const struct Case {
        const char *name;
        std::vector<WantedSocket> wanted;
        std::map<Kind, std::vector<uint64_t>> rows;
        std::map<Kind, int> errors;
        int expectedError;
        // Checked on failure too: the table cut short lists 1 and then ends with EIO, and 1 must
        // still be found although 3 is not.
        std::set<uint64_t> found;
        std::vector<Kind> read;
    } cases[] = {
        {"every table answers", {{1, Kind::tcp4}, {2, Kind::unixDomain}}, {{Kind::tcp4, {9, 1}}, {Kind::unixDomain, {2}}},
         {}, 0, {1, 2}, {Kind::tcp4, Kind::unixDomain}},
        {"a refused table of a wanted socket", {{1, Kind::tcp4}, {2, Kind::unixDomain}}, {{Kind::tcp4, {1}}},
         {{Kind::unixDomain, EACCES}}, EACCES, {1}, {Kind::tcp4, Kind::unixDomain}},
        {"refused tables that list nothing wanted are not read", {{1, Kind::tcp4}}, {{Kind::tcp4, {1}}},
         {{Kind::tcp6, EACCES}, {Kind::udp4, EACCES}, {Kind::udp6, EACCES}, {Kind::unixDomain, EACCES}}, 0, {1}, {Kind::tcp4}},
        {"a table cut short", {{1, Kind::tcp4}, {3, Kind::tcp4}}, {{Kind::tcp4, {1}}}, {{Kind::tcp4, EIO}}, EIO, {1},
         {Kind::tcp4}},
        {"the first failure is the one told", {{1, Kind::tcp4}, {2, Kind::udp4}}, {{Kind::udp4, {2}}},
         {{Kind::tcp4, ENOENT}, {Kind::udp4, EACCES}}, ENOENT, {2}, {Kind::tcp4, Kind::udp4}},
        // A socket whose protocol could not be read may be in any table.
        {"a socket of no known table, found in the first", {{5, Kind::unknown}}, {{Kind::tcp4, {5}}},
         {{Kind::tcp6, EACCES}, {Kind::unixDomain, EACCES}}, 0, {5}, {Kind::tcp4}},
        {"a socket of no known table, one table refused", {{5, Kind::unknown}}, {}, {{Kind::tcp6, EACCES}}, EACCES, {},
         {Kind::tcp4, Kind::tcp6, Kind::udp4, Kind::udp6, Kind::unixDomain}},
    };
    for (const Case &c : cases) {
        // Declared before the source, and so destroyed after it, because the source's callbacks
        // write into its read list.
        ScriptedTables tables{c.rows, c.errors, {}};
        KernelSocketTableSource source(tables.dumps());
        SocketTable found;
        EXPECT_EQ(source.describe(c.wanted, found), c.expectedError) << c.name;
        std::set<uint64_t> inodes;
        for (const WantedSocket &w : c.wanted) {
            // This looks up wanted inodes only, so it cannot notice a socket that was kept without
            // being asked for.
            if (found.find(w.inode) != nullptr) inodes.insert(w.inode);
        }
        EXPECT_EQ(inodes, c.found) << c.name;
        // The size check closes that gap: in the first case tcp4 lists 9 and 1, and keeping 9 as
        // well would make the size 3 instead of 2.
        EXPECT_EQ(found.size(), c.found.size()) << c.name;
        // Comparing vectors fixes the order of the reads and also fails if a table is read twice
        // or read after every wanted socket was found.
        EXPECT_EQ(tables.read, c.read) << c.name;
    }
}

}  // namespace
}  // namespace quillmoor::native
