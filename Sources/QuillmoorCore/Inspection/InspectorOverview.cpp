/*
 * Builds the overview record from a process row and folds later answers into it.
 * InspectorOverview::from fills in what the row tells and puts a dash where it tells nothing;
 * patchMetrics then returns a copy with new live figures and, if known, the architecture, while
 * mergeCommandLine maps the state of an arguments query to a displayable field. The dash also
 * serves as the mark for "unknown", so patchMetrics does not accept it as an architecture.
 */
#include "Inspection/InspectorOverview.h"

#include <QDateTime>
#include <QLocale>

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "Inspection/InspectorTexts.h"

namespace quillmoor::core {
namespace {

const QString kDash = QStringLiteral("\u2014");
constexpr uint32_t kTranslatedFlag = 0x80000;

}  // namespace

QString InspectorOverview::accountName(uint32_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest, and 16384 bytes are used then. The
    // strings of entry live in this buffer, so the name is copied into a QString before it goes
    // out of scope.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // An unknown uid is reported as success with found left null, so both must be tested; uid 1234
    // without an account becomes "uid 1234".
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return QString::fromUtf8(found->pw_name);
    }
    return QStringLiteral("uid ") + QString::number(uid);
}

namespace {

QString startTimeText(uint64_t startTimeUnixMs) {
    // Zero stands for an unknown start and would otherwise be shown as a moment in 1970.
    if (startTimeUnixMs == 0) {
        return kDash;
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(startTimeUnixMs));
    QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Adds seconds where the locale's short format has none: "HH:mm" becomes "HH:mm:ss", and "h:mm
    // AP" becomes "h:mm:ss AP".
    if (!timeFormat.contains(QLatin1Char('s'))) {
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    }
    return locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(at.time(), timeFormat);
}

}  // namespace

InspectorOverview InspectorOverview::from(const ProcessSummary &summary, int64_t childCount) {
    InspectorOverview o;
    o.pid = summary.identity.pid;
    o.processName = summary.name.isEmpty() ? kDash : summary.name;
    o.executablePath = summary.executablePath.isEmpty() ? kDash : summary.executablePath;
    o.ppid = summary.ppid;
    o.uid = summary.uid;
    o.userName = accountName(summary.uid);
    o.cpuPercent = summary.cpuPercent;
    o.rssBytes = summary.rssBytes;
    o.status = QString::fromLatin1(displayName(summary.status));
    o.childCount = childCount;
    o.startTime = startTimeText(summary.identity.startTimeUnixMs);
    o.architecture = kDash;
    o.commandLine = InspectorFieldAccess::value(kDash);
    return o;
}

namespace InspectorOverviewBuilder {

InspectorFieldAccess mergeCommandLine(const std::optional<CapabilityResult<QString>> &result,
                                      const std::optional<InspectorFieldAccess> &preserved) {
    const InspectorFieldAccess none = preserved.value_or(InspectorFieldAccess::value(kDash));
    if (!result) {
        return none;
    }
    const CapabilityState &state = result->state;
    const QString restrictedText = state.text().isEmpty() ? inspectorText("inspector.commandLine.restricted") : state.text();
    switch (state.kind()) {
    case CapabilityState::Kind::available: {
        // Missing, empty and blank-only arguments all end up as the dash.
        const QString text = result->data ? result->data->trimmed() : QString();
        return InspectorFieldAccess::value(text.isEmpty() ? kDash : text);
    }
    // An error is shown as a restriction, with its own text if it has one and the stock text
    // otherwise.
    case CapabilityState::Kind::restricted:
    case CapabilityState::Kind::error: return InspectorFieldAccess::restricted(restrictedText);
    case CapabilityState::Kind::helperRequired:
        return InspectorFieldAccess::helperRequired(
            state.text().isEmpty() ? inspectorText("inspector.commandLine.helperRequired") : state.text());
    // Not found keeps the preserved field, while terminated drops it for the dash.
    case CapabilityState::Kind::notFound: return none;
    case CapabilityState::Kind::terminated: return InspectorFieldAccess::value(kDash);
    }
    return none;
}

InspectorOverview patchMetrics(const InspectorOverview &overview, const ProcessSummary &summary, int64_t childCount,
                               const std::optional<CapabilityResult<SecurityDetail>> &security) {
    InspectorOverview o = overview;
    o.cpuPercent = summary.cpuPercent;
    o.rssBytes = summary.rssBytes;
    o.status = QString::fromLatin1(displayName(summary.status));
    o.childCount = childCount;
    // A real architecture replaces the whole text, including an earlier "(emulated)" mark.
    if (security && security->data && !security->data->architecture.isEmpty() && security->data->architecture != kDash) {
        o.architecture = security->data->architecture;
    } else if ((summary.flags & kTranslatedFlag) != 0) {
        // An emulated process runs some foreign architecture; which one only the security query can tell.
        if (!o.architecture.contains(QStringLiteral("(emulated)"))) {
            o.architecture += QStringLiteral(" (emulated)");
        }
    }
    return o;
}

}  // namespace InspectorOverviewBuilder
}  // namespace quillmoor::core
