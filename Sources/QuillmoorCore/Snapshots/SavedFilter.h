// A named search query the user keeps in the sidebar.
#pragma once

#include <QString>
#include <QHashFunctions>
#include <QUuid>

#include "Support/HashCombine.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {

struct SavedFilter {
    QUuid id;
    QString name;
    QString query;

    bool operator==(const SavedFilter &) const = default;
};

// "id" as upper-case UUID text, "name", "query"; all required.
template <>
struct JsonCodec<SavedFilter> {
    static nlohmann::json encode(const SavedFilter &value);
    static SavedFilter decode(const nlohmann::json &json);
};

}  // namespace quillmoor::core

template <>
struct std::hash<quillmoor::core::SavedFilter> {
    std::size_t operator()(const quillmoor::core::SavedFilter &filter) const noexcept {
        std::size_t seed = qHash(filter.id);
        quillmoor::core::hashCombine(seed, qHash(filter.name));
        quillmoor::core::hashCombine(seed, qHash(filter.query));
        return seed;
    }
};
