#include "HelperService.h"

#include <cerrno>
#include <type_traits>
#include <vector>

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
Target checkTarget(int32_t pid, uint64_t startTimeTicks, int32_t ownPid) {
    if (pid <= 1 || pid == ownPid) {
        return Target::refused;
    }
    QlmProcessIdentity identity{};
    if (qlm_read_process_identity(pid, &identity) != 0) {
        return Target::gone;
    }
    // /proc/TID shows a thread's whole process (pid 1's, the helper's): a target must be a process,
    // so this comes before everything that compares numbers.
    if (identity.thread_group_leader == 0 || identity.kernel_thread != 0) {
        return Target::refused;
    }
    // Exact: ticks need no boot time, and a second's slack would let a reused pid through. A zombie has
    // no files, arguments or threads left to show and cannot be signalled: it has ended.
    return identity.start_time_ticks == startTimeTicks && identity.exited == 0 ? Target::ok : Target::gone;
}

QString peerText(const HelperPeer &peer) {
    return QStringLiteral("uid=%1 pid=%2 exe=%3")
        .arg(peer.identified ? QString::number(peer.uid) : QStringLiteral("?"))
        .arg(peer.pid)
        .arg(peer.executablePath.isEmpty() ? QStringLiteral("\u2014") : HelperLog::shortened(peer.executablePath));
}

// The line and the answer for a request that nobody waits for any more.
HelperReply clientLeft(const HelperPeer &peer, const HelperRequest &request, const char *when) {
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("%1 pid=%2 from %3 not carried out: %4")
                           .arg(QString::fromLatin1(core::helperOperationName(request.operation)),
                                QString::number(request.pid), peerText(peer), QString::fromLatin1(when)));
    return HelperReply::ofError(HelperProtocolErrorCode::timedOut, QStringLiteral("the client left"));
}

// Lists are cut at a fixed number of rows, so that no reply outgrows the client's cap and the helper's
// memory for one reply stays bounded; the reply says how many rows there were.
template <class Row>
void capRows(std::vector<Row> &rows, std::optional<std::size_t> &totalRows) {
    if (rows.size() > core::HelperConstants::maxReplyListEntries) {
        totalRows = rows.size();
        rows.resize(core::HelperConstants::maxReplyListEntries);
        rows.shrink_to_fit();
    }
}

template <class T>
struct IsRowList : std::false_type {};
template <class Row>
struct IsRowList<std::vector<Row>> : std::true_type {};

template <class T>
void capRows(CapabilityResult<T> &result) {
    if (!result.data) return;
    if constexpr (std::is_same_v<T, core::ThreadInspection>) {
        capRows(result.data->threads, result.totalRows);
    } else if constexpr (IsRowList<T>::value) {
        capRows(*result.data, result.totalRows);
    }
}

template <class T, class Query, class Encode>
HelperReply runQuery(const HelperRequest &request, int32_t ownPid, const char *kind, Query query, Encode encode) {
    CapabilityResult<T> result;
    switch (checkTarget(request.pid, request.startTimeTicks, ownPid)) {
    case Target::refused:
        result.state = CapabilityState::restricted(HelperService::refusedTargetReason());
        break;
    case Target::gone:
        result.state = CapabilityState::terminated();
        break;
    case Target::ok:
        result = query(request.pid);
        capRows(result);
        // The pid may have been reused while the query ran; then its answer is about somebody else.
        if (checkTarget(request.pid, request.startTimeTicks, ownPid) != Target::ok) {
            result = {CapabilityState::terminated(), std::nullopt};
        }
        break;
    }
    HelperLog::queryFinished(kind, request.pid, result.state);
    return HelperReply::ofResult(encode(result));
}

}  // namespace

HelperService::HelperService(HelperAuthorizer &authorizer, int32_t ownPid, BoundedWorkLimits work)
    : authorizer_(authorizer), ownPid_(ownPid), queries_(work), signals_(work) {}

QString HelperService::refusedTargetReason() { return QStringLiteral("not served by the helper"); }

HelperService::Answer HelperService::handle(const HelperPeer &peer, std::string_view requestBytes,
                                            HelperConnection *connection) {
    auto decoded = HelperRequest::decode(requestBytes);
    if (auto *error = std::get_if<core::HelperProtocolError>(&decoded)) {
        HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                           QStringLiteral("bad request from %1: %2").arg(peerText(peer), HelperLog::shortened(error->message)));
        return {HelperReply{std::nullopt, *error}.encode()};
    }
    const HelperReply reply = handle(peer, std::get<HelperRequest>(decoded), connection);
    const bool ranOut = reply.error && reply.error->code == HelperProtocolErrorCode::timedOut;
    return {reply.encode(), !ranOut};
}

HelperReply HelperService::handle(const HelperPeer &peer, const HelperRequest &request, HelperConnection *connection) {
    if (request.operation == HelperOperation::ping) {
        // Reachability only: answers nothing about any process, so it needs no authorisation.
        HelperLog::fromPeer(peer.uid, HelperLog::Level::info, QStringLiteral("xpc"), QStringLiteral("ping"));
        return HelperReply::ofResult(core::helperPingResult());
    }
    if (connection != nullptr) connection->announceAuthorization = request.announceAuthorization;
    if (auto refused = refusal(peer, request, connection)) {
        return *refused;
    }
    // The user may have taken minutes to authenticate: a client that gave up meanwhile, or a connection
    // closed for another user, gets nothing done for it.
    if (connection != nullptr && !(connection->clientStillThere() && connection->enter(HelperConnection::Phase::working))) {
        return clientLeft(peer, request, "its connection closed before the work began");
    }
    if (request.operation == HelperOperation::fetchDiagnostics) {
        return diagnostics();
    }
    return bounded(peer, request, connection);
}

HelperReply HelperService::bounded(const HelperPeer &peer, const HelperRequest &request, HelperConnection *connection) {
    std::optional<HelperReply> reply;
    const bool signalling = request.operation == HelperOperation::sendProcessSignal;
    // Counted as the connection's user, as its slot is: a login user's uids share one count of workers.
    const std::optional<uint32_t> user = connection != nullptr ? connection->user() : std::optional<uint32_t>(peer.uid);
    // `connection` lives until this call returns. The worker looks at it only after committing its claim,
    // which succeeds only while this call still waits (and then waits for the worker to end).
    const auto status = (signalling ? signals_ : queries_)
                            .run<HelperReply>(
                                user, WorkTarget{request.pid, request.startTimeTicks},
                                [this, peer, request, connection, signalling](WorkClaim &claim) {
                                    if (workPrelude) workPrelude(request);
                                    return signalling ? signal(peer, request, claim, connection) : query(request);
                                },
                                reply);
    switch (status) {
    case BoundedWork::Status::done:
        if (reply) return *reply;
        break;
    case BoundedWork::Status::busy:
        HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                           QStringLiteral("busy uid=%1: too many requests still running").arg(peer.uid));
        return HelperReply::ofError(HelperProtocolErrorCode::busy, QStringLiteral("too many requests still running"));
    case BoundedWork::Status::targetBusy:
        HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                           QStringLiteral("busy uid=%1: too many requests about pid=%2 still running").arg(peer.uid).arg(request.pid));
        return HelperReply::ofError(HelperProtocolErrorCode::busy,
                                    QStringLiteral("too many requests about this process still running"));
    case BoundedWork::Status::timedOut:
        break;
    }
    // The worker may still be blocked (a file system that does not answer); it finishes on its own.
    HelperLog::refusal(peer.uid, QStringLiteral("xpc"),
                       QStringLiteral("%1 pid=%2 from uid=%3 did not finish in time")
                           .arg(QString::fromLatin1(core::helperOperationName(request.operation)))
                           .arg(request.pid)
                           .arg(peer.uid));
    return HelperReply::ofError(HelperProtocolErrorCode::timedOut, QStringLiteral("the request did not finish in time"));
}

AuthorizationDecision HelperService::authorize(const HelperPeer &peer, const char *action, HelperConnection *connection) {
    if (!peer.identified) return AuthorizationDecision::denied;
    // A check whose client leaves is cancelled then, not waited for.
    const int watched = connection != nullptr ? connection->fd() : -1;
    // First without asking anyone: most answers are immediate (kept, or plainly no), and what is granted so
    // is granted however many prompts wait; only a new prompt can find no room.
    const AuthorizationDecision quick = authorizer_.check(peer, action, false, watched);
    if (quick != AuthorizationDecision::challenge) return quick;
    if (connection != nullptr) {
        switch (connection->beginPrompt()) {
        case HelperConnection::PromptStart::started: break;
        case HelperConnection::PromptStart::userWaits: return AuthorizationDecision::crowded;
        case HelperConnection::PromptStart::allWaiting: return AuthorizationDecision::promptsFull;
        case HelperConnection::PromptStart::closed: return AuthorizationDecision::abandoned;
        }
    }
    // The user must authenticate, which takes as long as they take: the client is told, so that it waits
    // as long as the helper does (and the work's deadline after it) instead of giving up and leaving.
    if (connection != nullptr) {
        connection->announceAuthorizationWait(authorizer_.interactionTimeout() +
                                              std::chrono::milliseconds(core::HelperConstants::requestDeadlineMs +
                                                                        core::HelperConstants::writeTimeoutMs));
    }
    const AuthorizationDecision asked = authorizer_.check(peer, action, true, watched);
    if (connection != nullptr) connection->endPrompt();
    return asked;
}

std::optional<HelperReply> HelperService::refusal(const HelperPeer &peer, const HelperRequest &request,
                                                  HelperConnection *connection) {
    if (peer.isRoot()) {
        return std::nullopt;
    }
    const char *action = request.operation == HelperOperation::sendProcessSignal ? core::HelperConstants::signalAction
                                                                                  : core::HelperConstants::inspectAction;
    const AuthorizationDecision decision = authorize(peer, action, connection);
    if (decision == AuthorizationDecision::authorized && peer.stillConnectedProcess()) {
        return std::nullopt;
    }
    if (decision == AuthorizationDecision::abandoned) {
        return clientLeft(peer, request, "its client left during authorisation");
    }
    if (decision == AuthorizationDecision::authorized) {
        // The caller ended while polkit was asked: its pid may already be another process's.
        HelperLog::connectionRejected(peer.uid, QStringLiteral("%1 ended during authorisation").arg(peerText(peer)));
        return HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, QStringLiteral("the caller has ended"));
    }
    HelperLog::connectionRejected(peer.uid, QStringLiteral("%1 operation=%2 action=%3 \u2192 %4")
                                      .arg(peerText(peer), QString::fromLatin1(core::helperOperationName(request.operation)),
                                           QString::fromLatin1(action),
                                           QString::fromLatin1(authorizationDecisionName(decision))));
    switch (decision) {
    case AuthorizationDecision::challenge:
        return HelperReply::ofError(HelperProtocolErrorCode::authenticationRequired,
                                    QStringLiteral("authentication is required and no agent could ask for it"));
    case AuthorizationDecision::unavailable:
        return HelperReply::ofError(HelperProtocolErrorCode::notAuthorized, QStringLiteral("no authority answered"));
    case AuthorizationDecision::crowded:
        return HelperReply::ofError(HelperProtocolErrorCode::busy,
                                    QStringLiteral("another request of this user already waits for authentication"));
    case AuthorizationDecision::promptsFull:
        return HelperReply::ofError(HelperProtocolErrorCode::busy,
                                    QStringLiteral("too many requests wait for authentication; try again later"));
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
        // The cap goes into the query itself: links past it are never read, only counted.
        return runQuery<std::vector<core::FileDescriptorRow>>(
            request, ownPid_, kind,
            [](int32_t pid) { return QlmFFIDetailBridge::queryFiles(pid, core::HelperConstants::maxReplyListEntries); },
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

HelperReply HelperService::signal(const HelperPeer &peer, const HelperRequest &request, WorkClaim &claim,
                                  HelperConnection *connection) {
    using core::ProcessControlOutcome;
    namespace codec = core::ProcessControlCodec;
    const QString control = QStringLiteral("control");
    const auto kind = core::signalKindFromRaw(request.signal);
    if (!kind) {
        HelperLog::warning(control, QStringLiteral("invalid signal code %1 pid=%2").arg(request.signal).arg(request.pid));
        return HelperReply::ofResult(codec::encodeObject(ProcessControlOutcome::invalidTarget()));
    }
    ProcessControlOutcome outcome = ProcessControlOutcome::invalidTarget();
    switch (checkTarget(request.pid, request.startTimeTicks, ownPid_)) {
    case Target::refused: break;
    case Target::gone: outcome = ProcessControlOutcome::processNotFound(); break;
    case Target::ok:
        // The one signalling path: it pins the pid and compares the start time again before sending. Its
        // last step asks whether "sent" can still be the answer: a request already answered as timed out,
        // or whose client left, is withdrawn there. The claim comes first (see bounded()).
        outcome = core::ProcessControl::performChecked(*kind, {request.pid, request.startTimeUnixMs, request.startTimeTicks}, [&] {
            return claim.commit() && (connection == nullptr || connection->clientStillThere());
        });
        break;
    }
    // The ticks are what was compared with the process; the request's milliseconds are not used.
    HelperLog::info(control, QStringLiteral("signal=%1 pid=%2 ticks=%3 uid=%4 \u2192 %5")
                                 .arg(request.signal)
                                 .arg(request.pid)
                                 .arg(request.startTimeTicks)
                                 .arg(peer.uid)
                                 .arg(codec::describe(outcome)));
    return HelperReply::ofResult(codec::encodeObject(outcome));
}

}  // namespace quillmoor::helper
