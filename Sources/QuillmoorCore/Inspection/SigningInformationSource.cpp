/*
 * Turns the native library's fixed-size record about an executable into Qt values that outlive it.
 * One query fills the record, its texts, lists and flags are copied out, and the record is
 * destroyed before the result is returned.
 */
#include "Inspection/SigningInformationSource.h"

#include <cstring>

#include "qlm/qlm_detail.h"

namespace quillmoor::core {
namespace {

// The names of a field of "cap_a,cap_b".
template <size_t N>
QStringList capabilityList(const char (&field)[N]) {
    // The length stops at N, so a field filled to its last byte without a terminator is not read
    // past its end.
    const QString joined = QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
    // Splitting an empty string would give a list holding one empty name, so an empty field is
    // answered with an empty list.
    return joined.isEmpty() ? QStringList() : joined.split(QLatin1Char(','));
}

}  // namespace

SigningInformation NativeSigningInformationSource::read(const QString &executablePath, int32_t pid) const {
    SigningInformation info;
    const QByteArray path = executablePath.toUtf8();
    QlmSigningInformation *record = qlm_query_signing_information(path.constData(), pid);
    // With no record the defaults stand: no package, origin not known, capabilities absent.
    if (record == nullptr) {
        return info;
    }
    info.package = QString::fromUtf8(record->package, static_cast<qsizetype>(strnlen(record->package, sizeof(record->package))));
    info.version = QString::fromUtf8(record->version, static_cast<qsizetype>(strnlen(record->version, sizeof(record->version))));
    info.fromPackage = record->from_package != 0;
    info.originKnown = record->origin_known != 0;
    info.fileTimedOut = record->file_timed_out != 0;
    // Left absent when unknown, since an empty list says that there are none.
    if (record->capabilities_known != 0) {
        info.capabilities = capabilityList(record->capabilities);
    }
    if (record->file_capabilities_scope == QLM_FILE_CAPS_NAMESPACE_ROOT) {
        info.capabilitiesElsewhere = CapabilitiesElsewhere{capabilityList(record->file_capabilities),
                                                           record->file_capabilities_root_uid};
    } else if (record->file_capabilities_scope == QLM_FILE_CAPS_UNNAMED_NAMESPACE) {
        // Present but empty, with no root uid: it tells the caller that a set exists elsewhere
        // without naming it.
        info.capabilitiesElsewhere = CapabilitiesElsewhere{};
    }
    qlm_signing_information_destroy(record);
    return info;
}

}  // namespace quillmoor::core
