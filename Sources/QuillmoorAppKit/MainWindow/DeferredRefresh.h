// Runs a refresh once on the next event-loop turn however many changes were announced before it: the
// store announces a change before it happens, so reading at once would read the old values.
#pragma once

#include <QObject>

#include <functional>

namespace quillmoor::appkit {

class DeferredRefresh final : public QObject {
    Q_OBJECT
public:
    DeferredRefresh(std::function<void()> refresh, QObject *parent);

    void schedule();

private:
    void run();

    std::function<void()> refresh_;
    bool scheduled_ = false;
};

}  // namespace quillmoor::appkit
