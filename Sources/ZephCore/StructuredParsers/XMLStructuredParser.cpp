#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include "ZephCore/StructuredParsers/PathSyntax.h"
#include "ZephCore/StructuredParsers/SourceCursor.h"
#include "ZephCore/StructuredParsers/XMLTreeStorage.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZephCore {

namespace {

using detail::SourceCursor;
using detail::SourceFailure;

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string sanitized(std::string_view utf8);

// Counts one parent's child elements by name, for the "[k]" step of their paths. Names count as
// the path evaluator matches them: read with malformed bytes as U+FFFD, canonically equivalent
// spellings alike, so a step's index counts exactly the siblings the step selects.
class SiblingCounter {
public:
    struct Step {
        // 1 for the first sibling of its name.
        std::uint32_t index = 0;
        // Which name, numbered from 0 in the order first met.
        std::uint32_t name = 0;
    };

    Step next(std::string_view name)
    {
        std::string_view key = name;
        if (!isAscii(name)) {
            scratch_ = Platform::nfc(sanitized(name));
            key = scratch_;
        }
        for (std::size_t i = 0; i < fewCount_; ++i) {
            if (few_[i].first == key)
                return { ++totals_[few_[i].second], few_[i].second };
        }
        if (fewCount_ == few_.size()) {
            if (const auto found = many_.find(key); found != many_.end())
                return { ++totals_[found->second], found->second };
        }
        // Names are views of the source text, which outlives the count; normalised ones are kept here.
        if (key.data() == scratch_.data())
            key = owned_.emplace_back(scratch_);
        const auto number = static_cast<std::uint32_t>(totals_.size());
        totals_.push_back(1);
        if (fewCount_ < few_.size())
            few_[fewCount_++] = { key, number };
        else
            many_.emplace(key, number);
        return { 1, number };
    }

    // How many siblings took the name numbered `name`.
    std::uint32_t total(std::uint32_t name) const { return totals_[name]; }

private:
    // Most parents have children of a few names; a short list beats hashing them.
    std::array<std::pair<std::string_view, std::uint32_t>, 8> few_;
    std::size_t fewCount_ = 0;
    std::unordered_map<std::string_view, std::uint32_t> many_;
    std::vector<std::uint32_t> totals_;
    std::list<std::string> owned_;
    std::string scratch_;
};

std::string sanitized(std::string_view utf8)
{
    std::string out;
    detail::appendSanitized(out, utf8);
    return out;
}

// A name as an error message shows it: cut to a readable length.
std::string quotedName(std::string_view utf8)
{
    return Platform::excerpt(sanitized(utf8));
}

} // namespace

namespace detail {

// Reads the text twice. The first pass checks it and counts the children of every element that
// has content; the second writes each node straight into its place in one array sized from the
// counts, with every element's children side by side. So the tree costs its nodes and a copy of
// the text, and nothing is gathered and moved on the way.
template <bool building> class XMLTreeParser {
public:
    // `topSteps` gets the step index of each top-level element while counting and gives it back
    // while building.
    XMLTreeParser(std::string_view text, std::vector<std::uint32_t>& counts,
        std::vector<std::uint32_t>& topSteps, XMLStructuredNode* nodes = nullptr)
        : cursor_(text)
        , counts_(counts)
        , topSteps_(topSteps)
        , nodes_(nodes)
    {
    }

    static XMLTree treeOf(std::shared_ptr<const XMLTreeStorage> storage)
    {
        return XMLTree(std::move(storage));
    }

    // The number of nodes, the document node included.
    std::size_t parseDocument()
    {
        XMLStructuredNode* document = place(0);
        if (document) {
            document->parent_ = XMLStructuredNode::none;
            nextFree_ = 1;
        }
        std::uint32_t first = 0;
        const std::size_t ordinal = openContent(document, first);
        std::uint32_t count = 0;
        SiblingCounter topLevel;
        std::vector<std::uint32_t> topNames;
        skipWhitespace();
        while (!cursor_.atEnd()) {
            skipWhitespace();
            if (cursor_.atEnd())
                break;
            if (cursor_.atLiteral("<?"))
                cursor_.skipSection("<?", "?>");
            else if (cursor_.atLiteral("<!--"))
                cursor_.skipSection("<!--", "-->");
            else if (cursor_.atLiteral("<!DOCTYPE"))
                skipDocumentType();
            else if (cursor_.atLiteral("<![CDATA["))
                cursor_.skipSection("<![CDATA[", "]]>");
            else if (cursor_.at('<')) {
                parseTopLevelElement(first + count, count + 1, topLevel, topNames);
                ++count;
            } else
                cursor_.nextScalar();
        }
        closeContent(ordinal, count);
        if constexpr (!building) {
            // The only element of its name at the top level goes without an index: "/catalog".
            for (std::size_t i = 0; i < topSteps_.size(); ++i) {
                if ((topSteps_[i] & XMLStructuredNode::anyNameBit) == 0 && topLevel.total(topNames[i]) == 1)
                    topSteps_[i] = 0;
            }
        }
        if (document)
            document->length_ = static_cast<std::uint32_t>(cursor_.location());
        return placed_ + 1;
    }

private:
    // The node at `slot`, made afresh; none while counting.
    XMLStructuredNode* place(std::uint32_t slot)
    {
        if constexpr (!building) {
            (void)slot;
            return nullptr;
        } else {
            auto* node = new (nodes_ + slot) XMLStructuredNode;
            node->self_ = slot;
            return node;
        }
    }

    // The start of a container's children: their count is noted while counting and read back, with
    // room for them taken, while building (into `first`).
    std::size_t openContent(XMLStructuredNode* node, std::uint32_t& first)
    {
        if constexpr (!building) {
            (void)node;
            counts_.push_back(0);
            return counts_.size() - 1;
        } else {
            const std::size_t ordinal = nextOrdinal_++;
            first = nextFree_;
            node->children_ = first;
            node->count_ = counts_[ordinal];
            nextFree_ += counts_[ordinal];
            return ordinal;
        }
    }

    void closeContent(std::size_t ordinal, std::uint32_t count)
    {
        if constexpr (!building)
            counts_[ordinal] = count;
        (void)ordinal;
        (void)count;
    }

    void skipWhitespace()
    {
        while (!cursor_.atEnd()) {
            const char c = cursor_.peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            cursor_.skipAscii();
        }
    }

    // The name as written, which the cursor steps over.
    std::string_view parseName()
    {
        const std::size_t start = cursor_.offset();
        const std::size_t end = xmlNameEnd(cursor_.text(), start);
        cursor_.moveTo(end);
        return cursor_.text().substr(start, end - start);
    }

    // Skips a document type declaration to its ">", past an internal subset in brackets, in which
    // quoted literals, comments and processing instructions may hold "]" and ">". Without its ">"
    // the declaration runs to the end of the text; a subset without its "]" is an error there.
    void skipDocumentType()
    {
        const std::string_view text = cursor_.text();
        std::size_t at = cursor_.offset() + std::string_view("<!DOCTYPE").size();
        while (at < text.size() && text[at] != '>' && text[at] != '[') {
            if (text[at] == '"' || text[at] == '\'') {
                const std::size_t closing = text.find(text[at], at + 1);
                at = closing == std::string_view::npos ? text.size() : closing;
            }
            ++at;
        }
        if (at < text.size() && text[at] == '[') {
            const std::size_t subset = at++;
            while (at < text.size() && text[at] != ']') {
                // Each ends at its terminator after its opener: "<!-->" does not end itself.
                struct Section {
                    std::string_view opener;
                    std::string_view terminator;
                };
                static constexpr Section sections[]
                    = { { "\"", "\"" }, { "'", "'" }, { "<!--", "-->" }, { "<?", "?>" } };
                const std::string_view rest = text.substr(at);
                const Section* section = std::find_if(std::begin(sections), std::end(sections),
                    [&](const Section& candidate) { return rest.starts_with(candidate.opener); });
                if (section == std::end(sections)) {
                    ++at;
                    continue;
                }
                const std::string_view terminator = section->terminator;
                const std::size_t closing = text.find(terminator, at + section->opener.size());
                at = closing == std::string_view::npos ? text.size() : closing + terminator.size();
            }
            if (at >= text.size()) {
                cursor_.moveTo(subset);
                cursor_.fail("Unterminated internal subset of the document type");
            }
            at = text.find('>', at);
        }
        cursor_.moveTo(at >= text.size() ? text.size() : at + 1);
    }

    // `ordinal`: the element's place among the top-level elements, from 1.
    void parseTopLevelElement(std::uint32_t slot, std::uint32_t ordinal, SiblingCounter& siblings,
        std::vector<std::uint32_t>& names)
    {
        if constexpr (building) {
            (void)ordinal;
            (void)siblings;
            (void)names;
            parseElement(slot, 0, nullptr, 0, 0, topSteps_[nextTopLevel_++]);
        } else {
            const std::size_t start = cursor_.offset() + 1;
            const std::string_view name
                = cursor_.text().substr(start, xmlNameEnd(cursor_.text(), start) - start);
            const SiblingCounter::Step step = siblings.next(name);
            topSteps_.push_back(stepOf(name, step.index, ordinal));
            names.push_back(step.name);
            parseElement(slot, 0, nullptr, 0, 0, 0);
        }
    }

    // A name a path cannot spell steps by the element's place instead, so its path selects it alone.
    static std::uint32_t stepOf(std::string_view name, std::uint32_t index, std::uint32_t ordinal)
    {
        return readsAsXPathName(name) ? index : XMLStructuredNode::anyNameBit | ordinal;
    }

    // `siblings` counts the parent's children by name while building; none at the top level, whose
    // elements come with their `step`. `depth` counts the elements around this one; `ordinal` is
    // this one's place among its parent's elements, from 1.
    void parseElement(std::uint32_t slot, std::uint32_t parent, SiblingCounter* siblings, int depth,
        std::uint32_t ordinal, std::uint32_t step)
    {
        const std::int64_t start = cursor_.location();
        const std::size_t offset = cursor_.offset();
        cursor_.skipAscii();
        const std::string_view name = parseName();
        if (name.empty())
            cursor_.failAt("Empty element name", start);
        if (depth >= maxNestingDepth)
            cursor_.failAt(std::string(nestingTooDeepMessage), start);
        ++placed_;
        XMLStructuredNode* element = place(slot);
        if (element && siblings)
            step = readsAsXPathName(name) ? siblings->next(name).index : stepOf(name, 0, ordinal);
        if (element) {
            element->parent_ = parent;
            element->offset_ = static_cast<std::uint32_t>(offset);
            element->location_ = static_cast<std::uint32_t>(start);
            element->step_ = step;
        }
        if (!parseAttributes())
            parseChildren(element, slot, name, depth);
        if (element)
            element->length_ = static_cast<std::uint32_t>(cursor_.location() - start);
    }

    // True when the tag closed itself with "/>".
    bool parseAttributes()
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
            if (parseName().empty())
                cursor_.fail("Expected attribute name or '>'");
            skipWhitespace();
            if (!cursor_.at('='))
                cursor_.fail("Expected '=' after attribute name");
            cursor_.skipAscii();
            skipWhitespace();
            skipAttributeValue();
        }
        return false;
    }

    void skipAttributeValue()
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
        cursor_.moveTo(closing);
        cursor_.skipAscii();
    }

    void parseChildren(XMLStructuredNode* element, std::uint32_t slot, std::string_view name, int depth)
    {
        SiblingCounter siblings;
        std::uint32_t first = 0;
        const std::size_t ordinal = openContent(element, first);
        std::uint32_t count = 0;
        std::uint32_t elements = 0;
        while (!cursor_.atEnd()) {
            if (cursor_.atLiteral("<!--")) {
                cursor_.skipSection("<!--", "-->");
            } else if (cursor_.atLiteral("<![CDATA[")) {
                cursor_.skipSection("<![CDATA[", "]]>");
            } else if (cursor_.atLiteral("<?")) {
                cursor_.skipSection("<?", "?>");
            } else if (cursor_.atLiteral("</")) {
                parseEndTag(name);
                closeContent(ordinal, count);
                return;
            } else if (cursor_.at('<')) {
                parseElement(first + count, slot, &siblings, depth + 1, ++elements, 0);
                ++count;
            } else if (parseText(first + count, slot, count)) {
                ++count;
            }
        }
        cursor_.fail("Unexpected end of input \u2014 missing </" + quotedName(name) + ">");
    }

    void parseEndTag(std::string_view element)
    {
        const std::int64_t start = cursor_.location();
        cursor_.skipAscii(2);
        const std::string_view name = parseName();
        skipWhitespace();
        if (!cursor_.at('>'))
            cursor_.fail("Malformed closing tag </" + quotedName(name) + ">");
        cursor_.skipAscii();
        // Names compare as read, malformed bytes as U+FFFD.
        if (name != element && sanitized(name) != sanitized(element))
            cursor_.failAt(
                "Mismatched closing tag </" + quotedName(name) + ">, expected </" + quotedName(element) + ">",
                start);
    }

    // A run of text up to the next "<"; a node when it holds more than whitespace. `siblings`
    // counts the parent's children so far.
    bool parseText(std::uint32_t slot, std::uint32_t parent, std::uint32_t siblings)
    {
        const std::string_view text = cursor_.text();
        const std::int64_t start = cursor_.location();
        const std::size_t runStart = cursor_.offset();
        std::size_t runEnd = text.find('<', runStart);
        if (runEnd == std::string_view::npos)
            runEnd = text.size();
        cursor_.moveTo(runEnd);
        if (Platform::trimmedWhitespaceAndNewlines(text.substr(runStart, runEnd - runStart)).empty())
            return false;
        ++placed_;
        if (XMLStructuredNode* node = place(slot)) {
            node->parent_ = parent;
            node->offset_ = static_cast<std::uint32_t>(runStart);
            node->location_ = static_cast<std::uint32_t>(start);
            node->length_ = static_cast<std::uint32_t>(cursor_.location() - start);
            node->step_ = XMLStructuredNode::textBit | (siblings + 1);
        }
        return true;
    }

    SourceCursor cursor_;
    // The child counts of the document and of each element with content, in the order they open.
    std::vector<std::uint32_t>& counts_;
    std::vector<std::uint32_t>& topSteps_;
    XMLStructuredNode* nodes_ = nullptr;
    // Nodes met, the document's aside.
    std::size_t placed_ = 0;
    // Building: the next count to read back and the first node no element has taken yet.
    std::size_t nextOrdinal_ = 0;
    std::uint32_t nextFree_ = 0;
    std::size_t nextTopLevel_ = 0;
};

} // namespace detail

namespace XMLStructuredParser {

namespace {

// `owned` is the text itself, taken over once it is read, or empty for a copy of `text`.
XMLParseResult parseTree(std::string_view text, std::string&& owned)
{
    // Offsets, ranges and indexes in a node are 32 bits wide.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return XMLParseError { "Text too large for a tree (4 GiB or more)", 0 };
    // An element with content has a "<" at each end.
    std::vector<std::uint32_t> counts;
    counts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) / 2 + 1);
    std::vector<std::uint32_t> topSteps;
    const std::size_t count = detail::XMLTreeParser<false>(text, counts, topSteps).parseDocument();

    auto storage = std::make_shared<detail::XMLTreeStorage>();
    storage->text = owned.empty() ? std::string(text) : std::move(owned);
    const std::size_t size = (count + 1) * sizeof(XMLStructuredNode);
    storage->block = std::make_unique_for_overwrite<std::byte[]>(size);
    Platform::prepareLarge(storage->block.get(), size);
    const detail::XMLTreeStorage* self = storage.get();
    std::memcpy(storage->block.get(), &self, sizeof self);
    auto* nodes = reinterpret_cast<XMLStructuredNode*>(storage->block.get() + sizeof(XMLStructuredNode));
    storage->nodes = nodes;
    storage->count = count;
    detail::XMLTreeParser<true>(storage->text, counts, topSteps, nodes).parseDocument();
    return detail::XMLTreeParser<true>::treeOf(std::move(storage));
}

} // namespace

XMLParseResult parse(std::string_view text)
{
    try {
        return parseTree(text, std::string());
    } catch (SourceFailure& failure) {
        return XMLParseError { std::move(failure.message), failure.location };
    } catch (const std::bad_alloc&) {
        return XMLParseError { std::string(outOfMemoryMessage), 0 };
    } catch (const std::length_error&) {
        return XMLParseError { std::string(outOfMemoryMessage), 0 };
    }
}

XMLParseResult parseOwning(std::string text)
{
    try {
        return parseTree(text, std::move(text));
    } catch (SourceFailure& failure) {
        return XMLParseError { std::move(failure.message), failure.location };
    } catch (const std::bad_alloc&) {
        return XMLParseError { std::string(outOfMemoryMessage), 0 };
    } catch (const std::length_error&) {
        return XMLParseError { std::string(outOfMemoryMessage), 0 };
    }
}

} // namespace XMLStructuredParser

} // namespace ZephCore
