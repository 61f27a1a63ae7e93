#include "Inspection/SigningInformationSource.h"

#include <cstring>

#include "qlm/qlm_detail.h"

namespace quillmoor::core {

SigningInformation NativeSigningInformationSource::read(const QString &executablePath, int32_t pid) const {
    SigningInformation info;
    const QByteArray path = executablePath.toUtf8();
    QlmSigningInformation *record = qlm_query_signing_information(path.constData(), pid);
    if (record == nullptr) {
        return info;
    }
    info.package = QString::fromUtf8(record->package, static_cast<qsizetype>(strnlen(record->package, sizeof(record->package))));
    info.version = QString::fromUtf8(record->version, static_cast<qsizetype>(strnlen(record->version, sizeof(record->version))));
    info.fromPackage = record->from_package != 0;
    info.originKnown = record->origin_known != 0;
    info.fileTimedOut = record->file_timed_out != 0;
    if (record->capabilities_known != 0) {
        const QString joined = QString::fromUtf8(
            record->capabilities, static_cast<qsizetype>(strnlen(record->capabilities, sizeof(record->capabilities))));
        info.capabilities = joined.isEmpty() ? QStringList() : joined.split(QLatin1Char(','));
    }
    qlm_signing_information_destroy(record);
    return info;
}

}  // namespace quillmoor::core
