// The list of recently opened snapshot documents, behind a seam.
#pragma once

#include <QString>
#include <QStringList>

namespace quillmoor::appkit {

class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    virtual void noteDocument(const QString &path) = 0;
    virtual QStringList documents() const = 0;  // newest first
};

// Kept in the application's settings, newest first, without repeats. A list that cannot be written is
// logged; noting a document never fails the action that opened or saved it. Noting returns at once and
// writes on a file worker; reading the list reads the file, so it is not for the GUI thread.
class SettingsRecentDocuments final : public RecentDocuments {
public:
    static constexpr qsizetype capacity = 10;
    static inline const QString key = QStringLiteral("qlm.recentDocuments");
    SettingsRecentDocuments();                          // the application's settings file
    explicit SettingsRecentDocuments(QString fileName);  // a settings file in the native format
    void noteDocument(const QString &path) override;
    QStringList documents() const override;

private:
    static void note(const QString &fileName, const QString &path);

    QString fileName_;
};

}  // namespace quillmoor::appkit
