/*
 * Compares two XML texts by turning both into streams of events and walking the streams in step,
 * stopping at the first pair that differs. The reader pulls one event per call, moving a cursor
 * forward and keeping a stack that says whether white space counts in the current element.
 * Differences in spelling that carry no meaning are evened out while reading, so the comparison
 * itself is plain equality. The prolog extraction uses the same reader but copies the source
 * between its start and end positions instead of the decoded event. The reader checks no
 * well-formedness; on broken input it clamps its positions to the end of the text.
 */
#include "ZephCore/TransformEngine/XmlBeautifyGuard.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace ZephCore::detail {

namespace {

// Stands before an entity's name in a decoded attribute value: no XML text holds it.
constexpr char referenceMark = '\x01';

// These four are the whole set; a no-break space is content, so adding or losing one counts as a
// difference.
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// CR LF and a lone CR as one line feed.
std::string lineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before LF is dropped and the LF copied on the next turn, so "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

// One step of the stream. The name holds an element name, an instruction's target or an entity's
// name; the text holds character data or the body of a comment, instruction or document type.
// Fields a kind does not use stay empty, so two events can be compared field by field.
struct Event {
    enum class Kind { start, end, text, reference, comment, instruction, documentType, finished };
    Kind kind = Kind::finished;
    std::string name;
    // Namespace declarations apart from the other attributes: a writer may put them first.
    std::vector<std::pair<std::string, std::string>> declarations;
    // Kept in written order, so attributes that merely swap places compare as different.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
};

// Reads a well-formed text event by event, in one pass; what is not well-formed ends the reading.
class EventReader {
public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit EventReader(std::string_view text)
        : text_(text)
    {
    }

    Event next()
    {
        while (true) {
            // A self-closing tag yields its end on the following call, which makes <a/> and
            // <a></a> the same two events.
            if (pendingEnd_) {
                pendingEnd_ = false;
                Event event { Event::Kind::end, std::move(pendingName_), {}, {}, {} };
                // readStartTag() pushed an entry for this tag too, so the stack is never empty
                // here.
                preserved_.pop_back();
                return event;
            }
            if (at_ >= text_.size())
                return {};
            // Set again on each turn, so after skipped white space or a skipped declaration
            // start() points at the construct actually returned.
            start_ = at_;
            const std::string_view rest = text_.substr(at_);
            // General entities are reported by name and not expanded: "&nbsp;" gives a reference
            // named "nbsp". Character and predefined references go on to readText(). Taking the
            // general ones first also guarantees that readText() consumes something, so the loop
            // cannot stall.
            if (rest.starts_with('&') && !rest.starts_with("&#") && !isPredefined()) {
                const std::size_t end = std::min(text_.find(';', at_), text_.size());
                Event event { Event::Kind::reference, std::string(text_.substr(at_ + 1, end - at_ - 1)), {},
                    {}, {} };
                at_ = std::min(end + 1, text_.size());
                return event;
            }
            if (!rest.starts_with('<') || rest.starts_with("<![CDATA[")) {
                Event event = readText();
                // Blank runs are dropped here, which is what lets a rewrite add or remove
                // indentation between tags.
                if (!isBlank(event.text) || preserved())
                    return event;
                continue;
            }
            // Has to come before the "<!" test below, which would read a comment as a document
            // type.
            if (rest.starts_with("<!--"))
                return { Event::Kind::comment, {}, {}, {}, lineEnds(section(4, "-->")) };
            if (rest.starts_with("<?")) {
                std::string_view body = section(2, "?>");
                const std::size_t targetEnd = std::min(body.find_first_of(" \t\r\n"), body.size());
                std::string target(body.substr(0, targetEnd));
                body.remove_prefix(targetEnd);
                // The space between target and body is skipped, so its amount does not count as a
                // difference.
                while (!body.empty() && isXmlSpace(body.front()))
                    body.remove_prefix(1);
                if (target == "xml" && !seenMarkup_)
                    continue; // the declaration names an encoding the rewrite may change
                seenMarkup_ = true;
                return { Event::Kind::instruction, std::move(target), {}, {}, lineEnds(body) };
            }
            seenMarkup_ = true;
            if (rest.starts_with("<!"))
                return { Event::Kind::documentType, {}, {}, {}, lineEnds(documentType()) };
            if (rest.starts_with("</")) {
                const std::size_t end = std::min(text_.find('>', at_), text_.size());
                std::string name(trimmed(text_.substr(at_ + 2, end - at_ - 2)));
                // With no closing '>' this lands one past the end, which the >= test at the top of
                // next() takes as finished.
                at_ = end + 1;
                // A stray end tag finds the stack empty, and popping an empty vector is undefined.
                if (!preserved_.empty())
                    preserved_.pop_back();
                return { Event::Kind::end, std::move(name), {}, {}, {} };
            }
            return readStartTag();
        }
    }

    // Where the construct last read begins, and where the reading stands.
    std::size_t start() const { return start_; }
    std::size_t offset() const { return at_; }

private:
    // The innermost open element decides; outside the root nothing is preserved.
    bool preserved() const { return !preserved_.empty() && preserved_.back(); }

    static bool isBlank(std::string_view text)
    {
        for (const char c : text) {
            if (!isXmlSpace(c))
                return false;
        }
        return true;
    }

    static std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && isXmlSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isXmlSpace(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // The body of a construct `open` characters long up to `close`, moving past it.
    std::string_view section(std::size_t open, std::string_view close)
    {
        // For "<!--x-->" at 0 with `open` 4, the body is "x" and the cursor moves to 8. Without a
        // closing mark the body is the rest of the text and the cursor stops at its end.
        const std::size_t start = std::min(at_ + open, text_.size());
        const std::size_t end = std::min(text_.find(close, start), text_.size());
        at_ = std::min(end + close.size(), text_.size());
        return text_.substr(start, end - start);
    }

    // A document type declaration with its internal subset, whose comments, instructions and
    // quoted literals may hold "]" and ">".
    std::string_view documentType()
    {
        const std::size_t start = at_;
        bool inSubset = false;
        for (at_ += 2; at_ < text_.size();) {
            const char c = text_[at_];
            const std::string_view rest = text_.substr(at_);
            if (c == '"' || c == '\'') {
                // Steps over the whole literal. An unclosed one leaves the cursor past the end,
                // which the clamp after the loop corrects before the slice is taken.
                at_ = std::min(text_.find(c, at_ + 1), text_.size()) + 1;
            } else if (inSubset && rest.starts_with("<!--")) {
                // Comments are skipped whole, since an apostrophe inside one would otherwise open
                // a literal and swallow the closing "]".
                section(4, "-->");
            } else if (inSubset && rest.starts_with("<?")) {
                section(2, "?>");
            } else if (c == '[') {
                inSubset = true;
                ++at_;
            } else if (c == ']') {
                inSubset = false;
                // Inside the subset '>' merely closes an inner declaration, so the declaration
                // ends at the first '>' after the subset's "]".
                ++at_;
            } else if (c == '>' && !inSubset) {
                ++at_;
                break;
            } else {
                ++at_;
            }
        }
        at_ = std::min(at_, text_.size());
        return text_.substr(start, at_ - start);
    }

    bool isPredefined() const
    {
        // The semicolon is part of the match, so a longer entity name that starts with "amp" is
        // not taken for "&amp;".
        for (const std::string_view name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" }) {
            if (text_.substr(at_).starts_with(name))
                return true;
        }
        return false;
    }

    // A character or predefined reference at `at_`, decoded onto `out`; a general entity's
    // reference is written with its mark when `marked`, and left for the caller otherwise.
    bool decodeReference(std::string& out, bool marked)
    {
        // Returns true once the reference is consumed; false leaves both the cursor and `out`
        // untouched.
        const std::size_t end = text_.find(';', at_);
        if (end == std::string_view::npos) {
            out += text_.substr(at_);
            at_ = text_.size();
            return true;
        }
        const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
        if (name.starts_with('#')) {
            // "&#x41;" is read from its third character in base 16 and "&#65;" from its second in
            // base 10; both give 65, so either spelling compares as "A".
            const bool hex = name.size() > 1 && name[1] == 'x';
            std::uint32_t value = 0;
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            Platform::appendUtf8(out, static_cast<char32_t>(value));
        } else if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
            out += name == "amp" ? '&'
                : name == "lt"   ? '<'
                : name == "gt"   ? '>'
                : name == "quot" ? '"'
                                 : '\'';
        } else if (marked) {
            // The mark keeps a real reference "&foo;" distinct from "&amp;foo;", which decodes to
            // those same visible characters.
            out += referenceMark;
            out += name;
            out += ';';
        } else {
            return false;
        }
        at_ = end + 1;
        return true;
    }

    // A run of characters, character references and CDATA sections up to the next markup or
    // general entity reference.
    Event readText()
    {
        // All pieces join into one event: "a<![CDATA[b]]>&#99;" reads as "abc", so swapping CDATA
        // for plain characters is no difference.
        Event event { Event::Kind::text, {}, {}, {}, {} };
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '<') {
                if (!text_.substr(at_).starts_with("<![CDATA["))
                    break;
                // References have no meaning in CDATA, so "&lt;" in here stays four characters.
                event.text += lineEnds(section(9, "]]>"));
            } else if (c == '&') {
                // A general entity ends the run with the cursor still on '&', where next() picks
                // it up as an event of its own.
                if (!decodeReference(event.text, false))
                    break;
            } else if (c == '\r') {
                // Applies to a CR typed in the source; one written as "&#13;" goes through
                // decodeReference() and stays a CR.
                event.text += '\n';
                at_ += text_.substr(at_ + 1, 1) == "\n" ? 2u : 1u;
            } else {
                event.text += c;
                ++at_;
            }
        }
        return event;
    }

    std::size_t nameEnd(std::size_t from) const
    {
        while (from < text_.size() && !isXmlSpace(text_[from]) && text_[from] != '>' && text_[from] != '/'
            && text_[from] != '=')
            ++from;
        return from;
    }

    void skipSpace()
    {
        while (at_ < text_.size() && isXmlSpace(text_[at_]))
            ++at_;
    }

    Event readStartTag()
    {
        Event event { Event::Kind::start, {}, {}, {}, {} };
        std::size_t end = nameEnd(at_ + 1);
        event.name = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end;
        // Starts from the parent's setting, since xml:space holds for descendants until one of
        // them overrides it.
        bool preserve = preserved();
        while (true) {
            skipSpace();
            if (at_ >= text_.size())
                break;
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            if (text_.substr(at_).starts_with("/>")) {
                at_ += 2;
                pendingEnd_ = true;
                pendingName_ = event.name;
                break;
            }
            end = nameEnd(at_);
            // Takes at least one character even when nameEnd() stops at once, as on a stray '/' or
            // '=', so the loop keeps moving.
            std::string name(text_.substr(at_, std::max(end, at_ + 1) - at_));
            at_ = std::max(end, at_ + 1);
            skipSpace();
            if (at_ < text_.size() && text_[at_] == '=')
                ++at_;
            skipSpace();
            std::string value;
            if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
                const char quote = text_[at_++];
                while (at_ < text_.size() && text_[at_] != quote) {
                    const char c = text_[at_];
                    if (c == '&') {
                        // The result can be ignored: with marking on, each path through the call
                        // moves the cursor.
                        decodeReference(value, true);
                    } else if (c == '\r') {
                        value += ' ';
                        at_ += text_.substr(at_ + 1, 1) == "\n" ? 2u : 1u;
                    } else {
                        // XML reads a typed tab or line break in an attribute value as a space, so
                        // a writer may replace one freely. A value written as "&#10;" keeps its
                        // line feed.
                        value += c == '\n' || c == '\t' ? ' ' : c;
                        ++at_;
                    }
                }
                ++at_;
            }
            // Any other value, such as "default", switches preservation off again for this element
            // and what it holds.
            if (name == "xml:space")
                preserve = value == "preserve";
            // The list is chosen before the name is moved into it.
            auto& list
                = name == "xmlns" || name.starts_with("xmlns:") ? event.declarations : event.attributes;
            list.emplace_back(std::move(name), std::move(value));
        }
        // Pushed once the attributes are known, so it governs the element's content, and taken off
        // with its end event.
        preserved_.push_back(preserve);
        return event;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t start_ = 0;
    // Per open element: whether its white space is its own.
    std::vector<bool> preserved_;
    bool pendingEnd_ = false;
    std::string pendingName_;
    // Set by the first tag, document type or instruction; an "xml" instruction after that is
    // reported, not skipped as the declaration.
    bool seenMarkup_ = false;
};

std::string inQuotes(std::string_view text)
{
    return "\u201C" + Platform::excerpt(text) + "\u201D";
}

// Gives a noun phrase that why() can set into a sentence, at its start or in its middle.
std::string what(const Event& event)
{
    switch (event.kind) {
    case Event::Kind::start:
        return "<" + Platform::excerpt(event.name) + ">";
    case Event::Kind::end:
        return "</" + Platform::excerpt(event.name) + ">";
    case Event::Kind::text:
        // Blank text gets a name because quoting it would show the reader nothing.
        return std::all_of(event.text.begin(), event.text.end(), isXmlSpace)
            ? "white space"
            : "the text " + inQuotes(event.text);
    case Event::Kind::reference:
        return "&" + Platform::excerpt(event.name) + ";";
    case Event::Kind::comment:
        return "a comment";
    case Event::Kind::instruction:
        return "<?" + Platform::excerpt(event.name) + "?>";
    case Event::Kind::documentType:
        return "the document type declaration";
    case Event::Kind::finished:
        break;
    }
    return "the end";
}

// Expects two events that differ. Pairs of one kind get a specific sentence where there is one;
// the rest, such as <b> in place of <a>, fall through to the general wording at the bottom.
std::string why(const Event& was, const Event& becomes)
{
    if (was.kind == becomes.kind) {
        switch (was.kind) {
        case Event::Kind::start:
            // With the same name and no text on start events, the difference has to lie in the two
            // lists; declarations are named first when both differ.
            if (was.name == becomes.name)
                return (was.declarations != becomes.declarations ? "the namespace declarations of "
                                                                 : "the attributes of ")
                    + what(was) + " would change.";
            break;
        case Event::Kind::text:
            return "the text " + inQuotes(was.text) + " would become " + inQuotes(becomes.text) + ".";
        case Event::Kind::comment:
        case Event::Kind::documentType:
        case Event::Kind::instruction:
            return what(was) + " would change.";
        default:
            break;
        }
    }
    if (was.kind == Event::Kind::finished)
        return "it would gain " + what(becomes) + " at its end.";
    if (becomes.kind == Event::Kind::finished)
        return "it would end before " + what(was) + ".";
    return what(becomes) + " would stand where the document has " + what(was) + ".";
}

} // namespace

std::string xmlProlog(std::string_view text)
{
    // The loop ends at the first event of another kind, normally the root's start tag. For <?xml
    // version="1.0"?><!--a--><r/> the result is "<!--a-->" and a line feed.
    std::string prolog;
    EventReader reader(text);
    for (Event event = reader.next(); event.kind == Event::Kind::comment
         || event.kind == Event::Kind::instruction || event.kind == Event::Kind::documentType;
         event = reader.next()) {
        // Positions describe the latest event, so the slice must be taken before the loop
        // advances. It includes the delimiters, which the event's own text leaves out for comments
        // and instructions.
        prolog += lineEnds(text.substr(reader.start(), reader.offset() - reader.start()));
        prolog += '\n';
    }
    return prolog;
}

std::optional<std::string> xmlRewriteDifference(std::string_view before, std::string_view after)
{
    EventReader original(before);
    EventReader rewritten(after);
    while (true) {
        const Event was = original.next();
        const Event becomes = rewritten.next();
        // <a><b/></a> and its indented form both give start a, start b, end b, end a, so they
        // agree here at each step.
        if (was.kind != becomes.kind || was.name != becomes.name || was.text != becomes.text
            || was.attributes != becomes.attributes || was.declarations != becomes.declarations)
            return why(was, becomes);
        // The kinds are equal by now, so both texts have ended together.
        if (was.kind == Event::Kind::finished)
            return std::nullopt;
    }
}

} // namespace ZephCore::detail
