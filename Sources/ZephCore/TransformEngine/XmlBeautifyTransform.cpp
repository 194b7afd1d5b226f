#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"
#include "ZephCore/StructuredParsers/LibXml2Library.h"
#include "ZephCore/TransformEngine/XmlBeautifyGuard.h"

#include <algorithm>
#include <memory>

namespace ZephCore::detail {

namespace {

const LibXml2& requireLibXml2()
{
    if (const LibXml2* library = libXml2())
        return *library;
    throw TransformError::internalError("The XML library (libxml2) could not be loaded.");
}

// Closing flushes what is left and frees the context.
struct SaveContextRelease {
    const LibXml2* library;
    void operator()(xmlSaveCtxt* context) const noexcept { library->saveClose(context); }
};
using SaveContext = std::unique_ptr<xmlSaveCtxt, SaveContextRelease>;

// Only what XML calls white space may stand around a document: a vertical tab or a no-break
// space there is libxml2's to refuse.
std::string_view trimmedXmlWhiteSpace(std::string_view text)
{
    constexpr std::string_view whiteSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

void ignoreMessage(void*, const char*, ...) { }

// A write refused at the output limit is ours to report: libxml2 would print it as an I/O error.
class QuietSaveErrors {
public:
    explicit QuietSaveErrors(const LibXml2& library)
        : library_(library)
    {
        library_.setGenericErrorFunc(nullptr, ignoreMessage);
    }
    QuietSaveErrors(const QuietSaveErrors&) = delete;
    QuietSaveErrors& operator=(const QuietSaveErrors&) = delete;
    ~QuietSaveErrors() { library_.setGenericErrorFunc(nullptr, nullptr); }

private:
    const LibXml2& library_;
};

// libxml2 checks each attribute of a start tag against the ones before it, so one tag's attributes
// cost their square. The verdict runs as the user types; past this many on one tag it is left to
// the transform itself, which runs off the window's thread.
constexpr std::size_t attributesCheckedAsTyped = 512;

// The most attributes on one start tag, counted in one pass as the equals signs outside quotes;
// comments, CDATA sections, processing instructions and declarations are passed over.
std::size_t mostAttributesOnOneTag(std::string_view text)
{
    std::size_t most = 0;
    std::size_t at = 0;
    const auto skipTo = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            at = skipTo(at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = skipTo(at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            at = skipTo(at + 2, "?>");
        } else if (rest.starts_with("<!")) {
            at += 2;
        } else {
            std::size_t count = 0;
            char quote = 0;
            for (++at; at < text.size(); ++at) {
                const char c = text[at];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++count;
                } else if (c == '>') {
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

TransformApplicability xmlVerdict(std::string_view text)
{
    const std::string_view visible = Platform::trimmedWhitespaceAndNewlines(text);
    if (visible.empty())
        return TransformApplicability::unavailable("Empty input.");
    if (visible.front() != '<')
        return TransformApplicability::unavailable("Does not begin with '<'.");
    const std::string_view trimmed = trimmedXmlWhiteSpace(text);
    if (!Platform::isValidUtf8(trimmed))
        return TransformApplicability::unavailable("Not valid UTF-8.");
    const LibXml2* library = libXml2();
    if (!library)
        return TransformApplicability::unavailable("The XML library (libxml2) could not be loaded.");
    if (mostAttributesOnOneTag(trimmed) > attributesCheckedAsTyped)
        return TransformApplicability::possible();
    if (!isWellFormedXml(*library, trimmed))
        return TransformApplicability::unavailable("Not well-formed XML.");
    return TransformApplicability::primary();
}

bool equals(const xmlChar* text, std::string_view expected)
{
    return text && reinterpret_cast<const char*>(text) == expected;
}

bool isPreserved(const xmlNode& element)
{
    for (const xmlAttr* attribute = element.properties; attribute; attribute = attribute->next) {
        if (attribute->ns && equals(attribute->ns->prefix, "xml") && equals(attribute->name, "space"))
            return attribute->children && attribute->children->type == XML_TEXT_NODE
                && !attribute->children->next && equals(attribute->children->content, "preserve");
    }
    return false;
}

// The writer indents no element that holds text; an empty text in each xml:space="preserve"
// element that holds none keeps its content as written, all the way down. One pass, no recursion.
void keepPreservedSpace(const LibXml2& library, xmlDoc* document, xmlNode* root)
{
    for (xmlNode* node = root; node;) {
        bool descend = node->type == XML_ELEMENT_NODE;
        if (descend && node->children && isPreserved(*node)) {
            descend = false;
            bool holdsText = false;
            for (const xmlNode* child = node->children; child; child = child->next)
                holdsText = holdsText || child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE
                    || child->type == XML_ENTITY_REF_NODE;
            if (!holdsText)
                library.addChild(node, library.newDocText(document, reinterpret_cast<const xmlChar*>("")));
        }
        if (descend && node->children) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next)
            node = node->parent;
        node = node && node != root ? node->next : nullptr;
    }
}

xmlNode* rootElement(xmlDoc* document)
{
    xmlNode* root = document->children;
    while (root && root->type != XML_ELEMENT_NODE)
        root = root->next;
    return root;
}

// The writer's text; a write that would take it past `limit` is refused and sets `overflowed`.
struct Sink {
    std::string out;
    std::size_t limit = 0;
    bool overflowed = false;
};

// Writes the declaration, the root and what follows it. What stands before the root is left to
// the caller, since libxml2 rewrites a document type's declarations as it understood them.
bool saveWithoutProlog(const LibXml2& library, xmlDoc* document, xmlNode* root, Sink& sink)
{
    xmlNode* const first = document->children;
    xmlNode* const last = root ? root->prev : nullptr;
    if (root) {
        document->children = root;
        root->prev = nullptr;
    }
    const auto write = [](void* context, const char* buffer, int length) {
        auto& target = *static_cast<Sink*>(context);
        const auto size = static_cast<std::size_t>(length);
        if (target.overflowed || size > target.limit - target.out.size()) {
            target.overflowed = true;
            return -1;
        }
        target.out.append(buffer, size);
        return length;
    };
    const QuietSaveErrors quiet(library);
    bool saved = false;
    {
        const SaveContext saver(
            library.saveToIO(write, nullptr, &sink, nullptr, XML_SAVE_FORMAT | XML_SAVE_NO_XHTML),
            SaveContextRelease { &library });
        saved = saver && library.saveDoc(saver.get(), document) >= 0 && library.saveFlush(saver.get()) >= 0;
    }
    if (root) {
        document->children = first;
        root->prev = last;
    }
    return saved;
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
    std::string transform(std::string_view text, const TransformOptions& options) const override
    {
        const std::string_view trimmed = trimmedXmlWhiteSpace(text);
        if (!Platform::isValidUtf8(trimmed))
            throw TransformError::invalidInput("Input is not valid UTF-8.");
        const LibXml2& library = requireLibXml2();
        const ParsedXml parsed = parseXml(library, trimmed, true);
        if (!parsed.document)
            throw TransformError::invalidInput("Invalid XML: " + parsed.error);
        // The declaration names the encoding the text is in now: UTF-8.
        xmlDoc* document = parsed.document.get();
        library.release(const_cast<xmlChar*>(document->encoding));
        document->encoding = library.strdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        xmlNode* root = rootElement(document);
        keepPreservedSpace(library, document, root);
        const std::string prolog = xmlProlog(trimmed);
        if (prolog.size() > options.outputLimit)
            throw TransformError::outputTooLarge(options.outputLimit);
        // The writer hands its text over in small pieces; one past the limit stops it, so a
        // result too large is refused before it is held.
        Sink sink { {}, options.outputLimit - prolog.size(), false };
        Platform::reserveLargeUpTo(sink.out, std::min(trimmed.size() + trimmed.size() / 2, sink.limit));
        const bool saved = saveWithoutProlog(library, document, root, sink);
        if (sink.overflowed)
            throw TransformError::outputTooLarge(options.outputLimit);
        if (!saved || !Platform::isValidUtf8(sink.out))
            throw TransformError::internalError("Failed to encode beautified XML.");
        // The prolog as written goes after the declaration.
        const std::size_t declarationEnd = sink.out.find("?>\n");
        sink.out.insert(declarationEnd == std::string::npos ? 0 : declarationEnd + 3, prolog);
        if (const std::optional<std::string> difference = xmlRewriteDifference(trimmed, sink.out))
            throw TransformError::notApplicable("XML Beautify would change this document: " + *difference);
        return std::move(sink.out);
    }
};

} // namespace

TransformPointer makeXmlBeautifyTransform()
{
    return std::make_shared<XmlBeautifyTransform>();
}

} // namespace ZephCore::detail
