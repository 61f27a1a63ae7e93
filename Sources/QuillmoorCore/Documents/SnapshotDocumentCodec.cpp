#include "Documents/SnapshotDocumentCodec.h"

#include "Documents/SnapshotTextBounds.h"
#include "Logging/LogCategories.h"
#include "Support/AtomicFileWrite.h"
#include "Support/SystemErrorText.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::core {

namespace {

SnapshotFileError fileSystemError(int code) {
    return {SnapshotFileError::Kind::fileSystem, code, systemErrorText(code)};
}

QString tooLarge() {
    return QStringLiteral("larger than %1 bytes").arg(SnapshotDocumentCodec::maxDocumentBytes);
}

QString describe(const SnapshotFileError &error) {
    if (error.kind == SnapshotFileError::Kind::encoding) return error.message;
    return QStringLiteral("%1 (errno %2)").arg(error.message).arg(error.code);
}

// A refused document and, for the log, why.
struct Refusal {
    SnapshotDocumentError error;
    QString reason;
};

Refusal malformed(QString reason) { return {SnapshotDocumentError::malformed(), std::move(reason)}; }

// Reads a regular file whole; O_NONBLOCK so a FIFO swapped in after the check cannot hang the open.
std::variant<QByteArray, Refusal, SnapshotFileError> readRegularFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fileSystemError(errno);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fileSystemError(errno);
    if (!S_ISREG(info.st_mode)) return malformed(QStringLiteral("not a regular file"));
    if (info.st_size > SnapshotDocumentCodec::maxDocumentBytes) return malformed(tooLarge());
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
        if (bytes.size() > SnapshotDocumentCodec::maxDocumentBytes) return malformed(tooLarge());
    }
    return bytes;
}

// Builds the JSON tree from the parser's events, counting values and nesting on the way: the first event past a
// limit stops the parse. (nlohmann's own parser with a callback would count as well, but it looks through the
// whole enclosing array after every object, which makes a long array of rows quadratic.) A key given twice in
// one object stops it too: the tree would keep only one of the two values, and which one the writer meant is
// not ours to guess.
class BoundedTreeBuilder {
public:
    using json = nlohmann::json;
    explicit BoundedTreeBuilder(json &result) : tree_(result, false) {}

    bool null() { return value() && tree_.null(); }
    bool boolean(bool v) { return value() && tree_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return value() && tree_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value() && tree_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t &text) { return value() && tree_.number_float(v, text); }
    bool string(json::string_t &v) { return value() && tree_.string(v); }
    bool binary(json::binary_t &v) { return value() && tree_.binary(v); }
    bool key(json::string_t &k) {
        return withinDepth() && keysOfObject_[objects_ - 1].insert(k).second && tree_.key(k);
    }
    bool start_object(std::size_t n) {
        if (!open()) return false;
        // One set per open object, kept for the next object at that nesting so its buckets are reused.
        if (keysOfObject_.size() == objects_) keysOfObject_.emplace_back();
        keysOfObject_[objects_++].clear();
        return tree_.start_object(n);
    }
    bool end_object() {
        --objects_;
        return close() && tree_.end_object();
    }
    bool start_array(std::size_t n) { return open() && tree_.start_array(n); }
    bool end_array() { return close() && tree_.end_array(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // Nesting counts the containers around a value or key; a container may open at the limit, not hold anything.
    bool withinDepth() const { return depth_ <= SnapshotDocumentCodec::maxJsonDepth; }
    bool value() { return withinDepth() && ++values_ <= SnapshotDocumentCodec::maxJsonValues; }
    bool open() {
        if (!value()) return false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> tree_;
    std::size_t values_ = 0;
    int depth_ = 0;
    // The keys met so far in each open object, innermost last: a key always belongs to the innermost one.
    std::vector<std::unordered_set<std::string>> keysOfObject_;
    std::size_t objects_ = 0;
};

// The JSON tree of `bytes`, or nothing when it is not JSON or passes a limit of the codec.
std::optional<nlohmann::json> parseBounded(const QByteArray &bytes) {
    nlohmann::json json;
    BoundedTreeBuilder builder(json);
    if (!nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder)) return std::nullopt;
    return json;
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

namespace {

std::variant<QlmSnapshotDocument, Refusal> decodeExplained(const QByteArray &bytes) {
    const std::optional<nlohmann::json> json = parseBounded(bytes);
    if (!json) return malformed(QStringLiteral("not JSON, or past the nesting or size limits"));
    auto decoded = decodeJson<QlmSnapshotDocument>(*json);
    if (!decoded) return malformed(QStringLiteral("not a snapshot document: %1").arg(QString::fromStdString(decoded.error)));
    QlmSnapshotDocument &document = *decoded.value;
    if (document.schemaVersion > QlmSnapshotDocument::currentSchemaVersion) {
        return Refusal{SnapshotDocumentError::unsupportedSchemaVersion(document.schemaVersion),
                       QStringLiteral("schema version %1 is newer than the %2 this program reads")
                           .arg(document.schemaVersion)
                           .arg(QlmSnapshotDocument::currentSchemaVersion)};
    }
    if (document.capture.processes.empty())
        return Refusal{SnapshotDocumentError::emptyCapture(), QStringLiteral("the capture holds no processes")};
    SnapshotTextBounds::apply(document);
    return std::move(document);
}

}  // namespace

std::variant<QlmSnapshotDocument, SnapshotDocumentError> SnapshotDocumentCodec::decode(const QByteArray &bytes) {
    auto decoded = decodeExplained(bytes);
    if (const auto *refusal = std::get_if<Refusal>(&decoded)) return refusal->error;
    return std::get<QlmSnapshotDocument>(std::move(decoded));
}

std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError> SnapshotDocumentCodec::decodeFile(
    const QString &path) {
    const auto refused = [&path](const QString &reason) {
        qCWarning(lcDocuments).noquote() << QStringLiteral("Snapshot document %1 could not be opened: %2").arg(path, reason);
    };
    auto read = readRegularFile(path);
    if (const auto *error = std::get_if<SnapshotFileError>(&read)) {
        refused(describe(*error));
        return *error;
    }
    std::variant<QlmSnapshotDocument, Refusal> decoded = std::get_if<Refusal>(&read)
                                                             ? std::get<Refusal>(std::move(read))
                                                             : decodeExplained(std::get<QByteArray>(read));
    if (const auto *refusal = std::get_if<Refusal>(&decoded)) {
        refused(refusal->reason);
        return refusal->error;
    }
    return std::get<QlmSnapshotDocument>(std::move(decoded));
}

std::optional<SnapshotFileError> SnapshotDocumentCodec::write(const QlmSnapshotDocument &document, const QString &path) {
    auto encoded = encode(document);
    std::optional<SnapshotFileError> failure;
    if (auto *error = std::get_if<SnapshotFileError>(&encoded)) {
        failure = *error;
    } else if (const auto code = AtomicFileWrite::write(path, std::get<QByteArray>(encoded))) {
        failure = fileSystemError(*code);
    }
    if (failure) {
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("Snapshot document could not be written to %1: %2").arg(path, describe(*failure));
    }
    return failure;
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
