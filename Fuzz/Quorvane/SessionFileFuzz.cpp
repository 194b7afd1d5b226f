/*
 * Decodes arbitrary bytes as a session file and, when a file comes out, reads the text of each
 * editor payload present and encodes the file again, for crashes only.
 */
#include "Quorvane/Core/Session/QuorvaneSessionFile.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Quorvane::SessionFileReading reading = Quorvane::QuorvaneSessionFile::decodeJSON(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (reading.file) {
        for (const Quorvane::QuorvaneSessionDocument& entry : reading.file->documents) {
            if (entry.editorPayload)
                (void)entry.editorPayload->text();
        }
        (void)reading.file->encodeJSON();
    }
    return 0;
}
