#include "ZephCore/StructuredParsers/LibXml2Library.h"

#include "Platform/Unicode.h"

#include <libxml/xmlerror.h>

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace ZephCore::detail {

namespace {

struct ParserContextRelease {
    const LibXml2* library;
    void operator()(xmlParserCtxt* context) const noexcept { library->freeParserCtxt(context); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextRelease>;

// Short texts are kept inside their nodes rather than in blocks of their own: the tree is only
// read once parsed, and a large document then needs far fewer allocations.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// libxml2's message with each word cut to a readable length: it names what it read, and a name
// may run to 50,000 characters.
std::string readableMessage(std::string_view message)
{
    std::string text;
    for (std::size_t start = 0; start <= message.size();) {
        const std::size_t end = std::min(message.find(' ', start), message.size());
        text += Platform::excerpt(message.substr(start, end - start));
        if (end < message.size())
            text += ' ';
        start = end + 1;
    }
    return text;
}

// What a read keeps beside libxml2's context.
struct ReadState {
    const LibXml2* library = nullptr;
    std::string* error = nullptr;
    getEntitySAXFunc getEntity = nullptr;
};

// Keeps the first fatal error: libxml2 reads on after it, and later errors are its echoes.
void keepFirstFatalError(void* data, xmlErrorPtr error)
{
    auto* context = static_cast<xmlParserCtxtPtr>(data);
    std::string* first = static_cast<ReadState*>(context->_private)->error;
    if (first->empty() && error && error->level == XML_ERR_FATAL && error->message)
        *first = readableMessage(error->message);
}

// An entity the document may declare where it is not read becomes one declared empty; where it
// must be declared in the document, or in a declaration, it stays unknown.
xmlEntityPtr entityOrEmptyStandIn(void* data, const xmlChar* name)
{
    auto* context = static_cast<xmlParserCtxtPtr>(data);
    const auto* state = static_cast<ReadState*>(context->_private);
    xmlEntityPtr entity = state->getEntity(data, name);
    if (entity || context->inSubset != 0 || context->standalone == 1
        || (context->hasExternalSubset == 0 && context->hasPErefs == 0) || !context->myDoc
        || !context->myDoc->intSubset)
        return entity;
    return state->library->addDocEntity(context->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
        reinterpret_cast<const xmlChar*>(""));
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

} // namespace

const LibXml2* libXml2()
{
    static const std::optional<LibXml2> loaded = []() -> std::optional<LibXml2> {
        void* library = nullptr;
        // Never closed: parsers on other threads may be using it until the process ends.
        for (const char* name : { "libxml2.so.2", "libxml2.so.16", ZEPH_LIBXML2_LIBRARY }) {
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
        bind(functions.newDocText, "xmlNewDocText");
        bind(functions.addChild, "xmlAddChild");
        bind(functions.addDocEntity, "xmlAddDocEntity");
        bind(functions.saveToIO, "xmlSaveToIO");
        bind(functions.saveDoc, "xmlSaveDoc");
        bind(functions.saveFlush, "xmlSaveFlush");
        bind(functions.saveClose, "xmlSaveClose");
        bind(functions.setGenericErrorFunc, "xmlSetGenericErrorFunc");
        functions.freeLocation = reinterpret_cast<xmlFreeFunc* (*)()>(::dlsym(library, "__xmlFree"));
        functions.freeVariable = reinterpret_cast<xmlFreeFunc*>(::dlsym(library, "xmlFree"));
        if (!complete || (!functions.freeLocation && !functions.freeVariable))
            return std::nullopt;
        functions.initParser();
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

namespace {

// Reads the text as from a file, with or without building its tree.
XmlDocument readXml(const LibXml2& library, std::string_view utf8, bool buildTree,
    bool declareUnknownEntities, std::string& error)
{
    XmlDocument document(nullptr, XmlDocumentRelease { &library });
    // libxml2 takes a NUL after the root element for the end of the text and drops what follows.
    // XML has no such character: it is refused wherever it stands, as libxml2 refuses it in an
    // element.
    if (utf8.find('\0') != std::string_view::npos) {
        error = "Char 0x0 out of allowed range";
        return document;
    }
    const ParserContext context(library.newParserCtxt(), ParserContextRelease { &library });
    if (!context) {
        error = "Out of memory.";
        return document;
    }
    ReadState state { &library, &error, context->sax->getEntity };
    context->_private = &state;
    context->sax->serror = keepFirstFatalError;
    if (declareUnknownEntities && state.getEntity)
        context->sax->getEntity = entityOrEmptyStandIn;
    if (!buildTree) {
        // The parser checks nesting, names and attributes itself; these only build nodes. The
        // document's own declarations (its internal subset) are still kept, so entity references
        // are judged as in a full read.
        xmlSAXHandler& sax = *context->sax;
        sax.startElementNs = nullptr;
        sax.endElementNs = nullptr;
        sax.characters = nullptr;
        sax.ignorableWhitespace = nullptr;
        sax.cdataBlock = nullptr;
        sax.comment = nullptr;
        sax.processingInstruction = nullptr;
        sax.reference = nullptr;
    }
    // Read in chunks, as from a file: libxml2 copies a memory buffer whole before parsing it.
    std::string_view unread = utf8;
    const auto read = [](void* source, char* buffer, int length) {
        auto* rest = static_cast<std::string_view*>(source);
        const std::size_t count = std::min(rest->size(), static_cast<std::size_t>(length));
        std::copy_n(rest->data(), count, buffer);
        rest->remove_prefix(count);
        return static_cast<int>(count);
    };
    document.reset(library.ctxtReadIO(context.get(), read, nullptr, &unread, nullptr,
        declaresOtherEncoding(utf8) ? "UTF-8" : nullptr, parseOptions));
    if (!context->wellFormed)
        document.reset();
    if (!document) {
        if (error.empty())
            error = "Document is not well-formed.";
        error.erase(error.find_last_not_of(" \n") + 1);
    }
    return document;
}

} // namespace

ParsedXml parseXml(const LibXml2& library, std::string_view utf8, bool declareUnknownEntities)
{
    ParsedXml parsed(library);
    parsed.document = readXml(library, utf8, true, declareUnknownEntities, parsed.error);
    return parsed;
}

bool isWellFormedXml(const LibXml2& library, std::string_view utf8)
{
    std::string error;
    return readXml(library, utf8, false, false, error) != nullptr;
}

} // namespace ZephCore::detail
