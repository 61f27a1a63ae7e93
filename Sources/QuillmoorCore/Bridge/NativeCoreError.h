// Why the engine client could not deliver a poll.
#pragma once

#include <QString>

#include <cstdint>

namespace quillmoor::core {

struct NativeCoreError {
    enum class Kind {
        engine,             // the engine reported an error in the batch
        engineUnavailable,  // the client has no engine
        pollFailed,         // the poll returned no batch
    };

    Kind kind = Kind::pollFailed;
    uint32_t code = 0;  // only for engine
    QString message;    // only for engine

    static NativeCoreError engine(uint32_t code, QString message) { return {Kind::engine, code, std::move(message)}; }
    static NativeCoreError engineUnavailable() { return {Kind::engineUnavailable, 0, {}}; }
    static NativeCoreError pollFailed() { return {Kind::pollFailed, 0, {}}; }

    // Diagnostic text, not localised.
    QString description() const;
    bool operator==(const NativeCoreError &) const = default;
};

}  // namespace quillmoor::core
