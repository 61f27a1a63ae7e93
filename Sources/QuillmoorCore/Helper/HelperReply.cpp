/*
 * Encodes and decodes the helper's replies, its notice that authorisation is pending, and the
 * names of protocol errors. A reply holds an error or an optional result, and an error takes
 * precedence in both directions. Decoding never trusts the shape of the bytes: parsing runs
 * without exceptions, and each value's type is checked before it is read.
 */
#include "Helper/HelperReply.h"

#include <array>

#include "Helper/HelperConstants.h"
#include "Helper/HelperLog.h"
#include "Support/JsonCoding.h"

namespace quillmoor::core {
namespace {

// Serves both directions of the name lookup. The size must equal the number of rows: a larger one
// would leave null names at the end, which helperProtocolErrorFromName() would then compare with.
constexpr std::array<std::pair<HelperProtocolErrorCode, const char *>, 8> kErrorNames = {{
    {HelperProtocolErrorCode::badRequest, "badRequest"},
    {HelperProtocolErrorCode::unknownOperation, "unknownOperation"},
    {HelperProtocolErrorCode::notAuthorized, "notAuthorized"},
    {HelperProtocolErrorCode::authenticationRequired, "authenticationRequired"},
    {HelperProtocolErrorCode::frameTooLarge, "frameTooLarge"},
    {HelperProtocolErrorCode::truncatedFrame, "truncatedFrame"},
    {HelperProtocolErrorCode::timedOut, "timedOut"},
    {HelperProtocolErrorCode::busy, "busy"},
}};

}  // namespace

const char *helperProtocolErrorName(HelperProtocolErrorCode code) {
    for (const auto &[c, name] : kErrorNames) {
        if (c == code) return name;
    }
    // A code without a row in the table goes out as this name, so the receiver cannot tell it from
    // a real badRequest.
    return "badRequest";
}

std::optional<HelperProtocolErrorCode> helperProtocolErrorFromName(std::string_view name) {
    for (const auto &[c, n] : kErrorNames) {
        if (name == n) return c;
    }
    return std::nullopt;
}

// With neither error nor result the reply is "{}", which decode() reads back as a reply without a
// result.
std::string HelperReply::encode() const {
    nlohmann::json out = nlohmann::json::object();
    if (error) {
        out["error"] = helperProtocolErrorName(error->code);
        out["message"] = json::text(error->message);
    } else if (result) {
        out["result"] = *result;
    }
    try {
        return out.dump();
    } catch (const nlohmann::json::type_error &e) {
        // Text the kernel hands over (a path, a name) need not be UTF-8. The reply still goes out, with
        // such bytes replaced, rather than the exception ending the connection's thread.
        HelperLog::warning(QStringLiteral("xpc"), QStringLiteral("a reply held text that is not UTF-8, sent replaced (%1)")
                                                      .arg(QString::fromUtf8(e.what())));
        // The arguments before the handler are the defaults of dump(), so the output stays compact
        // and differs from the first attempt only in the replaced bytes.
        return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

std::optional<HelperReply> HelperReply::decode(std::string_view bytes) {
    const nlohmann::json in = nlohmann::json::parse(bytes, nullptr, false);
    if (in.is_discarded() || !in.is_object()) {
        return std::nullopt;
    }
    if (auto it = in.find("error"); it != in.end()) {
        if (!it->is_string()) return std::nullopt;
        const auto code = helperProtocolErrorFromName(it->get<std::string>());
        // An error name not in the table makes the reply undecodable rather than passing for a
        // success.
        if (!code) return std::nullopt;
        QString message;
        if (auto m = in.find("message"); m != in.end()) {
            if (!m->is_string()) return std::nullopt;
            message = QString::fromStdString(m->get<std::string>());
        }
        return ofError(*code, message);
    }
    if (auto it = in.find("result"); it != in.end() && !it->is_null()) {
        return ofResult(*it);
    }
    // An absent result and a null one both end here, as a success that carries nothing.
    return ofResult(std::nullopt);
}

std::string HelperAuthorizationNotice::encode() const {
    return nlohmann::json{{"pending", "authorization"}, {"waitMs", waitMs}}.dump();
}

// HelperReply::decode() accepts a notice too, as a reply without a result, so a reader expecting
// either must try this one first.
std::optional<HelperAuthorizationNotice> HelperAuthorizationNotice::decode(std::string_view bytes) {
    const nlohmann::json in = nlohmann::json::parse(bytes, nullptr, false);
    if (in.is_discarded() || !in.is_object()) return std::nullopt;
    const auto pending = in.find("pending");
    const auto wait = in.find("waitMs");
    if (pending == in.end() || *pending != "authorization" || wait == in.end() || !wait->is_number_integer()) {
        return std::nullopt;
    }
    const int64_t waitMs = wait->get<int64_t>();
    // Zero is allowed. An unsigned number too large for int64_t turns negative in the conversion
    // and is refused here as well.
    if (waitMs < 0) return std::nullopt;
    return HelperAuthorizationNotice{waitMs};
}

nlohmann::json helperPingResult() {
    return nlohmann::json{{"alive", true}, {"toolVersion", HelperConstants::toolVersion}};
}

}  // namespace quillmoor::core
