// One open descriptor of a process, as the files tab lists it.
#pragma once

#include <QString>

#include <cstdint>

#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct FileDescriptorRow {
    int64_t fd = 0;
    QString kind;  // file, directory, device, socket, pipe, anon_inode, other
    QString path;  // path or description; may be empty

    int64_t id() const { return fd; }
    bool operator==(const FileDescriptorRow &) const = default;
};

template <>
struct JsonCodec<FileDescriptorRow> {
    static nlohmann::json encode(const FileDescriptorRow &value);
    static FileDescriptorRow decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core
