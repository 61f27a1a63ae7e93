/*
 * Chooses the text shown for an outcome: refusals of a fixed kind are looked up by key, while a
 * failure shows the message it already carries.
 */
#include "Control/ProcessControlOutcome.h"

#include "Inspection/InspectorTexts.h"

namespace quillmoor::core {

QString ProcessControlOutcome::localizedErrorMessage() const {
    switch (kind_) {
    case Kind::success: return {};
    case Kind::permissionDenied: return inspectorText("processControl.error.permissionDenied");
    case Kind::processNotFound: return inspectorText("processControl.error.notFound");
    case Kind::invalidTarget: return inspectorText("processControl.error.invalidTarget");
    case Kind::failed: return message_;
    }
    return message_;
}

}  // namespace quillmoor::core
