/*
 * Turns a helper request into JSON and back. Decoding runs in stages, and each can end it with a
 * protocol error: a nesting scan over the raw bytes, the parse, the lookup of the operation, then
 * the fields that operation needs. Both directions ask helperOperationNamesProcess() whether the
 * process identity belongs in the frame, so writer and reader agree on the fields.
 */
#include "Helper/HelperRequest.h"

#include "Support/JsonCoding.h"

namespace quillmoor::core {

// Counts open brackets in one pass without parsing, ignoring those inside strings. With a limit of
// 2, "[[1]]" passes and "[[[" fails at its third bracket. It doesn't check that brackets match;
// the parser does that.
bool jsonNestingWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

std::string HelperRequest::encode() const {
    nlohmann::json out = nlohmann::json::object();
    out["operation"] = helperOperationName(operation);
    if (helperOperationNamesProcess(operation)) {
        out["pid"] = pid;
        out["startTime"] = startTimeUnixMs;
        out["startTimeTicks"] = startTimeTicks;
    }
    if (operation == HelperOperation::sendProcessSignal) {
        out["signal"] = signal;
    }
    // Written only when true; decode() reads a missing key as false.
    if (announceAuthorization) {
        out["announceAuthorization"] = true;
    }
    return out.dump();
}

std::variant<HelperRequest, HelperProtocolError> HelperRequest::decode(std::string_view bytes) {
    auto bad = [](const char *why) {
        return HelperProtocolError{HelperProtocolErrorCode::badRequest, QString::fromLatin1(why)};
    };
    if (!jsonNestingWithin(bytes, kHelperMaxJsonNesting)) {
        return bad("request nested too deeply");
    }
    // With exceptions switched off, bad input yields a discarded value, which must be tested
    // before use.
    const nlohmann::json in = nlohmann::json::parse(bytes, nullptr, false);
    if (in.is_discarded()) {
        return bad("request is not JSON");
    }
    if (!in.is_object()) {
        return bad("request is not a JSON object");
    }
    const auto op = in.find("operation");
    // The type test must come first: get<std::string>() throws on another type, and no try block
    // covers it here.
    if (op == in.end() || !op->is_string()) {
        return bad("request names no operation");
    }
    const auto operation = helperOperationFromName(op->get<std::string>());
    if (!operation) {
        return HelperProtocolError{HelperProtocolErrorCode::unknownOperation,
                                   QStringLiteral("unknown operation ") + QString::fromStdString(op->get<std::string>())};
    }
    // Fields the operation doesn't use keep their defaults, even if the frame carries them: a ping
    // sent with a pid decodes with pid 0.
    HelperRequest request;
    request.operation = *operation;
    try {
        if (helperOperationNamesProcess(*operation)) {
            request.pid = json::requireInteger<int32_t>(in, "pid");
            request.startTimeUnixMs = json::optionalInteger<uint64_t>(in, "startTime").value_or(0);
            request.startTimeTicks = json::requireInteger<uint64_t>(in, "startTimeTicks");
        }
        if (*operation == HelperOperation::sendProcessSignal) {
            request.signal = json::requireInteger<int64_t>(in, "signal");
        }
        if (json::find(in, "announceAuthorization") != nullptr) {
            request.announceAuthorization = json::requireBool(in, "announceAuthorization");
        }
    } catch (const JsonCodingError &e) {
        // A JsonCodingError from any field read drops the half-filled request and passes its text
        // on to the client.
        return HelperProtocolError{HelperProtocolErrorCode::badRequest, QString::fromStdString(e.what())};
    }
    return request;
}

}  // namespace quillmoor::core
