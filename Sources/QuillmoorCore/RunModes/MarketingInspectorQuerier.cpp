/*
 * Answers inspector queries from a catalogue that is built on the first lookup and only read
 * afterwards. The fetches look a process up by its pid alone, ignoring the start time, and copy
 * out the part they need. A pid without an entry still gets an available answer, made of the
 * summary's own data, an empty list or an unknown status. Only init run by root is refused, and
 * only for security and threads, before the catalogue is consulted.
 */
#include "RunModes/MarketingInspectorQuerier.h"

#include <unordered_map>

namespace quillmoor::core {
namespace {

// The screenshots show a Debian machine on x86-64, as the fixture paths do.
const char *const kArchitecture = "x86_64";

// The canned answers for one process, one part per query. Entries are written by position, so the
// field order counts.
struct CatalogEntry {
    QString commandLine;
    std::vector<FileDescriptorRow> files;
    std::vector<NetworkEndpointRow> network;
    SecurityDetail security;
    ThreadInspection threads;
};

// Wraps a value as a successful answer. The value is taken by copy, so moving it on leaves the
// shared catalogue untouched.
template <class T>
CapabilityResult<T> available(T value) {
    return {CapabilityState::available(), std::move(value)};
}

// The remote address is read as UTF-8 and the other texts as Latin-1, because a listener without a
// remote end passes a long dash there, which Latin-1 does not have. Both addresses are marked as
// exact.
NetworkEndpointRow endpoint(const char *proto, const char *local, uint16_t localPort, const char *remote,
                            uint16_t remotePort, const char *state) {
    return {.proto = QString::fromLatin1(proto),
            .localAddress = QString::fromLatin1(local),
            .localPort = localPort,
            .localAddressApproximate = false,
            .remoteAddress = QString::fromUtf8(remote),
            .remotePort = remotePort,
            .remoteAddressApproximate = false,
            .state = QString::fromLatin1(state)};
}

// For a socket the path holds either a connection text or the file path of a local socket; the
// catalogue uses both.
FileDescriptorRow file(int64_t fd, const char *kind, const QString &path) {
    return {fd, QString::fromLatin1(kind), path};
}

// The noNewPrivileges argument ends up in the hardenedRuntime field. The bundle comes last so that
// programs without one can leave it out, and the architecture is the same for all entries.
SecurityDetail security(const char *status, const char *authority, const char *entitlements, bool approximate,
                        const char *origin, bool sandbox, bool noNewPrivileges, const char *bundle = "") {
    SecurityDetail detail;
    detail.signingStatus = QString::fromLatin1(status);
    detail.bundleID = QString::fromLatin1(bundle);
    detail.signingAuthority = QString::fromLatin1(authority);
    detail.entitlementsSummary = QString::fromUtf8(entitlements);
    detail.entitlementsApproximate = approximate;
    detail.gatekeeperOrigin = QString::fromLatin1(origin);
    detail.sandbox = sandbox;
    detail.hardenedRuntime = noNewPrivileges;
    detail.architecture = QString::fromLatin1(kArchitecture);
    return detail;
}

// The summary is free text and is not derived from the rows: the one for pid 1234 speaks of 14
// threads while five are listed.
ThreadInspection threads(const QString &summary, std::vector<ThreadRow> rows) { return {summary, std::move(rows)}; }

// Both ends arrive with their port already joined, and the caller puts the brackets around an IPv6
// address. The two-argument form of arg fills both places in one pass, so a percent sign in an
// address is not taken for a place.
QString socketText(const char *local, const QString &remote) {
    return QStringLiteral("TCP \u00b7 %1 \u2192 %2 \u00b7 established").arg(QLatin1String(local), remote);
}

// Writes the entries for the featured processes by hand. A key has to be the pid of a row in the
// fixture tree to be seen, and several texts repeat that pid in brackets, so renumbering a row
// means changing key and texts together.
std::unordered_map<int32_t, CatalogEntry> buildCatalogue() {
    const QString a = QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressA);
    const QString b = QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressB);
    const QString c = QString::fromLatin1(MarketingInspectorQuerier::kPublicAddressC);
    std::unordered_map<int32_t, CatalogEntry> catalogue;

    // Files and endpoints are separate lists that partly describe the same thing: descriptor 12
    // and the first endpoint are one connection on local port 52418, so a change to one belongs in
    // the other.
    catalogue[1234] = {
        QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
        {file(3, "file", QStringLiteral("/usr/lib/firefox-esr/omni.ja")),
         file(4, "file", QStringLiteral("/home/demo/.mozilla/firefox/q1w2e3r4.default-esr/places.sqlite")),
         file(7, "file", QStringLiteral("/usr/lib/firefox-esr/libxul.so")),
         file(12, "socket", socketText("192.168.1.42:52418", a + QStringLiteral(":443"))),
         file(15, "socket", socketText("[fe80::1]:52419", QStringLiteral("[%1]:443").arg(c))),
         file(18, "socket", QStringLiteral("/run/dbus/system_bus_socket")),
         file(21, "file", QStringLiteral("/home/demo/.cache/mozilla/firefox/q1w2e3r4.default-esr/cache2/index"))},
        {endpoint("TCP", "192.168.1.42", 52418, MarketingInspectorQuerier::kPublicAddressA, 443, "established"),
         endpoint("TCP", "192.168.1.42", 52421, MarketingInspectorQuerier::kPublicAddressB, 443, "established"),
         endpoint("TCP", "127.0.0.1", 5210, "127.0.0.1", 5211, "listen"),
         endpoint("UDP", "0.0.0.0", 5353, "224.0.0.251", 5353, "unconnected")},
        security("signed", "firefox-esr 115.6.0esr-1~deb12u1", "none", false, "Debian package firefox-esr", true,
                 false, "firefox-esr"),
        threads(QStringLiteral("firefox-esr [1234] \u00b7 14 threads \u00b7 3 sockets"),
                {{25901, 12.4, false, QStringLiteral("running")},
                 {25902, 3.1, false, QStringLiteral("sleeping")},
                 {25903, 0.8, true, QStringLiteral("sleeping")},
                 {25904, 0.2, true, QStringLiteral("sleeping")},
                 {25905, 1.6, false, QStringLiteral("running")}})};

    // The one entry whose entitlements are marked approximate and whose hardened flag is set. Its
    // parent, 1234, shares the sandbox flag but has neither of these.
    catalogue[1236] = {
        QStringLiteral("Web Content [1236] https://developer.mozilla.org/en-US/docs/Web/API"),
        {file(5, "file", QStringLiteral("/usr/lib/firefox-esr/libmozsandbox.so")),
         file(9, "file", QStringLiteral("/tmp/firefox-esr_demo/\u2026/cache2/entries/\u2026"))},
        {endpoint("TCP", "192.168.1.42", 52422, MarketingInspectorQuerier::kPublicAddressA, 443, "established")},
        security("signed", "firefox-esr 115.6.0esr-1~deb12u1", "none (seccomp filter)", true,
                 "Debian package firefox-esr", true, true, "firefox-esr"),
        threads(QStringLiteral("Web Content [1236] \u00b7 8 threads"),
                {{31201, 28.6, false, QStringLiteral("running")},
                 {31202, 9.2, false, QStringLiteral("running")},
                 {31203, 1.1, true, QStringLiteral("sleeping")}})};

    // Copied to the master and both workers, so the texts naming the master and pid 4500 also show
    // for 4501 and 4502. Details for a single worker would need an entry of their own.
    const CatalogEntry nginx = {
        QStringLiteral("nginx: master process /usr/sbin/nginx -g daemon on; master_process on;"),
        {file(6, "file", QStringLiteral("/etc/nginx/nginx.conf")),
         file(8, "socket", QStringLiteral("TCP \u00b7 0.0.0.0:8080 \u00b7 listen")),
         file(9, "socket", QStringLiteral("TCP \u00b7 [::]:8080 \u00b7 listen")),
         file(11, "file", QStringLiteral("/run/nginx.pid"))},
        {endpoint("TCP", "0.0.0.0", 8080, "\u2014", 0, "listen"),
         endpoint("TCP", "127.0.0.1", 8080, "127.0.0.1", 52430, "established"),
         endpoint("TCP", "192.168.1.42", 8080, "192.168.1.18", 54112, "established")},
        security("signed", "nginx-core 1.22.1-9", "cap_net_bind_service", false, "Debian package nginx-core", false,
                 false),
        threads(QStringLiteral("nginx [4500] \u00b7 1 worker"), {{41001, 0.2, false, QStringLiteral("sleeping")}})};
    catalogue[4500] = nginx;
    catalogue[4501] = nginx;
    catalogue[4502] = nginx;

    // Only the main server process is featured; its child 5601 has no entry and gets the fallback
    // answers.
    catalogue[5600] = {
        QStringLiteral("/usr/lib/postgresql/15/bin/postgres -D /var/lib/postgresql/15/main"),
        {file(4, "file", QStringLiteral("/var/lib/postgresql/15/main/base/16384/1247")),
         file(5, "socket", QStringLiteral("TCP \u00b7 127.0.0.1:5432 \u00b7 listen")),
         file(6, "socket", QStringLiteral("/var/run/postgresql/.s.PGSQL.5432"))},
        {endpoint("TCP", "127.0.0.1", 5432, "127.0.0.1", 52440, "established")},
        security("signed", "postgresql-15 15.5-0+deb12u1", "", false, "Debian package postgresql-15", false, false),
        threads(QStringLiteral("postgres [5600] \u00b7 6 threads"),
                {{51001, 2.4, false, QStringLiteral("sleeping")}, {51002, 1.1, true, QStringLiteral("sleeping")}})};

    // Found in the catalogue, yet its empty network list and default thread part equal what a pid
    // without an entry gets. Only the command line, files and security differ.
    catalogue[2100] = {QStringLiteral("/usr/libexec/gnome-terminal-server"),
                       {file(0, "device", QStringLiteral("/dev/null")),
                        file(1, "device", QStringLiteral("/dev/pts/3")),
                        file(2, "device", QStringLiteral("/dev/pts/3"))},
                       {},
                       security("signed", "gnome-terminal 3.46.8-1", "", false, "Debian package gnome-terminal",
                                false, false, "org.gnome.Terminal"),
                       ThreadInspection{}};

    // The one entry with the status unsigned: the program runs from a project folder, and its
    // signing authority and entitlements are left empty.
    catalogue[7890] = {
        QStringLiteral("/home/demo/project/node_modules/@esbuild/linux-x64/bin/esbuild --service=0.21.5 --ping"),
        {file(3, "file", QStringLiteral("/home/demo/project/node_modules/@esbuild/linux-x64/bin/esbuild")),
         file(4, "pipe", QStringLiteral("pipe:[48213]"))},
        {},
        security("unsigned", "", "", false, "not from a package", false, false),
        threads(QStringLiteral("esbuild [7890] \u00b7 4 threads"),
                {{61001, 72.4, false, QStringLiteral("running")}, {61002, 14.8, false, QStringLiteral("running")}})};
    return catalogue;
}

// Returns null for a pid without an entry, which each caller has to check. Otherwise the pointer
// stays good for the rest of the run, since the map does not change once built.
const CatalogEntry *entry(int32_t pid) {
    // Built once; a function-local static is initialised safely under concurrent first use.
    static const std::unordered_map<int32_t, CatalogEntry> catalogue = buildCatalogue();
    const auto it = catalogue.find(pid);
    return it == catalogue.end() ? nullptr : &it->second;
}

// Both conditions count: Xorg also runs as uid 0 but has another pid, and a pid 1 of another user
// is not refused.
bool isProtectedInit(const ProcessSummary &summary) { return summary.identity.pid == 1 && summary.uid == 0; }

}  // namespace

// Starts from the summary and the child count, then adds the command line. The architecture is set
// here only for a pid with an entry. Init is not refused and gets the fallback.
CapabilityResult<InspectorOverview> MarketingInspectorQuerier::fetchOverview(const ProcessSummary &summary,
                                                                             const InspectorQueryContext &context) {
    InspectorOverview overview = InspectorOverview::from(summary, context.childCount);
    if (const CatalogEntry *found = entry(summary.identity.pid)) {
        overview.architecture = QString::fromLatin1(kArchitecture);
        overview.commandLine = InspectorFieldAccess::value(found->commandLine);
    } else {
        // Made from the name alone, not from the executable path: dockerd becomes /dockerd.
        overview.commandLine = InspectorFieldAccess::value(QLatin1Char('/') + summary.name);
    }
    return available(std::move(overview));
}

// A process without an entry gets an empty list in the available state, so it reads as having no
// open files rather than as a failure. This holds for init too.
CapabilityResult<std::vector<FileDescriptorRow>> MarketingInspectorQuerier::fetchFiles(const ProcessSummary &summary) {
    const CatalogEntry *found = entry(summary.identity.pid);
    return available(found ? found->files : std::vector<FileDescriptorRow>{});
}

// Same rule as fetchFiles: no entry means an available, empty list, for init as well.
CapabilityResult<std::vector<NetworkEndpointRow>> MarketingInspectorQuerier::fetchNetwork(const ProcessSummary &summary) {
    const CatalogEntry *found = entry(summary.identity.pid);
    return available(found ? found->network : std::vector<NetworkEndpointRow>{});
}

// Three outcomes in this order: a refusal for init, the catalogue's detail, or an unknown status.
// The init check comes first, so an entry for pid 1 would not lift the refusal while its row has
// uid 0.
CapabilityResult<SecurityDetail> MarketingInspectorQuerier::fetchSecurity(const ProcessSummary &summary) {
    if (isProtectedInit(summary)) {
        // A refusal carries no value, so a caller has to look at the state before using the
        // detail.
        return {CapabilityState::helperRequired(QStringLiteral("Protected system process")), std::nullopt};
    }
    if (const CatalogEntry *found = entry(summary.identity.pid)) {
        return available(found->security);
    }
    // The architecture is filled in even here, since the whole fixture shows one machine.
    SecurityDetail unknown;
    unknown.signingStatus = QStringLiteral("unknown");
    unknown.architecture = QString::fromLatin1(kArchitecture);
    return available(std::move(unknown));
}

// Refuses init as fetchSecurity does but with another state, restricted instead of helperRequired,
// so one process shows both kinds of refusal.
CapabilityResult<ThreadInspection> MarketingInspectorQuerier::fetchThreads(const ProcessSummary &summary) {
    if (isProtectedInit(summary)) {
        return {CapabilityState::restricted(QStringLiteral("kernel restriction")), std::nullopt};
    }
    const CatalogEntry *found = entry(summary.identity.pid);
    // Without an entry the answer is available, with a default inspection.
    return available(found ? found->threads : ThreadInspection{});
}

}  // namespace quillmoor::core
