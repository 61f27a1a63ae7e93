// Placeholder for an area whose content is still being fetched. The spinner gives way to a still symbol
// under reduce motion or in UI-test mode, re-read whenever either changes.
#pragma once

#include "Views/StatePlaceholder.h"

class QLabel;

namespace quillmoor::design {

class ActivityIndicator;

class LoadingStateView : public StatePlaceholder {
    Q_OBJECT
public:
    LoadingStateView(const QString &title, const std::optional<QString> &bodyText, QWidget *parent = nullptr);

    bool showsStillIndicator() const;
    static bool usesStillIndicator(bool reduceMotion, bool uiTestMode) { return reduceMotion || uiTestMode; }

protected:
    bool event(QEvent *event) override;
    void applyStyles() override;

private:
    void refreshIndicator();
    ActivityIndicator *spinner_ = nullptr;
    QLabel *still_ = nullptr;
};

} // namespace quillmoor::design
