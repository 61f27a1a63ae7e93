// Why an automation request could not be carried out, with the text the caller is shown.
#pragma once

#include <QString>

#include <optional>

namespace quillmoor::appkit {

struct IntentError {
    enum class Kind {
        notFound,
        terminated,
        restricted,
        helperRequired,
        unavailable,  // the application cannot take requests yet (no router or no window behind it)
        failed,       // the request went wrong on the way, with the reason in `detail`
    };

    Kind kind = Kind::notFound;
    QString detail;
    // Said instead of the kind's own text, where that would mislead (nothing to export is no missing process).
    QString explanation;

    static IntentError of(Kind kind, QString detail = {}) { return {kind, std::move(detail), {}}; }
    static IntentError explained(Kind kind, QString explanation) { return {kind, {}, std::move(explanation)}; }
    // The explanation when there is one; else the localised text, followed by the detail when there is one.
    QString message() const;
    static const char *localizationKey(Kind kind);

    bool operator==(const IntentError &) const = default;
};

// A value or the reason there is none.
template <class T>
struct IntentResult {
    std::optional<T> value;
    std::optional<IntentError> error;

    static IntentResult success(T v) { return {std::move(v), std::nullopt}; }
    static IntentResult failure(IntentError e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return !error.has_value(); }
};

struct IntentDone {
    bool operator==(const IntentDone &) const = default;
};

}  // namespace quillmoor::appkit
