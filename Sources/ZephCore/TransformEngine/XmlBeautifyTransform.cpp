#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <type_traits>

namespace ZephCore::detail {

namespace {

// libxml2 is opened the first time a text that begins with '<' is parsed: most runs, and every
// launch of the window, never parse one and so never map it.
struct LibXml2 {
    decltype(&::xmlInitParser) initParser = nullptr;
    decltype(&::xmlNewParserCtxt) newParserCtxt = nullptr;
    decltype(&::xmlFreeParserCtxt) freeParserCtxt = nullptr;
    decltype(&::xmlCtxtReadIO) ctxtReadIO = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    decltype(&::xmlStrdup) strdup = nullptr;
    decltype(&::xmlSaveToIO) saveToIO = nullptr;
    decltype(&::xmlSaveDoc) saveDoc = nullptr;
    decltype(&::xmlSaveFlush) saveFlush = nullptr;
    decltype(&::xmlSaveClose) saveClose = nullptr;
    // The library's release function: a variable, reached through a function where it is per thread.
    xmlFreeFunc* (*freeLocation)() = nullptr;
    xmlFreeFunc* freeVariable = nullptr;

    void release(void* memory) const { (freeLocation ? *freeLocation() : *freeVariable)(memory); }
};

// None when the library cannot be opened or lacks a function used here.
const LibXml2* libXml2()
{
    static const std::optional<LibXml2> loaded = []() -> std::optional<LibXml2> {
        void* library = nullptr;
        // Never closed: parsers on other threads may be using it until the process ends.
        for (const char* name : {"libxml2.so.2", "libxml2.so.16", ZEPH_LIBXML2_LIBRARY}) {
            if ((library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        }
        if (!library)
            return std::nullopt;
        LibXml2 functions;
        bool complete = true;
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function;
        };
        bind(functions.initParser, "xmlInitParser");
        bind(functions.newParserCtxt, "xmlNewParserCtxt");
        bind(functions.freeParserCtxt, "xmlFreeParserCtxt");
        bind(functions.ctxtReadIO, "xmlCtxtReadIO");
        bind(functions.freeDoc, "xmlFreeDoc");
        bind(functions.strdup, "xmlStrdup");
        bind(functions.saveToIO, "xmlSaveToIO");
        bind(functions.saveDoc, "xmlSaveDoc");
        bind(functions.saveFlush, "xmlSaveFlush");
        bind(functions.saveClose, "xmlSaveClose");
        functions.freeLocation = reinterpret_cast<xmlFreeFunc* (*)()>(::dlsym(library, "__xmlFree"));
        functions.freeVariable = reinterpret_cast<xmlFreeFunc*>(::dlsym(library, "xmlFree"));
        if (!complete || (!functions.freeLocation && !functions.freeVariable))
            return std::nullopt;
        functions.initParser();
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

const LibXml2& requireLibXml2()
{
    if (const LibXml2* library = libXml2())
        return *library;
    throw TransformError::internalError("The XML library (libxml2) could not be loaded.");
}

struct ParserContextRelease {
    const LibXml2* library;
    void operator()(xmlParserCtxt* context) const noexcept { library->freeParserCtxt(context); }
};
struct DocumentRelease {
    const LibXml2* library;
    void operator()(xmlDoc* document) const noexcept { library->freeDoc(document); }
};
// Closing flushes what is left and frees the context.
struct SaveContextRelease {
    const LibXml2* library;
    void operator()(xmlSaveCtxt* context) const noexcept { library->saveClose(context); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextRelease>;
using XmlDocument = std::unique_ptr<xmlDoc, DocumentRelease>;
using SaveContext = std::unique_ptr<xmlSaveCtxt, SaveContextRelease>;

// No network, no external DTD, entities kept as references; errors are collected, not printed.
// Short texts are kept inside their nodes rather than in blocks of their own: the tree is only
// read once parsed, and a large document then needs far fewer allocations.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

struct ParsedXml {
    explicit ParsedXml(const LibXml2& library) : document(nullptr, DocumentRelease{&library}) {}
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

ParsedXml parseXml(const LibXml2& library, std::string_view utf8)
{
    ParsedXml parsed(library);
    const ParserContext context(library.newParserCtxt(), ParserContextRelease{&library});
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
    parsed.document.reset(library.ctxtReadIO(context.get(), read, nullptr, &unread, nullptr,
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
    const LibXml2* library = libXml2();
    if (!library)
        return TransformApplicability::unavailable("The XML library (libxml2) could not be loaded.");
    if (!parseXml(*library, trimmed).document)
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
        const LibXml2& library = requireLibXml2();
        const ParsedXml parsed = parseXml(library, trimmed);
        if (!parsed.document)
            throw TransformError::invalidInput("Invalid XML: " + parsed.error);
        // The declaration names the encoding the text is in now: UTF-8.
        xmlDoc* document = parsed.document.get();
        library.release(const_cast<xmlChar*>(document->encoding));
        document->encoding = library.strdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        std::string out;
        Platform::reserveLargeUpTo(out, trimmed.size() + trimmed.size() / 2);
        const auto write = [](void* sink, const char* buffer, int length) {
            static_cast<std::string*>(sink)->append(buffer, static_cast<std::size_t>(length));
            return length;
        };
        const SaveContext saver(library.saveToIO(write, nullptr, &out, nullptr, XML_SAVE_FORMAT),
                                SaveContextRelease{&library});
        if (!saver || library.saveDoc(saver.get(), document) < 0 || library.saveFlush(saver.get()) < 0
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
