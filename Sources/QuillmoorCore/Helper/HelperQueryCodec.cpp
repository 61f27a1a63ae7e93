/*
 * Turns the result of a detail query into a JSON envelope and back. The public functions only fix
 * the payload type; encodeEnvelope() and decodeEnvelope() do the work for all five, and Payload
 * picks how the data part is written. Both directions catch exceptions and return nothing instead,
 * so a caller gets a whole result or none. State numbers and keys are spelled out separately in
 * the two templates, which must be changed together.
 */
#include "Helper/HelperQueryCodec.h"

#include "Support/JsonArrayCoding.h"

namespace quillmoor::core {
namespace {

// The general case, for a single structure with its own JsonCodec. The specialisations below take
// over for lists and plain text; "data" is the key the payload sits under in the envelope.
template <class T>
struct Payload {
    static nlohmann::json encode(const T &value) { return JsonCodec<T>::encode(value); }
    static T decode(const nlohmann::json &value) { return JsonCodec<T>::decode(value); }
};

template <class Row>
struct Payload<std::vector<Row>> {
    static nlohmann::json encode(const std::vector<Row> &rows) { return json::encodeArray(rows, "data"); }
    static std::vector<Row> decode(const nlohmann::json &value) { return json::decodeArray<Row>(value, "data"); }
};

template <>
struct Payload<QString> {
    static nlohmann::json encode(const QString &text) { return json::text(text); }
    static QString decode(const nlohmann::json &value) { return json::toText(value, "data"); }
};

template <class T>
std::optional<nlohmann::json> encodeEnvelope(const CapabilityResult<T> &result) {
    try {
        nlohmann::json out = nlohmann::json::object();
        const CapabilityState &state = result.state;
        // The enumerator's number itself goes on the wire, and decodeEnvelope() reads it back
        // through literal cases, 0 for available up to 4 for terminated. Reordering
        // CapabilityState::Kind would therefore change what a peer understands.
        out["stateCode"] = static_cast<int>(state.kind());
        switch (state.kind()) {
        case CapabilityState::Kind::restricted:
        case CapabilityState::Kind::helperRequired:
            out["reason"] = json::text(state.text());
            break;
        case CapabilityState::Kind::error:
            out["errorCode"] = state.code();
            out["errorMessage"] = json::text(state.text());
            break;
        default:
            break;
        }
        // Written whatever the state is, so a result that is not available can still carry data.
        if (result.data) {
            out["data"] = Payload<T>::encode(*result.data);
        }
        if (result.totalRows) {
            out["truncated"] = true;
            out["totalRows"] = *result.totalRows;
        }
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// T cannot be deduced from a JSON argument, so callers name it. The optional fields are read
// before the state is known, and those that do not belong to that state are then ignored.
template <class T>
std::optional<CapabilityResult<T>> decodeEnvelope(const nlohmann::json &in) {
    try {
        json::requireObject(in, "envelope");
        const auto stateCode = json::requireInteger<int64_t>(in, "stateCode");
        const std::optional<QString> reason = json::optionalText(in, "reason");
        const std::optional<uint32_t> errorCode = json::optionalInteger<uint32_t>(in, "errorCode");
        const std::optional<QString> errorMessage = json::optionalText(in, "errorMessage");
        CapabilityResult<T> result;
        switch (stateCode) {
        case 0: result.state = CapabilityState::available(); break;
        // A missing reason does not make the envelope invalid; a fixed text takes its place.
        case 1: result.state = CapabilityState::restricted(reason.value_or(QStringLiteral("restricted"))); break;
        case 2: result.state = CapabilityState::helperRequired(reason.value_or(QStringLiteral("helper required"))); break;
        case 3: result.state = CapabilityState::notFound(); break;
        case 4: result.state = CapabilityState::terminated(); break;
        // Takes 5 and also any number this code does not know, so a state added by a newer peer
        // arrives as an error instead of failing the decoding. With no error fields present it
        // becomes code 0 with the text "error".
        default:
            result.state = CapabilityState::error(errorCode.value_or(0), errorMessage.value_or(QStringLiteral("error")));
            break;
        }
        if (const nlohmann::json *data = json::find(in, "data")) {
            result.data = Payload<T>::decode(*data);
        }
        // The encoder writes this key only together with totalRows, so once it is found the count
        // is required, and an envelope without it is refused as a whole.
        if (json::find(in, "truncated") != nullptr) {
            result.totalRows = json::requireInteger<uint64_t>(in, "totalRows");
        }
        return result;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<nlohmann::json> HelperQueryCodec::encodeFiles(const Files &r) { return encodeEnvelope(r); }
std::optional<nlohmann::json> HelperQueryCodec::encodeNetwork(const Network &r) { return encodeEnvelope(r); }
std::optional<nlohmann::json> HelperQueryCodec::encodeThreads(const Threads &r) { return encodeEnvelope(r); }
std::optional<nlohmann::json> HelperQueryCodec::encodeSecurity(const Security &r) { return encodeEnvelope(r); }
std::optional<nlohmann::json> HelperQueryCodec::encodeArguments(const Arguments &r) { return encodeEnvelope(r); }

auto HelperQueryCodec::decodeFiles(const nlohmann::json &e) -> std::optional<Files> { return decodeEnvelope<std::vector<FileDescriptorRow>>(e); }
auto HelperQueryCodec::decodeNetwork(const nlohmann::json &e) -> std::optional<Network> { return decodeEnvelope<std::vector<NetworkEndpointRow>>(e); }
auto HelperQueryCodec::decodeThreads(const nlohmann::json &e) -> std::optional<Threads> { return decodeEnvelope<ThreadInspection>(e); }
auto HelperQueryCodec::decodeSecurity(const nlohmann::json &e) -> std::optional<Security> { return decodeEnvelope<SecurityDetail>(e); }
auto HelperQueryCodec::decodeArguments(const nlohmann::json &e) -> std::optional<Arguments> { return decodeEnvelope<QString>(e); }

// Nothing here is escaped or shortened: the state's text goes in as it is, so that is left to
// whoever logs the result.
QString HelperQueryCodec::describe(const CapabilityState &state) {
    switch (state.kind()) {
    case CapabilityState::Kind::available: return QStringLiteral("available");
    case CapabilityState::Kind::notFound: return QStringLiteral("notFound");
    case CapabilityState::Kind::terminated: return QStringLiteral("terminated");
    case CapabilityState::Kind::restricted: return QStringLiteral("restricted(%1)").arg(state.text());
    case CapabilityState::Kind::helperRequired: return QStringLiteral("helperRequired(%1)").arg(state.text());
    // The number is filled in first and the text last, so a "%1" inside the text is not taken for
    // a placeholder. Code 13 with the text "denied" gives "error(13: denied)".
    case CapabilityState::Kind::error: return QStringLiteral("error(%1: %2)").arg(state.code()).arg(state.text());
    }
    return QString();
}

}  // namespace quillmoor::core
