// One thing that a request from outside the main window asks of the application: a document opened
// with it, a desktop action, a D-Bus call.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

#include "Control/ProcessControlSignalKind.h"
#include "Inspection/ProcessLookupService.h"
#include "Model/ProcessIdentity.h"

namespace quillmoor::appkit {

struct ExternalActionRequest {
    enum class Kind : uint8_t { openSnapshot, inspect, search, handoffSample, handoffKill, revealExecutable };

    Kind kind = Kind::search;
    QUrl url;                          // openSnapshot: a local file URL
    core::ProcessLookupQuery query;    // inspect
    QString text;                      // search, as given (not trimmed)
    core::ProcessIdentity identity;    // handoffSample, handoffKill, revealExecutable
    core::ProcessControlSignalKind signal = core::ProcessControlSignalKind::terminate;  // handoffKill

    static ExternalActionRequest openSnapshot(QUrl url) {
        ExternalActionRequest r;
        r.kind = Kind::openSnapshot;
        r.url = std::move(url);
        return r;
    }
    static ExternalActionRequest inspect(core::ProcessLookupQuery query) {
        ExternalActionRequest r;
        r.kind = Kind::inspect;
        r.query = std::move(query);
        return r;
    }
    static ExternalActionRequest search(QString text) {
        ExternalActionRequest r;
        r.kind = Kind::search;
        r.text = std::move(text);
        return r;
    }
    static ExternalActionRequest handoffSample(core::ProcessIdentity identity) {
        ExternalActionRequest r;
        r.kind = Kind::handoffSample;
        r.identity = identity;
        return r;
    }
    static ExternalActionRequest handoffKill(core::ProcessIdentity identity, core::ProcessControlSignalKind signal) {
        ExternalActionRequest r;
        r.kind = Kind::handoffKill;
        r.identity = identity;
        r.signal = signal;
        return r;
    }
    static ExternalActionRequest revealExecutable(core::ProcessIdentity identity) {
        ExternalActionRequest r;
        r.kind = Kind::revealExecutable;
        r.identity = identity;
        return r;
    }

    bool operator==(const ExternalActionRequest &) const = default;
};

}  // namespace quillmoor::appkit
