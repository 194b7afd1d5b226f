/*
 * Decodes arbitrary bytes as a launch notification and drops the result, so only crashes count.
 */
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)Quorvane::QuorvaneLaunchForwarder::decodeNotification(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
