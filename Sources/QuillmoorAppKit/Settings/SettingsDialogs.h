// The modal panels the settings window opens, behind an interface so tests can answer them.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace quillmoor::appkit {

class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;
    // The chosen path, or none when the user cancelled.
    virtual std::optional<QString> chooseTextFileToSave(QWidget *parent, const QString &title,
                                                        const QString &proposedName) = 0;
    virtual void showWarning(QWidget *parent, const QString &text, const QString &informativeText) = 0;
    // With the system's handler for web addresses.
    virtual void openUrl(const QUrl &url) = 0;
};

// QFileDialog and QMessageBox.
class StandardSettingsDialogs final : public SettingsDialogs {
public:
    std::optional<QString> chooseTextFileToSave(QWidget *parent, const QString &title,
                                                const QString &proposedName) override;
    void showWarning(QWidget *parent, const QString &text, const QString &informativeText) override;
    void openUrl(const QUrl &url) override;
};

}  // namespace quillmoor::appkit
