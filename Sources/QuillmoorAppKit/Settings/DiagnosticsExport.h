// The two ways out for diagnostics: the application's full report to the clipboard, and the helper's own
// report to a text file the user picks.
#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace quillmoor::appkit {

class HelperRegistration;
class SettingsDialogs;
class SettingsSession;

class DiagnosticsExport final : public QObject {
    Q_OBJECT
public:
    static inline const QString proposedFileName = QStringLiteral("quillmoor-helper-diagnostics.txt");

    DiagnosticsExport(SettingsSession &session, HelperRegistration &helper, SettingsDialogs &dialogs,
                      const QLocale &locale, QWidget *window);

    // Both return at once; the report is gathered first and the rest happens when it arrives.
    void copyToClipboard();
    void saveHelperReport();

    // Turns true after the first copy and stays so for the life of the settings window.
    bool diagnosticsCopied() const { return copied_; }

    // Replaces the file whole, in UTF-8 without a byte-order mark; on failure nothing is left behind and the
    // reason is returned.
    static std::optional<QString> writeText(const QString &path, const QString &text);

signals:
    void diagnosticsCopiedChanged();

private:
    void copy(const QString &report);
    void save(const QString &report);

    SettingsSession &session_;
    HelperRegistration &helper_;
    SettingsDialogs &dialogs_;
    QLocale locale_;
    QPointer<QWidget> window_;
    bool copied_ = false;
};

}  // namespace quillmoor::appkit
