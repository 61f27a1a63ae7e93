// Whether requests that act on the main window's live tree can be carried out: once the tree has shown its
// first rows, or while none can come (polling stopped, the poll failing). Until then they wait, so that a
// request made as the program starts acts on the tree the user is about to see, not on an empty one.
#pragma once

#include <QObject>

namespace quillmoor::appkit {

class LiveTreeGate final : public QObject {
    Q_OBJECT
public:
    explicit LiveTreeGate(bool open = false, QObject *parent = nullptr) : QObject(parent), open_(open) {}

    bool isOpen() const { return open_; }
    void setOpen(bool open) {
        if (open == open_) return;
        open_ = open;
        if (open_) emit opened();
    }

signals:
    void opened();

private:
    bool open_;
};

}  // namespace quillmoor::appkit
