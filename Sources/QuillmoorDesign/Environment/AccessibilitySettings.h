// The two accessibility display settings the design module honours. Linux desktops expose no common
// switch for either, so both start off; whoever can read a real setting writes it here at start-up.
#pragma once

#include <QObject>

namespace quillmoor::design {

class AccessibilitySettings final : public QObject {
    Q_OBJECT
public:
    static AccessibilitySettings &shared();

    bool reduceMotion() const { return reduceMotion_; }
    bool increaseContrast() const { return increaseContrast_; }
    void setReduceMotion(bool on);
    void setIncreaseContrast(bool on);

signals:
    void changed();

private:
    AccessibilitySettings() = default;
    bool reduceMotion_ = false;
    bool increaseContrast_ = false;
};

} // namespace quillmoor::design
