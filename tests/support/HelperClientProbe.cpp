// Asks the installed helper one thing through the program's own client, as the user it runs as, and prints
// what the program would have: one JSON line with the answer's state, its message as the program shows it,
// and how much came back. Tests start it as other users, since the client's requests are the caller's.
//
// usage: qlm_helper_client_probe OPERATION [PID:START_TICKS:START_MS [SIGNAL]]
//   OPERATION: ping, fetchDiagnostics, queryFiles, queryNetwork, queryThreads, querySecurity, queryArguments,
//              sendProcessSignal (SIGNAL: terminate, forceTerminate, suspend, resume)
#include <QCoreApplication>
#include <QString>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Control/ProcessControlSignalKind.h"
#include "Helper/HelperClient.h"
#include "Helper/HelperQueryCodec.h"

using namespace quillmoor;

namespace {

// Long enough for a helper that systemd starts on this request in a guest without hardware virtualisation.
constexpr std::chrono::milliseconds kTimeout{60'000};

// Parses "PID:START_TICKS:START_MS" by eating the text from the front, one number per field.
// "12:340:5600" gives pid 12, start ticks 340 and start time 5600 ms; "12:340" fails because the
// third field finds no digits.
std::optional<core::ProcessIdentity> identityOf(std::string_view text) {
    core::ProcessIdentity identity;
    // Generic over the output type, so from_chars checks each number against the range of the
    // member it fills; a value too large fails instead of wrapping.
    const auto field = [&text](auto &out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec != std::errc()) return false;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (!text.empty() && text.front() == ':') text.remove_prefix(1);
        return true;
    };
    // The || chain fixes the order of the fields and stops at the first bad one. Whatever is left
    // after the third number, as in "12:340:5600x", also rejects the text.
    if (!field(identity.pid) || !field(identity.startTimeTicks) || !field(identity.startTimeUnixMs) || !text.empty()) {
        return std::nullopt;
    }
    return identity;
}

// Exact names only; nullopt makes main print the usage rather than send some default signal.
std::optional<core::ProcessControlSignalKind> signalNamed(std::string_view name) {
    using K = core::ProcessControlSignalKind;
    if (name == "terminate") return K::terminate;
    if (name == "forceTerminate") return K::forceTerminate;
    if (name == "suspend") return K::suspend;
    if (name == "resume") return K::resume;
    return std::nullopt;
}

const char *kindName(core::CapabilityState::Kind kind) {
    using K = core::CapabilityState::Kind;
    switch (kind) {
    case K::available: return "available";
    case K::restricted: return "restricted";
    case K::helperRequired: return "helperRequired";
    case K::notFound: return "notFound";
    case K::terminated: return "terminated";
    case K::error: return "error";
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when a new kind is not handled.
    return "?";
}

// Builds the common part of a query's answer; `count` turns the payload into a number, since each
// query returns a different type.
template <class T, class Count>
nlohmann::json describe(const core::CapabilityResult<T> &result, Count count) {
    nlohmann::json out{{"state", kindName(result.state.kind())},
                       {"message", core::HelperQueryCodec::describe(result.state).toStdString()}};
    // Without data the key is left out, so a reader can tell "nothing came back" from an empty
    // list, which gives a count of 0.
    if (result.data) out["count"] = count(*result.data);
    return out;
}

// Writes to stderr, which keeps stdout for the JSON line alone, and returns 2 as the exit code for
// main to pass on.
int usage() {
    std::fputs("usage: qlm_helper_client_probe OPERATION [PID:START_TICKS:START_MS [SIGNAL]]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) return usage();
    const std::string_view operation = argv[1];
    std::optional<core::ProcessIdentity> identity;
    // A second argument is parsed whatever the operation, so a malformed identity ends even a ping
    // with the usage. Without one, identity stays empty and is checked further down.
    if (argc >= 3 && !(identity = identityOf(argv[2]))) return usage();

    core::HelperClientConfiguration configuration;
    // ping() takes no timeout argument, so its limit is set here; the process queries and the
    // signal get kTimeout with each call.
    configuration.pingTimeout = kTimeout;
    core::HelperClient client(std::move(configuration));
    const auto listed = [](const auto &rows) { return rows.size(); };

    nlohmann::json answer;
    if (operation == "ping") {
        const auto ping = client.ping();
        // The version key is present even when the helper gave none; it is then an empty string.
        answer = {{"state", ping.reachable ? "available" : "error"}, {"version", ping.version.value_or(QString()).toStdString()}};
    } else if (operation == "fetchDiagnostics") {
        const auto diagnostics = client.fetchRemoteDiagnostics();
        answer = {{"state", diagnostics ? "available" : "error"}};
        if (diagnostics) answer["count"] = diagnostics->logEntries.size();
    } else if (!identity) {
        // Must stay after the operations that need no process and before those that do: every
        // branch below dereferences identity. An unknown operation given without an identity ends
        // here too.
        return usage();
    } else if (operation == "queryFiles") {
        answer = describe(client.queryFiles(*identity, kTimeout), listed);
    } else if (operation == "queryNetwork") {
        answer = describe(client.queryNetwork(*identity, kTimeout), listed);
    } else if (operation == "queryThreads") {
        answer = describe(client.queryThreads(*identity, kTimeout),
                          [](const core::ThreadInspection &threads) { return threads.threads.size(); });
    } else if (operation == "querySecurity") {
        const auto security = client.querySecurity(*identity, kTimeout);
        // The payload is a single record, not a list, so its presence counts as 1.
        answer = describe(security, [](const core::SecurityDetail &) { return 1; });
        if (security.data) answer["signing"] = security.data->signingStatus.toStdString();
    } else if (operation == "queryArguments") {
        const auto arguments = client.queryArguments(*identity, kTimeout);
        answer = describe(arguments, [](const QString &) { return 1; });
        if (arguments.data) answer["arguments"] = arguments.data->toStdString();
    } else if (operation == "sendProcessSignal") {
        // argv[3] is read only when it was given; a missing signal and an unknown name both end in
        // the usage, before anything is sent.
        const auto kind = argc >= 4 ? signalNamed(argv[3]) : std::nullopt;
        if (!kind) return usage();
        const core::ProcessControlOutcome outcome = client.sendProcessSignal(*identity, *kind, kTimeout);
        // Every outcome other than success is folded into "error"; the message carries the
        // difference.
        answer = {{"state", outcome.kind() == core::ProcessControlOutcome::Kind::success ? "available" : "error"},
                  {"message", outcome.localizedErrorMessage().toStdString()}};
    } else {
        return usage();
    }
    // The exit code is 0 for an "error" state as well: it says only that the question was put, and
    // callers must read the state from the JSON.
    std::cout << answer.dump() << std::endl;
    return 0;
}
