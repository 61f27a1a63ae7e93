// Taking a saved snapshot of the live tree, and the name it gets by default.
#include <QLocale>
#include <QTimeZone>

#include "Localization/ProcessStartTimeFormat.h"
#include "Snapshots/SavedTreeSnapshot.h"
#include "Store/ProcessStore.h"
#include "Support/WallClock.h"

namespace quillmoor::core {

// Takes the time from the system clock; pass a clock to the other overload to control it.
SavedTreeSnapshot SavedTreeSnapshot::capture(const ProcessStore &store, const QString &name) {
    return capture(store, name, SystemWallClock::instance());
}

// The id is new on each call, so two captures of an unchanged tree still compare unequal.
SavedTreeSnapshot SavedTreeSnapshot::capture(const ProcessStore &store, const QString &name, const WallClock &clock) {
    return {QUuid::createUuid(), name, clock.now(), store.processSummariesForCapture()};
}

QString SavedTreeSnapshot::defaultName(const QDateTime &date) {
    return defaultName(date, QLocale(), QTimeZone::systemTimeZone());
}

QString SavedTreeSnapshot::defaultName(const QDateTime &date, const QLocale &locale, const QTimeZone &zone) {
    // Converted before splitting, so that date and time belong to the same zone: 23:30 UTC on 31
    // March is 01:30 on 1 April at UTC+2.
    const QDateTime local = date.toTimeZone(zone);
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), ProcessStartTimeFormat::mediumTimeFormat(locale));
}

}  // namespace quillmoor::core
