#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"
#include "ZephCore/StructuredParsers/LibXml2Library.h"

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
        const ParsedXml parsed = parseXml(library, trimmed);
        if (!parsed.document)
            throw TransformError::invalidInput("Invalid XML: " + parsed.error);
        // The declaration names the encoding the text is in now: UTF-8.
        xmlDoc* document = parsed.document.get();
        library.release(const_cast<xmlChar*>(document->encoding));
        document->encoding = library.strdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        // The writer hands its text over in small pieces; one past the limit stops it, so a
        // result too large is refused before it is held.
        struct Sink {
            std::string out;
            std::size_t limit = 0;
            bool overflowed = false;
        } sink { {}, options.outputLimit, false };
        Platform::reserveLargeUpTo(sink.out, std::min(trimmed.size() + trimmed.size() / 2, sink.limit));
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
        const SaveContext saver(library.saveToIO(write, nullptr, &sink, nullptr, XML_SAVE_FORMAT),
            SaveContextRelease { &library });
        const bool saved
            = saver && library.saveDoc(saver.get(), document) >= 0 && library.saveFlush(saver.get()) >= 0;
        if (sink.overflowed)
            throw TransformError::outputTooLarge(sink.limit);
        if (!saved || !Platform::isValidUtf8(sink.out))
            throw TransformError::internalError("Failed to encode beautified XML.");
        return std::move(sink.out);
    }
};

} // namespace

TransformPointer makeXmlBeautifyTransform()
{
    return std::make_shared<XmlBeautifyTransform>();
}

} // namespace ZephCore::detail
