/*
 * Gives each kind of counted work its display text, which can differ from the enumerator:
 * modelDataCall is shown as "dataCalls".
 */
#include "Instrumentation/PollWorkCounters.h"

namespace quillmoor::core {

const char *PollWorkCounters::name(Work work) {
    switch (work) {
    case Work::treeDiff: return "treeDiffs";
    case Work::outlineUpdatePass: return "outlinePasses";
    case Work::inspectorInputBuild: return "inspectorInputBuilds";
    case Work::modelDataCall: return "dataCalls";
    case Work::modelDataRowCopy: return "dataRowCopies";
    case Work::modelDataHistoryCopy: return "dataHistoryCopies";
    case Work::figureFormat: return "figureFormats";
    case Work::nameCellBuild: return "nameCellBuilds";
    // Marks the number of kinds and is no work itself, so it gets the empty text below.
    case Work::count: break;
    }
    return "";
}

}  // namespace quillmoor::core
