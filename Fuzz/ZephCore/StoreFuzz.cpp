#include "Platform/Unicode.h"
#include "ZephCore/Commands/SettingsCommand.h"
#include "ZephCore/Environment/Store.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Whatever decodes must write and read back.
    if (const std::optional<ZephCore::Store> store = ZephCore::decodeStore(text)) {
        if (!ZephCore::decodeStore(ZephCore::encodeStore(*store)))
            __builtin_trap();
    }
    // Every typed value has a form the file can hold.
    if (Platform::isValidUtf8(text)) {
        ZephCore::Store typed;
        typed.values["x"] = ZephCore::inferredValue(text);
        (void)ZephCore::valueText(typed.values["x"]);
        if (!ZephCore::decodeStore(ZephCore::encodeStore(typed)))
            __builtin_trap();
    }
    return 0;
}
