// XDG desktop entries and the program of their Exec line.
#include "FuzzSupport.h"
#include "icons/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace quillmoor::native;
    const std::string_view text = quillmoor::fuzz::text(data, size);
    if (const auto entry = DesktopEntry::parse(text)) (void)entry->program();
    (void)firstExecArgument(text);
    return 0;
}
