/*
 * Decodes arbitrary bytes as a JSON payload and encodes whatever decodes; PayloadDecodingError is
 * the one accepted refusal.
 */
#include "Quorvane/Core/Document/InvocationPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const Quorvane::InvocationPayload payload = Quorvane::InvocationPayload::decodeJSON({ data, size });
        (void)payload.encodeJSON();
    } catch (const Quorvane::PayloadDecodingError&) {
    }
    return 0;
}
