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

// Kept in the application's settings, newest first, without repeats.
class SettingsRecentDocuments final : public RecentDocuments {
public:
    static constexpr qsizetype capacity = 10;
    static inline const QString key = QStringLiteral("qlm.recentDocuments");
    void noteDocument(const QString &path) override;
    QStringList documents() const override;
};

}  // namespace quillmoor::appkit
