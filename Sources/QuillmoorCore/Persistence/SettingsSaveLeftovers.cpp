/*
 * Finds and deletes the temporaries that a killed settings save left in the settings folder. The
 * removal takes the writers' lock without waiting, opens the folder once and works through that
 * one descriptor, deleting an entry only if its name, file type and owner all fit. Failing to lock
 * or to open the folder gives 0, and an entry that cannot be examined or deleted is passed over.
 */
#include "Persistence/SettingsSaveLeftovers.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmoor::core {

namespace {

constexpr int kRandomLength = 6;

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

bool SettingsSaveLeftovers::isLeftoverName(const QString &name, const QString &settingsFileName) {
    // For "app.conf" (8 characters) only names of 8 + 1 + 6 = 15 can match, such as
    // "app.conf.aBcDeF". The length test also keeps the at() calls below in range.
    if (settingsFileName.isEmpty() || name.size() != settingsFileName.size() + 1 + kRandomLength) return false;
    if (!name.startsWith(settingsFileName) || name.at(settingsFileName.size()) != u'.') return false;
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i) {
        if (!isAsciiLetter(name.at(i))) return false;
    }
    return true;
}

int SettingsSaveLeftovers::remove(const QString &settingsPath) {
    // Qt writes beside the file a symbolic link points to, and locks the path it was given.
    QFileInfo target(settingsPath);
    if (target.isSymLink() && target.exists()) target = QFileInfo(target.canonicalFilePath());
    const QString fileName = target.fileName();
    QLockFile lock(settingsPath + QStringLiteral(".lock"));
    if (fileName.isEmpty() || !lock.tryLock(0)) return 0;

    const int dirFd = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    // On success the stream owns dirFd, so only the failure branch closes it directly.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    const uid_t self = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isLeftoverName(QFile::decodeName(entry->d_name), fileName)) continue;
        struct stat info {};
        // Examines a link itself, not its target, so a symbolic link fails the regular-file test
        // below.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != self) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);  // closes dirFd as well
    return removed;
}

}  // namespace quillmoor::core
