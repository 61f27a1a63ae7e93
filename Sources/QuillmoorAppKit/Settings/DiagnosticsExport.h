// The two ways out for diagnostics: the application's full report to the clipboard, and the helper's own
// report to a text file the user picks.
#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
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

    // Writes the text to the path and gives the reason of a failure; runs on a file worker and may block.
    using Writer = std::function<std::optional<QString>(const QString &path, const QString &text)>;

    // Both return at once; the report is gathered first and the rest happens when it arrives. The chosen
    // file is written on a file worker (its folder may sit on a mount that never answers); a failure is
    // shown when the write returns, provided this window is still there.
    void copyToClipboard();
    void saveHelperReport();

    // Production: writeText.
    void setWriter(Writer writer) { writer_ = std::move(writer); }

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
    void saveFailed(const QString &path, const QString &reason);

    SettingsSession &session_;
    HelperRegistration &helper_;
    SettingsDialogs &dialogs_;
    QLocale locale_;
    QPointer<QWidget> window_;
    bool copied_ = false;
    Writer writer_ = &DiagnosticsExport::writeText;
};

}  // namespace quillmoor::appkit
