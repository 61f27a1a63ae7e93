// A short zoom-and-fade entrance the first time a widget is shown, never again once the caller's flag
// records that it played; reduce motion shows the widget at once.
#pragma once

#include <QGraphicsEffect>
#include <QObject>
#include <functional>

class QVariantAnimation;

namespace quillmoor::design {

// A Boolean owned by the caller that outlives the widget.
struct FlagBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
    static FlagBinding to(bool &flag) {
        return {[&flag] { return flag; }, [&flag](bool value) { flag = value; }};
    }
};

// Draws its widget scaled from 96 % and faded by `progress` (0 hidden, 1 as is).
class EntranceEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit EntranceEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}
    double progress() const { return progress_; }
    void setProgress(double progress);

protected:
    void draw(QPainter *painter) override;

private:
    double progress_ = 0;
};

class OneShotEntrance final : public QObject {
    Q_OBJECT
public:
    struct Step {
        bool recordPlayed;
        bool animate;
        bool operator==(const Step &) const = default;
    };
    // What happens when the widget comes on screen; the entrance counts as played when it starts.
    static Step onAppear(bool didPlay, bool reduceMotion);

    // Owned by `target`; the widget stays invisible until its first show.
    static OneShotEntrance *apply(QWidget *target, FlagBinding didPlay, bool reduceMotion);

    bool isVisible() const { return visible_; }
    double progress() const;
    QVariantAnimation *animation() const { return animation_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OneShotEntrance(QWidget *target, FlagBinding didPlay, bool reduceMotion);
    void appear();

    QWidget *target_;
    FlagBinding didPlay_;
    bool reduceMotion_;
    bool visible_ = false;
    EntranceEffect *effect_ = nullptr;
    QVariantAnimation *animation_ = nullptr;
};

} // namespace quillmoor::design
