#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include "ZephCore/StructuredParsers/SourceCursor.h"

#include "Platform/Unicode.h"

#include <array>
#include <charconv>
#include <memory>
#include <new>
#include <stdexcept>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace ZephCore {

namespace {

using detail::SourceCursor;
using detail::SourceFailure;

// Counts one parent's child elements by name, for the "[k]" step of their paths. Names are views
// of the source text, which outlives the count.
class SiblingCounter {
public:
    std::int64_t next(std::string_view name)
    {
        for (std::size_t i = 0; i < fewCount_; ++i) {
            if (few_[i].first == name)
                return ++few_[i].second;
        }
        if (fewCount_ < few_.size()) {
            few_[fewCount_++] = {name, 1};
            return 1;
        }
        return ++many_[name];
    }

private:
    // Most parents have children of a few names; a short list beats hashing them.
    std::array<std::pair<std::string_view, std::int64_t>, 8> few_;
    std::size_t fewCount_ = 0;
    std::unordered_map<std::string_view, std::int64_t> many_;
};

using PathLink = std::shared_ptr<const detail::XMLPathLink>;

// The step an element adds to its children's paths.
PathLink linkFor(const XMLStructuredNode& element)
{
    std::string step = "/" + element.name;
    if (element.pathIndex > 0) {
        char digits[24];
        const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), element.pathIndex);
        step += '[';
        step.append(digits, end);
        step += ']';
    }
    return std::make_shared<const detail::XMLPathLink>(detail::XMLPathLink{element.parentPath, std::move(step)});
}

class Parser {
public:
    explicit Parser(std::string_view text) : cursor_(text) {}

    XMLStructuredNode parseDocument()
    {
        XMLStructuredNode document;
        document.name = "(document)";
        document.pathIndex = -1;
        skipWhitespace();
        while (!cursor_.atEnd()) {
            skipWhitespace();
            if (cursor_.atEnd())
                break;
            if (cursor_.atLiteral("<?"))
                cursor_.skipPast("?>");
            else if (cursor_.atLiteral("<!--"))
                cursor_.skipPast("-->");
            else if (cursor_.atLiteral("<!DOCTYPE"))
                cursor_.skipPast(">");
            else if (cursor_.atLiteral("<![CDATA["))
                cursor_.skipPast("]]>");
            else if (cursor_.at('<'))
                document.children.push_back(parseElement(nullptr, nullptr, 0));
            else
                cursor_.nextScalar();
        }
        document.range = {0, cursor_.location()};
        return document;
    }

private:
    void skipWhitespace()
    {
        while (!cursor_.atEnd()) {
            const char c = cursor_.peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            cursor_.skipAscii();
        }
    }

    std::string parseName()
    {
        const std::string_view text = cursor_.text();
        std::size_t end = cursor_.offset();
        while (end < text.size()) {
            const char c = text[end];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '=' || c == '>')
                break;
            ++end;
        }
        std::string name;
        cursor_.appendUpTo(name, end);
        return name;
    }

    // `siblings` counts the parent's children by name; none for a top-level element.
    // `depth` counts the elements around this one.
    XMLStructuredNode parseElement(const PathLink& parentPath, SiblingCounter* siblings, int depth)
    {
        const std::int64_t start = cursor_.location();
        cursor_.skipAscii();
        const std::size_t nameStart = cursor_.offset();
        XMLStructuredNode element;
        element.name = parseName();
        if (element.name.empty())
            cursor_.failAt("Empty element name", start);
        if (depth >= detail::maxNestingDepth)
            cursor_.failAt(std::string(detail::nestingTooDeepMessage), start);
        element.parentPath = parentPath;
        element.pathIndex = 0;
        if (siblings) {
            const std::string_view written = cursor_.text().substr(nameStart, cursor_.offset() - nameStart);
            element.pathIndex = siblings->next(written);
        }
        if (!parseAttributes(element))
            parseChildren(element, depth);
        element.range = {start, cursor_.location() - start};
        return element;
    }

    // True when the tag closed itself with "/>".
    bool parseAttributes(XMLStructuredNode& element)
    {
        while (!cursor_.atEnd()) {
            skipWhitespace();
            if (cursor_.atLiteral("/>")) {
                cursor_.skipAscii(2);
                return true;
            }
            if (cursor_.at('>')) {
                cursor_.skipAscii();
                return false;
            }
            std::string name = parseName();
            if (name.empty())
                cursor_.fail("Expected attribute name or '>'");
            skipWhitespace();
            if (!cursor_.at('='))
                cursor_.fail("Expected '=' after attribute name");
            cursor_.skipAscii();
            skipWhitespace();
            element.attributes.push_back({std::move(name), parseAttributeValue()});
        }
        return false;
    }

    std::string parseAttributeValue()
    {
        if (!cursor_.at('"') && !cursor_.at('\''))
            cursor_.fail("Expected attribute value quote");
        const char quote = cursor_.peek();
        cursor_.skipAscii();
        const std::size_t closing = cursor_.text().find(quote, cursor_.offset());
        if (closing == std::string_view::npos) {
            cursor_.moveTo(cursor_.text().size());
            cursor_.fail("Unterminated attribute value");
        }
        std::string value;
        cursor_.appendUpTo(value, closing);
        cursor_.skipAscii();
        return value;
    }

    void parseChildren(XMLStructuredNode& element, int depth)
    {
        SiblingCounter siblings;
        const std::size_t firstChild = pending_.size();
        // Made at the first child: a leaf element's path costs nothing beyond its own fields.
        PathLink link;
        while (!cursor_.atEnd()) {
            if (cursor_.atLiteral("<!--")) {
                cursor_.skipPast("-->");
            } else if (cursor_.atLiteral("<![CDATA[")) {
                cursor_.skipPast("]]>");
            } else if (cursor_.atLiteral("<?")) {
                cursor_.skipPast("?>");
            } else if (cursor_.atLiteral("</")) {
                parseEndTag(element);
                detail::adoptPending(pending_, firstChild, element.children);
                return;
            } else if (cursor_.at('<')) {
                if (!link)
                    link = linkFor(element);
                pending_.push_back(parseElement(link, &siblings, depth + 1));
            } else {
                parseText(element, link, pending_.size() - firstChild);
            }
        }
        cursor_.fail("Unexpected end of input \u2014 missing </" + element.name + ">");
    }

    void parseEndTag(const XMLStructuredNode& element)
    {
        const std::int64_t start = cursor_.location();
        cursor_.skipAscii(2);
        const std::string name = parseName();
        skipWhitespace();
        if (!cursor_.at('>'))
            cursor_.fail("Malformed closing tag </" + name + ">");
        cursor_.skipAscii();
        if (name != element.name)
            cursor_.failAt("Mismatched closing tag </" + name + ">, expected </" + element.name + ">", start);
    }

    // A run of text up to the next "<"; a node when it holds more than whitespace. `siblings`
    // counts the parent's children so far; `parentPath` is made here when it is still missing.
    void parseText(const XMLStructuredNode& parent, PathLink& parentPath, std::size_t siblings)
    {
        const std::string_view text = cursor_.text();
        const std::int64_t start = cursor_.location();
        const std::size_t runStart = cursor_.offset();
        std::size_t runEnd = text.find('<', runStart);
        if (runEnd == std::string_view::npos)
            runEnd = text.size();
        cursor_.moveTo(runEnd);
        const std::string_view content
            = Platform::trimmedWhitespaceAndNewlines(text.substr(runStart, runEnd - runStart));
        if (content.empty())
            return;
        XMLStructuredNode node;
        node.kind = XMLStructuredNodeKind::text;
        node.textContent.emplace();
        detail::appendSanitized(*node.textContent, content);
        node.range = {start, cursor_.location() - start};
        if (!parentPath)
            parentPath = linkFor(parent);
        node.parentPath = parentPath;
        node.pathIndex = static_cast<std::int64_t>(siblings) + 1;
        pending_.push_back(std::move(node));
    }

    SourceCursor cursor_;
    // Children of the elements being read, innermost last (see adoptPending).
    std::vector<XMLStructuredNode> pending_;
};

} // namespace

namespace XMLStructuredParser {

XMLParseResult parse(std::string_view text)
{
    try {
        return Parser(text).parseDocument();
    } catch (SourceFailure& failure) {
        return XMLParseError{std::move(failure.message), failure.location};
    } catch (const std::bad_alloc&) {
        return XMLParseError{std::string(outOfMemoryMessage), 0};
    } catch (const std::length_error&) {
        return XMLParseError{std::string(outOfMemoryMessage), 0};
    }
}

} // namespace XMLStructuredParser

} // namespace ZephCore
