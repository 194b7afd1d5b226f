#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"
#include "Platform/UniqueHandle.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <mutex>

namespace ZephCore::detail {

namespace {

using ParserContext = Platform::UniqueHandle<xmlParserCtxt, xmlFreeParserCtxt>;
using XmlDocument = Platform::UniqueHandle<xmlDoc, xmlFreeDoc>;

// Closing flushes what is left and frees the context.
using SaveContext = Platform::UniqueHandle<xmlSaveCtxt, xmlSaveClose>;

// No network, no external DTD, entities kept as references; errors are collected, not printed.
// Short texts are kept inside their nodes rather than in blocks of their own: the tree is only
// read once parsed, and a large document then needs far fewer allocations.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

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

bool equalsIgnoringAsciiCase(std::string_view lhs, std::string_view rhs)
{
    return lhs.size() == rhs.size() && std::equal(lhs.begin(), lhs.end(), rhs.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    });
}

// Whether the XML declaration names an encoding other than UTF-8. The text is Unicode already,
// so such a document is read as UTF-8 all the same; forcing that costs libxml2 a conversion
// pass, so it is done only when needed.
bool declaresOtherEncoding(std::string_view xml)
{
    if (!xml.starts_with("<?xml"))
        return false;
    const std::string_view declaration = xml.substr(0, xml.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return false;
    const std::size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos)
        return true;
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    const std::string_view value = declaration.substr(quote + 1, close - quote - 1);
    return !equalsIgnoringAsciiCase(value, "UTF-8") && !equalsIgnoringAsciiCase(value, "UTF8");
}

ParsedXml parseXml(std::string_view utf8)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    ParsedXml parsed;
    const ParserContext context(xmlNewParserCtxt());
    if (!context) {
        parsed.error = "Out of memory.";
        return parsed;
    }
    context->_private = &parsed.error;
    context->sax->serror = keepFirstFatalError;
    // Read in chunks, as from a file: libxml2 copies a memory buffer whole before parsing it.
    std::string_view unread = utf8;
    const auto read = [](void* source, char* buffer, int length) {
        auto* rest = static_cast<std::string_view*>(source);
        const std::size_t count = std::min(rest->size(), static_cast<std::size_t>(length));
        std::copy_n(rest->data(), count, buffer);
        rest->remove_prefix(count);
        return static_cast<int>(count);
    };
    parsed.document.reset(xmlCtxtReadIO(context.get(), read, nullptr, &unread, nullptr,
        declaresOtherEncoding(utf8) ? "UTF-8" : nullptr, parseOptions));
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
        // The declaration names the encoding the text is in now: UTF-8.
        xmlDoc* document = parsed.document.get();
        xmlFree(const_cast<xmlChar*>(document->encoding));
        document->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        std::string out;
        Platform::reserveLargeUpTo(out, trimmed.size() + trimmed.size() / 2);
        const auto write = [](void* sink, const char* buffer, int length) {
            static_cast<std::string*>(sink)->append(buffer, static_cast<std::size_t>(length));
            return length;
        };
        const SaveContext saver(xmlSaveToIO(write, nullptr, &out, nullptr, XML_SAVE_FORMAT));
        if (!saver || xmlSaveDoc(saver.get(), document) < 0 || xmlSaveFlush(saver.get()) < 0
            || !Platform::isValidUtf8(out))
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
