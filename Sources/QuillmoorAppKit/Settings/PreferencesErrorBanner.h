// The text of a failed helper operation, verbatim, in the danger colour; it wraps and never truncates.
#pragma once

#include <QLabel>

namespace quillmoor::appkit {

class PreferencesErrorBanner final : public QLabel {
    Q_OBJECT
public:
    explicit PreferencesErrorBanner(const QString &message = {}, QWidget *parent = nullptr);
    QString message() const { return text(); }
    void setMessage(const QString &message) { setText(message); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();
    bool applying_ = false;
};

}  // namespace quillmoor::appkit
