#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/Collator.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <unordered_set>

namespace ZephCore::detail {

namespace {

// A text cut into lines. A final line break (LF, or CR LF as a whole) is remembered rather than
// kept as an empty last line. In a CR LF text (every LF preceded by a CR) the lines hold no CR
// and are joined with CR LF again; otherwise lines are joined with LF and a CR before an LF
// stays at the end of its line.
struct Lines {
    std::vector<std::string_view> lines;
    bool trailingNewline = false;
    bool crlf = false;
};

bool isCrlfText(std::string_view text)
{
    std::size_t lineFeeds = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r')
            return false;
        ++lineFeeds;
    }
    return lineFeeds > 0;
}

// The text without its final line break, if it has one.
std::string_view withoutFinalBreak(std::string_view text, bool& trailingNewline)
{
    trailingNewline = !text.empty() && text.back() == '\n';
    if (trailingNewline) {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
    }
    return text;
}

Lines splitLines(std::string_view text)
{
    Lines split;
    split.crlf = isCrlfText(text);
    const std::string_view body = withoutFinalBreak(text, split.trailingNewline);
    std::size_t start = 0;
    for (std::size_t end = body.find('\n'); end != std::string_view::npos; end = body.find('\n', start)) {
        split.lines.push_back(body.substr(start, end - start - (split.crlf ? 1 : 0)));
        start = end + 1;
    }
    split.lines.push_back(body.substr(start));
    return split;
}

std::string joinLines(const std::vector<std::string_view>& lines, const Lines& split)
{
    const std::string_view lineBreak = split.crlf ? "\r\n" : "\n";
    std::size_t size = 0;
    for (const std::string_view line : lines)
        size += line.size() + lineBreak.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            out.append(lineBreak);
        out.append(lines[i]);
    }
    if (split.trailingNewline)
        out.append(lineBreak);
    return out;
}

TransformApplicability severalLinesVerdict(std::string_view text)
{
    bool trailingNewline = false;
    if (withoutFinalBreak(text, trailingNewline).find('\n') == std::string_view::npos)
        return TransformApplicability::unavailable("Only one line.");
    return TransformApplicability::likely();
}

// Stable, in the localized standard order; lines it calls equal keep their order. Lines are
// compared by their collation keys, made once each, rather than through the collator every time.
void sortLines(std::vector<std::string_view>& lines)
{
    thread_local const Platform::Collator collator;
    std::string keys;
    std::vector<std::size_t> keyEnds;
    keyEnds.reserve(lines.size());
    for (const std::string_view line : lines) {
        collator.appendSortKey(line, keys);
        keyEnds.push_back(keys.size());
    }
    const auto keyOf = [&](std::size_t index) {
        const std::size_t begin = index == 0 ? 0 : keyEnds[index - 1];
        return std::string_view(keys).substr(begin, keyEnds[index] - begin);
    };
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t lhs, std::size_t rhs) { return keyOf(lhs) < keyOf(rhs); });
    std::vector<std::string_view> sorted;
    sorted.reserve(lines.size());
    for (const std::size_t index : order)
        sorted.push_back(lines[index]);
    lines = std::move(sorted);
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first of each set of canonically equivalent lines, in input order.
std::vector<std::string_view> uniqueLines(const std::vector<std::string_view>& lines)
{
    // Lines compare by their NFC form. ASCII is its own NFC form, and malformed UTF-8 is
    // compared as raw bytes rather than collapsed into replacement characters.
    std::deque<std::string> normalized;
    std::unordered_set<std::string_view> seen;
    seen.reserve(lines.size());
    std::vector<std::string_view> kept;
    for (const std::string_view line : lines) {
        std::string_view key = line;
        if (!isAscii(line) && Platform::isValidUtf8(line)) {
            std::string form = Platform::nfc(line);
            if (form != line)
                key = normalized.emplace_back(std::move(form));
        }
        if (seen.insert(key).second)
            kept.push_back(line);
    }
    return kept;
}

std::string trimmedLines(std::string_view text)
{
    Lines split = splitLines(text);
    for (std::string_view& line : split.lines)
        line = Platform::trimmedHorizontalWhitespace(line);
    return joinLines(split.lines, split);
}

std::string sortedLines(std::string_view text)
{
    Lines split = splitLines(text);
    sortLines(split.lines);
    return joinLines(split.lines, split);
}

std::string uniqueLinesText(std::string_view text)
{
    const Lines split = splitLines(text);
    return joinLines(uniqueLines(split.lines), split);
}

std::string sortedUniqueLines(std::string_view text)
{
    const Lines split = splitLines(text);
    std::vector<std::string_view> lines = uniqueLines(split.lines);
    sortLines(lines);
    return joinLines(lines, split);
}

TextKindSet lineKinds()
{
    return { TextKind::plain, TextKind::markdown, TextKind::unknown };
}

} // namespace

TransformPointer makeLinesTrimTransform()
{
    return std::make_shared<FunctionTransform>(
        "lines.trim", "Trim Lines", lineKinds(), TextKind::plain, possibleUnlessEmpty, trimmedLines);
}

TransformPointer makeLinesSortTransform()
{
    return std::make_shared<FunctionTransform>(
        "lines.sort", "Sort Lines", lineKinds(), TextKind::plain, severalLinesVerdict, sortedLines);
}

TransformPointer makeLinesUniqueTransform()
{
    return std::make_shared<FunctionTransform>(
        "lines.unique", "Unique Lines", lineKinds(), TextKind::plain, severalLinesVerdict, uniqueLinesText);
}

TransformPointer makeLinesSortUniqueTransform()
{
    return std::make_shared<FunctionTransform>("lines.sortUnique", "Sort Unique Lines", lineKinds(),
        TextKind::plain, severalLinesVerdict, sortedUniqueLines);
}

} // namespace ZephCore::detail
