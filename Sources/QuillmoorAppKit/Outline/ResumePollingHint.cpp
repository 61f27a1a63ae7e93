/*
 * Substitutes all three parts in one arg() call, so a percent sign inside a translated menu title
 * is not taken for a placeholder.
 */
#include "Outline/ResumePollingHint.h"

#include "Localization/LocalizedText.h"

namespace quillmoor::appkit::ResumePollingHint {

QString sentence(const char *sentenceKey) {
    return core::text(sentenceKey)
        .arg(core::text("menu.polling"), core::text("menu.polling.resume"), key().toString(QKeySequence::NativeText));
}

}  // namespace quillmoor::appkit::ResumePollingHint
