// Arrays of records in the strict JSON forms: an element's error names its index.
#pragma once

#include <string>
#include <vector>

#include "Support/JsonCoding.h"

namespace quillmoor::core::json {

// Only coding errors gain the index; another exception passes through as it is. If the third item
// of "samples" fails with "speed: not a finite number", the text becomes "samples[2].speed: not a
// finite number", and nested arrays build up a full path this way.
template <class T>
nlohmann::json encodeArray(const std::vector<T> &items, const char *key) {
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
        try {
            array.push_back(JsonCodec<T>::encode(items[i]));
        } catch (const JsonCodingError &e) {
            throw JsonCodingError(std::string(key) + "[" + std::to_string(i) + "]." + e.what());
        }
    }
    return array;
}

template <class T>
std::vector<T> decodeArray(const nlohmann::json &array, const char *key) {
    // Null and objects are refused here, while an empty array gives an empty vector.
    if (!array.is_array()) fail(key, "expected an array");
    std::vector<T> items;
    items.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            items.push_back(JsonCodec<T>::decode(array[i]));
        } catch (const JsonCodingError &e) {
            throw JsonCodingError(std::string(key) + "[" + std::to_string(i) + "]." + e.what());
        }
    }
    return items;
}

}  // namespace quillmoor::core::json
