/*
 * Builds the key that tells open files apart, and its hash. The fields come from the caller's
 * fstat result; an ioctl adds the generation only when the device's mount type is on the list
 * below.
 */
#include "platform/FileIdentity.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <functional>

namespace quillmoor::native {

size_t FileIdentityHash::operator()(const FileIdentity &id) const noexcept {
    uint64_t h = id.inode * 0x9E3779B97F4A7C15ull ^ id.device;
    // mtimeSec is not mixed in: identities differing only there share a hash, and operator==,
    // which compares every field, still separates them.
    for (const uint64_t part : {static_cast<uint64_t>(id.generation), static_cast<uint64_t>(id.ctimeNsec),
                                static_cast<uint64_t>(id.ctimeSec), static_cast<uint64_t>(id.mtimeNsec), id.size}) {
        h = (h ^ part) * 0x100000001B3ull;
    }
    return std::hash<uint64_t>()(h);
}

bool keepsGenerationInKernel(std::string_view fsType) {
    return fsType == "ext2" || fsType == "ext3" || fsType == "ext4" || fsType == "xfs" || fsType == "btrfs" ||
           fsType == "f2fs";
}

FileIdentity fileIdentityOf(int fd, const struct stat &facts, MountTypes &mounts) {
    FileIdentity id{static_cast<uint64_t>(facts.st_dev),
                    static_cast<uint64_t>(facts.st_ino),
                    0,
                    static_cast<uint64_t>(facts.st_size),
                    static_cast<int64_t>(facts.st_mtim.tv_sec),
                    static_cast<int64_t>(facts.st_mtim.tv_nsec),
                    static_cast<int64_t>(facts.st_ctim.tv_sec),
                    static_cast<int64_t>(facts.st_ctim.tv_nsec)};
    // A device missing from the mount table has an empty type, which is not on the list, so its
    // generation stays 0.
    if (!keepsGenerationInKernel(mounts.typeOf(::major(facts.st_dev), ::minor(facts.st_dev)))) {
        return id;
    }
    // The kernel writes an int, whatever the request's declared size says.
    int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        // A negative value keeps its bits: -1 is stored as 4294967295.
        id.generation = static_cast<uint32_t>(generation);
    }
    return id;
}

}  // namespace quillmoor::native
