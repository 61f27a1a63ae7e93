/*
 * Each query obtains a record from the native library and hands it to one shared template together
 * with the functions that find its header, read its data and destroy it. The header decides the
 * capability state, and the data is read only when that state is available. Texts and rows are
 * copied into Qt and standard containers before the record is destroyed, so a result holds no
 * pointer into native memory. The public decoding helpers do the same work for single fields and
 * headers.
 */
#include "Bridge/DetailBridge.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qlm/qlm_detail.h"

namespace quillmoor::core {
namespace {

// A result without data. Code 0 marks failures noticed on this side of the bridge, where there is
// no header to take a code from.
template <class T>
CapabilityResult<T> failed(uint32_t code, const char *message) {
    return {CapabilityState::error(code, QString::fromLatin1(message)), std::nullopt};
}

// The shared steps of every query: run it, read its header, read the data only when available, and
// free the record once everything is copied.
template <class T, class Record, class Header, class Read, class Destroy>
CapabilityResult<T> run(Record *record, Header header, Read read, Destroy destroy) {
    // Without a record there is nothing to destroy, so this case returns before the shared
    // clean-up below.
    if (record == nullptr) {
        return failed<T>(0, "query failed");
    }
    CapabilityResult<T> result;
    // The header is reached through the record and is valid only until destroy. A record without
    // one is still destroyed at the end.
    if (const QlmDetailHeader *h = header(record); h == nullptr) {
        result = failed<T>(0, "missing header");
    } else {
        result.state = QlmFFIDetailBridge::decodeState(*h);
        // In every other state the data stays unset, which lets a caller tell a refused query from
        // an available one that found no rows.
        if (result.state.isAvailable()) {
            result.data = read(record, *h);
        }
    }
    // This has to stay after the read: the header, rows and texts are all reached through the
    // record.
    destroy(record);
    return result;
}

// Copies a native array row by row through decode. A null array gives an empty list whatever the
// count says.
template <class Row, class Value, class Decode>
std::vector<Value> readRows(const Row *rows, uint32_t count, Decode decode) {
    std::vector<Value> values;
    if (rows == nullptr) {
        return values;
    }
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        values.push_back(decode(rows[i]));
    }
    return values;
}

QString field(const void *row, size_t offset, size_t length) {
    return QlmFFIDetailBridge::decodeString(row, offset, length);
}

}  // namespace

QString QlmFFIDetailBridge::decodeString(const void *base, size_t offset, size_t length) {
    const char *start = static_cast<const char *>(base) + offset;
    // The search for the zero byte stops at the field's width, so a text that fills its field
    // without a terminator is still read within bounds: 16 used bytes in a 16-byte field give a
    // length of 16.
    const size_t used = strnlen(start, length);
    // Stateless makes an incomplete sequence at the end count as an error instead of being held
    // back for further input. A text cut off in the middle of a multi-byte character therefore
    // reads as empty.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion runs when it is assigned to a QString. With
    // auto here, hasError would be asked before anything had been decoded.
    QString text = decoder.decode(QByteArrayView(start, static_cast<qsizetype>(used)));
    return decoder.hasError() ? QString() : text;
}

CapabilityState QlmFFIDetailBridge::decodeState(const QlmDetailHeader &header) {
    // A message that is absent or not valid UTF-8 comes out empty, and the states that carry a
    // text then use their fallback.
    const QString message = decodeString(&header, offsetof(QlmDetailHeader, message), sizeof(header.message));
    auto orDefault = [&](const char *fallback) { return message.isEmpty() ? QString::fromLatin1(fallback) : message; };
    switch (header.state) {
    case QLM_DETAIL_AVAILABLE: return CapabilityState::available();
    case QLM_DETAIL_RESTRICTED: return CapabilityState::restricted(orDefault("restricted"));
    case QLM_DETAIL_HELPER_REQUIRED: return CapabilityState::helperRequired(orDefault("helper required"));
    case QLM_DETAIL_NOT_FOUND: return CapabilityState::notFound();
    case QLM_DETAIL_TERMINATED: return CapabilityState::terminated();
    case QLM_DETAIL_ERROR: return CapabilityState::error(header.code, orDefault("error"));
    // A state value outside the known ones becomes an error with the header's code. Its message is
    // passed on as it is, even when empty.
    default: return CapabilityState::error(header.code, message);
    }
}

CapabilityResult<std::vector<FileDescriptorRow>> QlmFFIDetailBridge::queryFiles(int32_t pid) {
    // The largest limit the native parameter can carry stands for no limit.
    return queryFiles(pid, UINT32_MAX);
}

CapabilityResult<std::vector<FileDescriptorRow>> QlmFFIDetailBridge::queryFiles(int32_t pid, std::size_t maxRows) {
    uint64_t total = 0;
    // The limit is clamped before the cast because the native parameter has 32 bits: a plain cast
    // would turn 4294967301 into 5. The query runs while the arguments are evaluated, so total is
    // filled in by the time run returns.
    auto result = run<std::vector<FileDescriptorRow>>(
        qlm_query_file_descriptors_limited(pid, static_cast<uint32_t>(std::min<std::size_t>(maxRows, UINT32_MAX)), &total),
        qlm_file_descriptors_header,
        [](const QlmDetailList *list, const QlmDetailHeader &h) {
            return readRows<QlmFileDescriptorRow, FileDescriptorRow>(
                qlm_file_descriptors_rows(list), h.row_count, [](const QlmFileDescriptorRow &row) {
                    return FileDescriptorRow{row.fd, field(&row, offsetof(QlmFileDescriptorRow, kind), sizeof(row.kind)),
                                             field(&row, offsetof(QlmFileDescriptorRow, path), sizeof(row.path))};
                });
        },
        qlm_file_descriptors_destroy);
    // With a limit of 100 and 250 open descriptors the result has 100 rows and totalRows 250. When
    // everything fitted, totalRows is left alone.
    if (result.data && total > result.data->size()) {
        result.totalRows = static_cast<std::size_t>(total);
    }
    return result;
}

CapabilityResult<std::vector<NetworkEndpointRow>> QlmFFIDetailBridge::queryNetwork(int32_t pid) {
    return run<std::vector<NetworkEndpointRow>>(
        qlm_query_network(pid), qlm_network_header,
        [](const QlmDetailList *list, const QlmDetailHeader &h) {
            return readRows<QlmNetworkEndpointRow, NetworkEndpointRow>(
                qlm_network_rows(list), h.row_count, [](const QlmNetworkEndpointRow &row) {
                    NetworkEndpointRow e;
                    e.proto = field(&row, offsetof(QlmNetworkEndpointRow, proto), sizeof(row.proto));
                    e.localAddress = field(&row, offsetof(QlmNetworkEndpointRow, local_address), sizeof(row.local_address));
                    e.localPort = row.local_port;
                    // The native flags are numbers; anything but zero counts as true.
                    e.localAddressApproximate = row.local_approximate != 0;
                    e.remoteAddress = field(&row, offsetof(QlmNetworkEndpointRow, remote_address), sizeof(row.remote_address));
                    e.remotePort = row.remote_port;
                    e.remoteAddressApproximate = row.remote_approximate != 0;
                    e.state = field(&row, offsetof(QlmNetworkEndpointRow, state), sizeof(row.state));
                    return e;
                });
        },
        qlm_network_destroy);
}

CapabilityResult<ThreadInspection> QlmFFIDetailBridge::queryThreads(int32_t pid) {
    return run<ThreadInspection>(
        qlm_query_threads(pid), qlm_threads_header,
        [](const QlmDetailList *list, const QlmDetailHeader &h) {
            ThreadInspection inspection;
            // For an available result the header's message carries the task summary. decodeState
            // drops the message in that state, so it has to be picked up here.
            inspection.taskSummary = field(&h, offsetof(QlmDetailHeader, message), sizeof(h.message));
            inspection.threads = readRows<QlmThreadRow, ThreadRow>(
                qlm_threads_rows(list), h.row_count, [](const QlmThreadRow &row) {
                    return ThreadRow{row.thread_id, row.cpu_percent, row.cpu_percent_approximate != 0,
                                     field(&row, offsetof(QlmThreadRow, state), sizeof(row.state))};
                });
            return inspection;
        },
        qlm_threads_destroy);
}

CapabilityResult<QString> QlmFFIDetailBridge::queryArguments(int32_t pid) {
    return run<QString>(
        qlm_query_arguments(pid), qlm_arguments_header,
        [](const QlmArgumentsResult *record, const QlmDetailHeader &) {
            // Unlike the other fields, a command line keeps what it can: bad bytes become U+FFFD.
            const char *text = qlm_arguments_text(record);
            // The length is bounded by the record's text array, so a missing terminator cannot
            // lead the read past it. A null text gives a null string while the state stays
            // available.
            return text == nullptr ? QString()
                                   : QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, sizeof(record->text))));
        },
        qlm_arguments_destroy);
}

CapabilityResult<SecurityDetail> QlmFFIDetailBridge::querySecurity(int32_t pid) {
    return run<SecurityDetail>(
        qlm_query_security(pid), qlm_security_header,
        [](const QlmSecurityResult *record, const QlmDetailHeader &) {
            SecurityDetail d;
            const QlmSecurityInfo *info = qlm_security_info(record);
            // The header said available but there is no info block. The result remains available,
            // with placeholder texts for status and architecture and the other members as
            // SecurityDetail initialises them.
            if (info == nullptr) {
                d.signingStatus = QStringLiteral("unknown");
                d.architecture = QStringLiteral("\u2014");
                return d;
            }
            d.signingStatus = field(info, offsetof(QlmSecurityInfo, signing_status), sizeof(info->signing_status));
            d.teamID = field(info, offsetof(QlmSecurityInfo, team_id), sizeof(info->team_id));
            d.bundleID = field(info, offsetof(QlmSecurityInfo, bundle_id), sizeof(info->bundle_id));
            d.sandbox = info->sandbox != 0;
            d.hardenedRuntime = info->hardened_runtime != 0;
            d.rosettaTranslated = info->rosetta != 0;
            d.architecture = field(info, offsetof(QlmSecurityInfo, architecture), sizeof(info->architecture));
            return d;
        },
        qlm_security_destroy);
}

}  // namespace quillmoor::core
