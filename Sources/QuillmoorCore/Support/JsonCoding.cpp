// Strict JSON field access for the value types' codecs.
#include "Support/JsonCoding.h"

#include <cmath>

namespace quillmoor::core::json {

// The library's lookup by key gives end() on a value that is not an object, so an array or a
// number here reads as an absent key, not as a wrong type.
const nlohmann::json *find(const nlohmann::json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    // Points into `object`, so it holds only while that value lives and is not changed.
    return &*it;
}

// The "key: problem" form lets outer codecs put their own key in front: "rate: missing" inside
// "limits" becomes "limits.rate: missing".
void fail(const char *key, const char *problem) {
    throw JsonCodingError(std::string(key) + ": " + problem);
}

void requireObject(const nlohmann::json &value, const char *what) {
    if (!value.is_object()) {
        fail(what, "expected an object");
    }
}

const nlohmann::json &require(const nlohmann::json &object, const char *key) {
    const nlohmann::json *v = find(object, key);
    if (!v) {
        fail(key, "missing");
    }
    return *v;
}

// Integers pass too, so 3 reads as 3.0; beyond 2^53 an integer may lose its last digits.
double toDouble(const nlohmann::json &value, const char *key) {
    if (!value.is_number()) {
        fail(key, "expected a number");
    }
    return value.get<double>();
}

bool toBool(const nlohmann::json &value, const char *key) {
    if (!value.is_boolean()) {
        fail(key, "expected true or false");
    }
    return value.get<bool>();
}

QString toText(const nlohmann::json &value, const char *key) {
    if (!value.is_string()) {
        fail(key, "expected a string");
    }
    // Borrows the stored string instead of copying it; the bytes are read as UTF-8.
    return QString::fromStdString(value.get_ref<const std::string &>());
}

double requireDouble(const nlohmann::json &object, const char *key) { return toDouble(require(object, key), key); }
bool requireBool(const nlohmann::json &object, const char *key) { return toBool(require(object, key), key); }
QString requireText(const nlohmann::json &object, const char *key) { return toText(require(object, key), key); }

// Absent and null give nothing, but a value of the wrong type still throws.
std::optional<double> optionalDouble(const nlohmann::json &object, const char *key) {
    const nlohmann::json *v = find(object, key);
    return v ? std::optional<double>(toDouble(*v, key)) : std::nullopt;
}

std::optional<QString> optionalText(const nlohmann::json &object, const char *key) {
    const nlohmann::json *v = find(object, key);
    return v ? std::optional<QString>(toText(*v, key)) : std::nullopt;
}

// The library would write NaN as null, which `find` later takes for a missing key, so the value is
// stopped before it is written.
nlohmann::json finite(double value, const char *key) {
    if (!std::isfinite(value)) {
        fail(key, "not a finite number");
    }
    return value;
}

nlohmann::json text(const QString &value) { return value.toStdString(); }

}  // namespace quillmoor::core::json
