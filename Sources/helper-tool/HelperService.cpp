#include "HelperService.h"

#include <cerrno>

#include "Bridge/DetailBridge.h"
#include "Control/ProcessControl.h"
#include "Control/ProcessControlCodec.h"
#include "Helper/HelperConstants.h"
#include "Helper/HelperLog.h"
#include "Helper/HelperQueryCodec.h"
#include "Helper/HelperRemoteDiagnostics.h"
#include "qlm/qlm_control.h"

namespace quillmoor::helper {

using core::CapabilityResult;
using core::CapabilityState;
using core::HelperLog;
using core::HelperOperation;
using core::HelperProtocolErrorCode;
using core::HelperReply;
using core::HelperRequest;

namespace {

enum class Target { ok, gone, refused };

// Whether the named identity is a live process the helper may act on. Reads /proc, so the answer
// holds only for the moment; queries check it again afterwards.
Target checkTarget(int32_t pid, uint64_t startTimeUnixMs, int32_t ownPid) {
    if (pid <= 1 || pid == ownPid) {
        return Target::refused;
    }
    QlmProcessIdentity identity{};
    if (qlm_read_process_identity(pid, &identity) != 0) {
        return Target::gone;
    }
    if (identity.kernel_thread != 0) {
        return Target::refused;
    }
    return qlm_start_times_match(startTimeUnixMs, identity.start_time_unix_ms) != 0 ? Target::ok : Target::gone;
}

QString peerText(const HelperPeer &peer) {
    return QStringLiteral("uid=%1 pid=%2 exe=%3")
        .arg(peer.identified ? QString::number(peer.uid) : QStringLiteral("?"))
        .arg(peer.pid)
        .arg(peer.executablePath.isEmpty() ? QStringLiteral("\u2014") : peer.executablePath);
}

template <class T, class Query, class Encode>
HelperReply runQuery(const HelperRequest &request, int32_t ownPid, const char *kind, Query query, Encode encode) {
    CapabilityResult<T> result;
    switch (checkTarget(request.pid, request.startTimeUnixMs, ownPid)) {
    case Target::refused:
        result.state = CapabilityState::restricted(HelperService::refusedTargetReason());
        break;
    case Target::gone:
        result.state = CapabilityState::terminated();
        break;
    case Target::ok:
        result = query(request.pid);
        // The pid may have been reused while the query ran; then its answer is about somebody else.
        if (checkTarget(request.pid, request.startTimeUnixMs, ownPid) != Target::ok) {
            result = {CapabilityState::terminated(), std::nullopt};
        }
        break;
    }
    HelperLog::queryFinished(kind, request.pid, result.state);
    return HelperReply::ofResult(encode(result));
}

}  // namespace

HelperService::HelperService(HelperAuthorizer &authorizer, int32_t ownPid) : authorizer_(authorizer), ownPid_(ownPid) {}

QString HelperService::refusedTargetReason() { return QStringLiteral("not served by the helper"); }

std::string HelperService::handle(const HelperPeer &peer, std::string_view requestBytes) {
    auto decoded = HelperRequest::decode(requestBytes);
    if (auto *error = std::get_if<core::HelperProtocolError>(&decoded)) {
        HelperLog::warning(QStringLiteral("xpc"),
                           QStringLiteral("bad request from %1: %2").arg(peerText(peer), error->message));
        return HelperReply{std::nullopt, *error}.encode();
    }
    return handle(peer, std::get<HelperRequest>(decoded)).encode();
}

HelperReply HelperService::handle(const HelperPeer &peer, const HelperRequest &request) {
    if (request.operation == HelperOperation::ping) {
        // Reachability only: answers nothing about any process, so it needs no authorisation.
        HelperLog::info(QStringLiteral("xpc"), QStringLiteral("ping"));
        return HelperReply::ofResult(core::helperPingResult());
    }
    if (auto refused = refusal(peer, request)) {
        return *refused;
    }
    switch (request.operation) {
    case HelperOperation::fetchDiagnostics: return diagnostics();
    case HelperOperation::sendProcessSignal: return signal(peer, request);
    default: return query(request);
    }
}

std::optional<HelperReply> HelperService::refusal(const HelperPeer &peer, const HelperRequest &request) {
    if (peer.isRoot()) {
        return std::nullopt;
    }
    const char *action = request.operation == HelperOperation::sendProcessSignal ? core::HelperConstants::signalAction
                                                                                  : core::HelperConstants::inspectAction;
    const AuthorizationDecision decision =
        peer.identified ? authorizer_.check(peer, action) : AuthorizationDecision::denied;
    if (decision == AuthorizationDecision::authorized) {
        return std::nullopt;
    }
    HelperLog::connectionRejected(QStringLiteral("%1 operation=%2 action=%3 \u2192 %4")
                                      .arg(peerText(peer), QString::fromLatin1(core::helperOperationName(request.operation)),
                                           QString::fromLatin1(action),
                                           QString::fromLatin1(authorizationDecisionName(decision))));
    switch (decision) {
    case AuthorizationDecision::challenge:
        return HelperReply::ofError(HelperProtocolErrorCode::authenticationRequired,
                                    QStringLiteral("authentication is required and no agent could ask for it"));
    case AuthorizationDecision::unavailable:
        return HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, QStringLiteral("no authority answered"));
    default:
        return HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, QStringLiteral("not authorized"));
    }
}

HelperReply HelperService::diagnostics() {
    // Logged first, so the reply's last entry is this request (unless another connection logs between).
    HelperLog::info(QStringLiteral("xpc"), QStringLiteral("fetchDiagnostics"));
    const core::HelperRemoteDiagnostics diagnostics{QString::fromLatin1(core::HelperConstants::toolVersion),
                                                     HelperLog::recentEntries()};
    return HelperReply::ofResult(core::HelperDiagnosticsCodec::encodeRemote(diagnostics));
}

HelperReply HelperService::query(const HelperRequest &request) {
    using core::HelperQueryCodec;
    using core::QlmFFIDetailBridge;
    const char *kind = core::helperQueryKind(request.operation);
    switch (request.operation) {
    case HelperOperation::queryFiles:
        return runQuery<std::vector<core::FileDescriptorRow>>(request, ownPid_, kind, QlmFFIDetailBridge::queryFiles,
                                                              HelperQueryCodec::encodeFiles);
    case HelperOperation::queryNetwork:
        return runQuery<std::vector<core::NetworkEndpointRow>>(request, ownPid_, kind, QlmFFIDetailBridge::queryNetwork,
                                                               HelperQueryCodec::encodeNetwork);
    case HelperOperation::queryThreads:
        return runQuery<core::ThreadInspection>(request, ownPid_, kind, QlmFFIDetailBridge::queryThreads,
                                                HelperQueryCodec::encodeThreads);
    case HelperOperation::querySecurity:
        return runQuery<core::SecurityDetail>(request, ownPid_, kind, QlmFFIDetailBridge::querySecurity,
                                              HelperQueryCodec::encodeSecurity);
    case HelperOperation::queryArguments:
        return runQuery<QString>(request, ownPid_, kind, QlmFFIDetailBridge::queryArguments,
                                 HelperQueryCodec::encodeArguments);
    default:
        return HelperReply::ofError(HelperProtocolErrorCode::unknownOperation, QStringLiteral("not a query"));
    }
}

HelperReply HelperService::signal(const HelperPeer &peer, const HelperRequest &request) {
    using core::ProcessControlOutcome;
    namespace codec = core::ProcessControlCodec;
    const QString control = QStringLiteral("control");
    const auto kind = core::signalKindFromRaw(request.signal);
    if (!kind) {
        HelperLog::warning(control, QStringLiteral("invalid signal code %1 pid=%2").arg(request.signal).arg(request.pid));
        return HelperReply::ofResult(codec::encodeObject(ProcessControlOutcome::invalidTarget()));
    }
    ProcessControlOutcome outcome = ProcessControlOutcome::invalidTarget();
    switch (checkTarget(request.pid, request.startTimeUnixMs, ownPid_)) {
    case Target::refused: break;
    case Target::gone: outcome = ProcessControlOutcome::processNotFound(); break;
    case Target::ok:
        // The one signalling path: it pins the pid and compares the start time again before sending.
        outcome = core::ProcessControl::perform(*kind, {request.pid, request.startTimeUnixMs});
        break;
    }
    HelperLog::info(control, QStringLiteral("signal=%1 pid=%2 start=%3 uid=%4 \u2192 %5")
                                 .arg(request.signal)
                                 .arg(request.pid)
                                 .arg(request.startTimeUnixMs)
                                 .arg(peer.uid)
                                 .arg(codec::describe(outcome)));
    return HelperReply::ofResult(codec::encodeObject(outcome));
}

}  // namespace quillmoor::helper
