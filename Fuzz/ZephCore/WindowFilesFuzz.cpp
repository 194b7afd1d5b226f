/*
 * Tries the same bytes as a window record and as a configuration; the second has no result to
 * compare and runs for crashes only.
 */
#include "ZephCore/WindowSnapping/TessalineConfig.h"
#include "ZephCore/WindowSnapping/WindowState.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A window record that decodes must write and read back unchanged.
    if (const std::optional<ZephCore::WindowState> state = ZephCore::decodeWindowState(text)) {
        // Compares optionals, so a second decode that fails is a difference too.
        if (ZephCore::decodeWindowState(ZephCore::encodeWindowState(*state)) != state)
            __builtin_trap();
    }
    (void)ZephCore::decodeTessalineConfig(text);
    return 0;
}
