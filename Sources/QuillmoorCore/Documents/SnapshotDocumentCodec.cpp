#include "Documents/SnapshotDocumentCodec.h"

#include "Documents/SnapshotTextBounds.h"
#include "Support/AtomicFileWrite.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::core {

namespace {

SnapshotFileError fileSystemError(int code) {
    return {SnapshotFileError::Kind::fileSystem, code, QString::fromLocal8Bit(std::strerror(code))};
}

// Reads a regular file whole; O_NONBLOCK so a FIFO swapped in after the check cannot hang the open.
std::variant<QByteArray, SnapshotDocumentError, SnapshotFileError> readRegularFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fileSystemError(errno);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fileSystemError(errno);
    if (!S_ISREG(info.st_mode) || info.st_size > SnapshotDocumentCodec::maxDocumentBytes)
        return SnapshotDocumentError::malformed();
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileSystemError(errno);
        }
        if (n == 0) break;
        bytes.append(buffer, n);
        // The file may grow while it is read.
        if (bytes.size() > SnapshotDocumentCodec::maxDocumentBytes) return SnapshotDocumentError::malformed();
    }
    return bytes;
}

// The JSON tree of `bytes`, or nothing when it is not JSON or passes a limit of the codec.
std::optional<nlohmann::json> parseBounded(const QByteArray &bytes) {
    struct LimitPassed {};
    std::size_t values = 0;
    const auto count = [&values](int depth, nlohmann::json::parse_event_t event, nlohmann::json &) {
        if (depth > SnapshotDocumentCodec::maxJsonDepth) throw LimitPassed{};
        using Event = nlohmann::json::parse_event_t;
        if ((event == Event::value || event == Event::object_start || event == Event::array_start) &&
            ++values > SnapshotDocumentCodec::maxJsonValues) {
            throw LimitPassed{};
        }
        return true;
    };
    try {
        nlohmann::json json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), count, false);
        if (json.is_discarded()) return std::nullopt;
        return json;
    } catch (const LimitPassed &) {
        return std::nullopt;
    }
}

QByteArray escapeSlashes(const std::string &text) {
    // Outside strings JSON text never holds "/", so every one of them is inside a string.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size() + text.size() / 16));
    for (char c : text) {
        if (c == '/') out.append('\\');
        out.append(c);
    }
    return out;
}

}  // namespace

std::variant<QByteArray, SnapshotFileError> SnapshotDocumentCodec::encode(const QlmSnapshotDocument &document) {
    const auto json = encodeJson(document);
    if (!json) return SnapshotFileError{SnapshotFileError::Kind::encoding, 0, QString::fromStdString(json.error)};
    try {
        return escapeSlashes(json.value->dump(2));
    } catch (const std::exception &e) {
        return SnapshotFileError{SnapshotFileError::Kind::encoding, 0, QString::fromUtf8(e.what())};
    }
}

std::variant<QlmSnapshotDocument, SnapshotDocumentError> SnapshotDocumentCodec::decode(const QByteArray &bytes) {
    const std::optional<nlohmann::json> json = parseBounded(bytes);
    if (!json) return SnapshotDocumentError::malformed();
    auto decoded = decodeJson<QlmSnapshotDocument>(*json);
    if (!decoded) return SnapshotDocumentError::malformed();
    QlmSnapshotDocument &document = *decoded.value;
    if (document.schemaVersion > QlmSnapshotDocument::currentSchemaVersion)
        return SnapshotDocumentError::unsupportedSchemaVersion(document.schemaVersion);
    if (document.capture.processes.empty()) return SnapshotDocumentError::emptyCapture();
    SnapshotTextBounds::apply(document);
    return std::move(document);
}

std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError> SnapshotDocumentCodec::decodeFile(
    const QString &path) {
    auto read = readRegularFile(path);
    if (auto *error = std::get_if<SnapshotDocumentError>(&read)) return *error;
    if (auto *error = std::get_if<SnapshotFileError>(&read)) return *error;
    auto decoded = decode(std::get<QByteArray>(read));
    if (auto *error = std::get_if<SnapshotDocumentError>(&decoded)) return *error;
    return std::get<QlmSnapshotDocument>(std::move(decoded));
}

std::optional<SnapshotFileError> SnapshotDocumentCodec::write(const QlmSnapshotDocument &document, const QString &path) {
    auto encoded = encode(document);
    if (auto *error = std::get_if<SnapshotFileError>(&encoded)) return *error;
    if (const auto error = AtomicFileWrite::write(path, std::get<QByteArray>(encoded))) return fileSystemError(*error);
    return std::nullopt;
}

SavedTreeSnapshot SnapshotDocumentCodec::savedTreeSnapshot(const QlmSnapshotDocument &document) {
    return {QUuid::createUuid(), document.capture.name, document.capturedAt, document.capture.processes};
}

std::unordered_map<ProcessIdentity, RowPresentationState> SnapshotDocumentCodec::rowStates(
    const QlmSnapshotDocument &document) {
    std::unordered_map<ProcessIdentity, RowPresentationState> states;
    for (const auto &entry : document.capture.rowStates) {
        if (auto state = entry.rowPresentation()) states.insert_or_assign(entry.identity, *state);
    }
    return states;
}

}  // namespace quillmoor::core
