// The spoken description of a process row for the screen reader, in plain English.
#pragma once

#include <QLocale>
#include <QString>

#include "Model/ProcessSummary.h"
#include "Model/RowPresentationState.h"

namespace quillmoor::core {

class ProcessRowAccessibility {
public:
    static QString voiceOverLabel(const ProcessSummary &summary, RowPresentationState rowState, bool pinned, bool restricted);
    // The memory part follows `locale`; everything else is fixed.
    static QString voiceOverLabel(const ProcessSummary &summary, RowPresentationState rowState, bool pinned, bool restricted,
                                  const QLocale &locale);
};

}  // namespace quillmoor::core
