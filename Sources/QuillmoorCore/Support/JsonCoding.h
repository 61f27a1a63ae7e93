// Strict JSON reading and writing shared by the value types: exact integer ranges, finite doubles, null as missing.
#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace quillmoor::core {

// Raised inside a codec; the public encode/decode functions turn it into a result value.
class JsonCodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value or the reason it could not be read or written.
template <class T>
struct JsonResult {
    std::optional<T> value;
    std::string error;

    explicit operator bool() const { return value.has_value(); }
};

// Specialised next to each type that has a JSON form: encode and decode throw JsonCodingError.
template <class T>
struct JsonCodec;

template <class T>
JsonResult<nlohmann::json> encodeJson(const T &value) {
    try {
        return {JsonCodec<T>::encode(value), {}};
    } catch (const std::exception &e) {
        return {std::nullopt, e.what()};
    }
}

template <class T>
JsonResult<T> decodeJson(const nlohmann::json &json) {
    try {
        return {JsonCodec<T>::decode(json), {}};
    } catch (const std::exception &e) {
        return {std::nullopt, e.what()};
    }
}

// Parses text first; a syntax error is a failed read like any other.
template <class T>
JsonResult<T> decodeJsonText(const std::string &text) {
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return {std::nullopt, "not valid JSON"};
    }
    return decodeJson<T>(json);
}

namespace json {

// The value under key, or nullptr when the key is absent or null.
const nlohmann::json *find(const nlohmann::json &object, const char *key);
const nlohmann::json &require(const nlohmann::json &object, const char *key);
void requireObject(const nlohmann::json &value, const char *what);

[[noreturn]] void fail(const char *key, const char *problem);

template <class Int>
Int toInteger(const nlohmann::json &value, const char *key) {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
            fail(key, "integer out of range");
        }
        return static_cast<Int>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if constexpr (std::is_unsigned_v<Int>) {
            if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<Int>::max()) {
                fail(key, "integer out of range");
            }
        } else {
            if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
                fail(key, "integer out of range");
            }
        }
        return static_cast<Int>(v);
    }
    fail(key, "expected an integer");
}

double toDouble(const nlohmann::json &value, const char *key);
bool toBool(const nlohmann::json &value, const char *key);
QString toText(const nlohmann::json &value, const char *key);

template <class Int>
Int requireInteger(const nlohmann::json &object, const char *key) {
    return toInteger<Int>(require(object, key), key);
}
double requireDouble(const nlohmann::json &object, const char *key);
bool requireBool(const nlohmann::json &object, const char *key);
QString requireText(const nlohmann::json &object, const char *key);

template <class Int>
std::optional<Int> optionalInteger(const nlohmann::json &object, const char *key) {
    const nlohmann::json *v = find(object, key);
    return v ? std::optional<Int>(toInteger<Int>(*v, key)) : std::nullopt;
}
std::optional<double> optionalDouble(const nlohmann::json &object, const char *key);
std::optional<QString> optionalText(const nlohmann::json &object, const char *key);

// Nested records: the key's object decoded by its codec, the error prefixed with the key.
template <class T>
T requireRecord(const nlohmann::json &object, const char *key) {
    const nlohmann::json &v = require(object, key);
    try {
        return JsonCodec<T>::decode(v);
    } catch (const JsonCodingError &e) {
        throw JsonCodingError(std::string(key) + "." + e.what());
    }
}
template <class T>
std::optional<T> optionalRecord(const nlohmann::json &object, const char *key) {
    if (!find(object, key)) {
        return std::nullopt;
    }
    return requireRecord<T>(object, key);
}

// A double JSON cannot carry (NaN, infinity) is an encoding failure, never a silent null.
nlohmann::json finite(double value, const char *key);
nlohmann::json text(const QString &value);

}  // namespace json
}  // namespace quillmoor::core
