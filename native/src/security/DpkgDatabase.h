// What the Debian package database says about an installed file: its package, that package's version,
// and the checksum the package recorded for it. The folder is a parameter so tests use fake databases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::native {

struct PackageOwner {
    std::string package;  // as dpkg names it, with ":arch" for multi-arch packages
    std::string version;  // empty when the status file does not list it
    std::string recordedMd5;  // empty when the package records no checksum for the file
    // The package's Installed-Size in bytes (dpkg records KiB for the whole package, never a size per
    // file): no file of the package can be larger. Absent when the status file does not say.
    std::optional<uint64_t> installedSizeBytes;

    bool operator==(const PackageOwner &) const = default;
};

class DpkgDatabase {
public:
    explicit DpkgDatabase(std::string root = "/var/lib/dpkg");

    // Whether the database can be read at all (a system without dpkg cannot tell).
    bool available() const;
    // The package that installed `path` or one of its aliases (on merged-/usr systems /bin/x is
    // /usr/bin/x); nullopt when no package lists it.
    std::optional<PackageOwner> ownerOf(const std::string &path) const;

    // The names a file may be listed under: itself and, where /X links to /usr/X, the other spelling.
    // An alias counts only when both names lead to the same file.
    static std::vector<std::string> aliasesOf(const std::string &path);

private:
    std::string root_;
};

}  // namespace quillmoor::native
