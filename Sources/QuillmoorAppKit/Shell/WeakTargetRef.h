// A non-owning reference to the external action target that notices when a QObject target goes away.
// A target that is not a QObject must be cleared before it is destroyed.
#pragma once

#include <QObject>
#include <QPointer>

#include "Shell/ExternalActionTarget.h"

namespace quillmoor::appkit {

class WeakTargetRef {
public:
    void set(ExternalActionTarget *target) {
        target_ = target;
        lifetime_ = dynamic_cast<QObject *>(target);
        tracksLifetime_ = lifetime_ != nullptr;
    }
    void clear() { set(nullptr); }
    ExternalActionTarget *get() const {
        if (target_ == nullptr || (tracksLifetime_ && lifetime_.isNull())) {
            return nullptr;
        }
        return target_;
    }

private:
    ExternalActionTarget *target_ = nullptr;
    QPointer<QObject> lifetime_;
    bool tracksLifetime_ = false;
};

}  // namespace quillmoor::appkit
