/*
 * Decodes arbitrary bytes to text and runs the Mermaid, SVG and fence checks on it, for crashes
 * only. Bytes the decoder refuses are replaced by the text of a default DecodedText.
 */
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Preview/MarkdownRenderer.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text
        = Quorvane::TextDecoder::decode({ data, size }).value_or(Quorvane::DecodedText {}).text;
    (void)Quorvane::MermaidRenderer::looksLikeMermaid(text);
    (void)Quorvane::SVGRenderer::looksLikeSVG(text);
    (void)Quorvane::MarkdownRenderer::containsMermaidFence(text);
    return 0;
}
