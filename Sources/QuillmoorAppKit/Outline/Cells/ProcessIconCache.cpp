/*
 * Answers each request for a row picture at once from a hash and fills that hash in the
 * background. A miss in icon() returns a symbol and may start a read; the pool's one thread
 * checks, decodes and scales the file, then queues finishLoad, which stores the pixmap and emits
 * iconReady. The worker touches none of the hashes, so they need no lock as long as icon() is
 * called on the cache's own thread.
 */
#include "Outline/Cells/ProcessIconCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

#include "Symbols/SymbolImages.h"
#include "Tokens/QlmSymbols.h"

namespace quillmoor::appkit {

namespace {
// The engine writes small PNGs; anything far larger is not one of ours.
constexpr qint64 kMaximumIconFileBytes = 4 * 1024 * 1024;
}  // namespace

ProcessIconCache::ProcessIconCache(Options options, QObject *parent) : QObject(parent), options_(std::move(options)) {
    pool_.setMaxThreadCount(1);
    if (!options_.monotonicMs) {
        // The timer starts at the first call and serves every cache without a clock of its own;
        // only differences between readings matter.
        options_.monotonicMs = [] {
            static QElapsedTimer timer = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            return timer.elapsed();
        };
    }
}

// A running read holds a raw this and posts to it, so the pool must be idle before the object
// goes.
ProcessIconCache::~ProcessIconCache() { pool_.waitForDone(); }

ProcessIconCache &ProcessIconCache::shared() {
    static ProcessIconCache cache(Options{defaultIconFolder(), {}, 30'000});
    return cache;
}

QString ProcessIconCache::defaultIconFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/quillmoor/icons/v1");
}

// Only the reads are over on return: isLoading stays true until the event loop runs the queued
// finishLoad.
void ProcessIconCache::waitForLoads() { pool_.waitForDone(); }

std::optional<QString> ProcessIconCache::containedPath(const QString &iconURI, const QString &folder) {
    const QUrl url(iconURI, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const QString folderPath = QFileInfo(folder).canonicalFilePath();
    const QString filePath = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (folderPath.isEmpty() || filePath.isEmpty()) return std::nullopt;
    // Both paths are canonical, so links and ".." are already resolved. The added slash keeps
    // siblings out: for folder /c/v1, the file /c/v10/a.png does not match.
    if (!filePath.startsWith(folderPath + QLatin1Char('/'))) return std::nullopt;
    // A FIFO or device placed in the folder must not stall or feed the image reader.
    if (!QFileInfo(filePath).isFile()) return std::nullopt;
    return filePath;
}

QImage ProcessIconCache::readIcon(const QString &path, int pixelSize) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaximumIconFileBytes) return {};
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // Asked before read(), so a picture over 1024 pixels either way is refused without being
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 1024 || size.height() > 1024) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    QImage out(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixelSize, pixelSize), image);
    painter.end();
    return out;
}

QPixmap ProcessIconCache::icon(const ProcessIconRequest &request, const QColor &symbolColor, qreal devicePixelRatio) {
    if (const auto it = icons_.constFind(request.cacheKey); it != icons_.constEnd()) return *it;
    if (request.iconURI && !loading_.contains(request.cacheKey)) {
        const auto failed = failedAt_.constFind(request.cacheKey);
        // With a failure at 10,000 ms and a wait of 30,000, calls up to 39,999 only draw the
        // symbol; the first one from 40,000 on reads again.
        if (failed == failedAt_.constEnd() || options_.monotonicMs() - *failed >= options_.retryAfterMs) {
            startLoad(request.cacheKey, *request.iconURI, qRound(iconSize * devicePixelRatio));
        }
    }
    const char *symbol = request.daemon ? design::QlmSymbols::daemon : design::QlmSymbols::terminal;
    return design::SymbolImages::pixmap(QString::fromLatin1(symbol), iconSize, symbolColor, devicePixelRatio);
}

void ProcessIconCache::startLoad(const QString &key, const QString &uri, int pixelSize) {
    // Marked before the task is queued, so repaints during the read do not start a second one.
    loading_.insert(key);
    const QString folder = options_.iconFolder;
    pool_.start([this, key, uri, folder, pixelSize] {
        QImage image;
        if (const auto path = containedPath(uri, folder)) image = readIcon(*path, pixelSize);
        // Queued to the cache's own thread; dropped if the cache is gone by then.
        QMetaObject::invokeMethod(this, [this, key, image] { finishLoad(key, image); }, Qt::QueuedConnection);
    });
}

void ProcessIconCache::finishLoad(const QString &key, const QImage &image) {
    loading_.remove(key);
    if (image.isNull()) {
        // No signal follows a failure, so a retry waits for the next icon() call after the delay.
        failedAt_.insert(key, options_.monotonicMs());
        return;
    }
    failedAt_.remove(key);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Keeps the logical size at 16: a 24 pixel image gets ratio 24 / 16 = 1.5.
    pixmap.setDevicePixelRatio(static_cast<qreal>(image.width()) / iconSize);
    // Stored before the signal, so a slot that calls icon() straight away finds it.
    icons_.insert(key, pixmap);
    emit iconReady(key);
}

}  // namespace quillmoor::appkit
