#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/Unicode.h"
#include "Platform/UniqueHandle.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <mutex>

namespace ZephCore::detail {

namespace {

using ParserContext = Platform::UniqueHandle<xmlParserCtxt, xmlFreeParserCtxt>;
using XmlDocument = Platform::UniqueHandle<xmlDoc, xmlFreeDoc>;

// xmlFree is a variable, not a function.
struct XmlFree {
    void operator()(xmlChar* memory) const noexcept { xmlFree(memory); }
};
using XmlBuffer = std::unique_ptr<xmlChar, XmlFree>;

// No network, no external DTD, entities kept as references; errors are collected, not printed.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct ParsedXml {
    XmlDocument document;
    std::string error; // libxml2's description of the first fatal error, when parsing failed
};

// Keeps the first fatal error: libxml2 reads on after it, and later errors are its echoes.
void keepFirstFatalError(void* data, xmlErrorPtr error)
{
    auto* context = static_cast<xmlParserCtxtPtr>(data);
    auto* first = static_cast<std::string*>(context->_private);
    if (first->empty() && error && error->level == XML_ERR_FATAL && error->message)
        *first = error->message;
}

// The text is Unicode already, so the bytes are read as UTF-8 whatever a declaration says.
ParsedXml parseXml(std::string_view utf8)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    ParsedXml parsed;
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        parsed.error = "Document is too large.";
        return parsed;
    }
    const ParserContext context(xmlNewParserCtxt());
    if (!context) {
        parsed.error = "Out of memory.";
        return parsed;
    }
    context->_private = &parsed.error;
    context->sax->serror = keepFirstFatalError;
    parsed.document.reset(xmlCtxtReadMemory(
        context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", parseOptions));
    if (!context->wellFormed)
        parsed.document.reset();
    if (!parsed.document) {
        if (parsed.error.empty())
            parsed.error = "Document is not well-formed.";
        parsed.error.erase(parsed.error.find_last_not_of(" \n") + 1);
    }
    return parsed;
}

TransformApplicability xmlVerdict(std::string_view text)
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return TransformApplicability::unavailable("Empty input.");
    if (trimmed.front() != '<')
        return TransformApplicability::unavailable("Does not begin with '<'.");
    if (!Platform::isValidUtf8(trimmed))
        return TransformApplicability::unavailable("Not valid UTF-8.");
    if (!parseXml(trimmed).document)
        return TransformApplicability::unavailable("Not well-formed XML.");
    return TransformApplicability::primary();
}

class XmlBeautifyTransform final : public BuiltinTransform {
public:
    XmlBeautifyTransform()
        : BuiltinTransform("xml.beautify", "XML Beautify",
            { TextKind::xml, TextKind::html, TextKind::plain, TextKind::unknown }, TextKind::xml)
    {
    }

    using BuiltinTransform::transform;

    TransformApplicability canApply(std::string_view text) const override { return xmlVerdict(text); }

    // White space is preserved, so libxml2 indents only elements that hold no text of their own.
    std::string transform(std::string_view text, const TransformOptions&) const override
    {
        const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
        if (!Platform::isValidUtf8(trimmed))
            throw TransformError::invalidInput("Input is not valid UTF-8.");
        const ParsedXml parsed = parseXml(trimmed);
        if (!parsed.document)
            throw TransformError::invalidInput("Invalid XML: " + parsed.error);
        xmlChar* written = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(parsed.document.get(), &written, &size, "UTF-8", 1);
        const XmlBuffer buffer(written);
        if (!buffer || size < 0)
            throw TransformError::internalError("Failed to encode beautified XML.");
        std::string out(reinterpret_cast<const char*>(buffer.get()), static_cast<std::size_t>(size));
        if (!Platform::isValidUtf8(out))
            throw TransformError::internalError("Failed to encode beautified XML.");
        return out;
    }
};

} // namespace

TransformPointer makeXmlBeautifyTransform()
{
    return std::make_shared<XmlBeautifyTransform>();
}

} // namespace ZephCore::detail
