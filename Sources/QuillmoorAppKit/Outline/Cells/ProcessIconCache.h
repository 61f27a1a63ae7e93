// Row pictures without blocking the GUI thread: application icons are read from the engine's private icon
// folder on a worker and handed back queued; until one is ready, and for processes without an
// application, the terminal or daemon symbol stands in. A failed read is tried again after a short time.
#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>

#include "Outline/Cells/ProcessIconResolver.h"

namespace quillmoor::appkit {

class ProcessIconCache final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString iconFolder;                   // only files inside it are read
        std::function<qint64()> monotonicMs;  // the clock of the retry rule
        qint64 retryAfterMs = 30'000;
    };

    explicit ProcessIconCache(Options options, QObject *parent = nullptr);
    ~ProcessIconCache() override;

    // The shared cache over $XDG_CACHE_HOME/quillmoor/icons/v1 and the steady clock.
    static ProcessIconCache &shared();
    static QString defaultIconFolder();

    static constexpr int iconSize = 16;

    // Never waits: the loaded icon when there is one, else the stand-in symbol (loading starts in the
    // background). `symbolColor` tints the symbols; `devicePixelRatio` sizes the bitmaps.
    QPixmap icon(const ProcessIconRequest &request, const QColor &symbolColor, qreal devicePixelRatio = 1.0);

    bool hasIcon(const QString &cacheKey) const { return icons_.contains(cacheKey); }
    bool isLoading(const QString &cacheKey) const { return loading_.contains(cacheKey); }
    // Waits for the running reads; for tests and shutdown.
    void waitForLoads();

    // The file path an icon reference stands for, when it is a file URL inside `folder`; resolves links,
    // so it touches the file system and runs on the worker.
    static std::optional<QString> containedPath(const QString &iconURI, const QString &folder);
    // Reads and scales one icon file; a null image when it cannot be read.
    static QImage readIcon(const QString &path, int pixelSize);

signals:
    // An application icon became available; rows with this key should repaint.
    void iconReady(const QString &cacheKey);

private:
    void startLoad(const QString &key, const QString &uri, int pixelSize);
    void finishLoad(const QString &key, const QImage &image);

    Options options_;
    QThreadPool pool_;
    QHash<QString, QPixmap> icons_;
    QSet<QString> loading_;
    QHash<QString, qint64> failedAt_;
};

}  // namespace quillmoor::appkit
