#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <vector>

namespace Platform {
class Regex;
}

namespace Quorvane {

// Syntax colouring without widgets: the exact text of a tab, its mode and the colouring switch
// in, colour-role runs over UTF-16 offsets out. A pass resets the text to the label colour, then
// runs the mode's rules in order, each later match overwriting the roles of the earlier ones.
namespace SyntaxHighlighter {

// The palette's roles; `labelColor` is the base colour every pass starts from.
enum class ColorRole : std::uint8_t {
    labelColor,
    punctuationColor,
    stringColor,
    numberColor,
    keywordColor,
    keyColor,
    tagColor,
    attrNameColor,
    attrValueColor,
    commentColor,
    headingColor,
    codeColor,
    linkColor,
    tokenColor,
};
inline constexpr int colorRoleCount = 14;

// Characters [location, location + length) show `role`; UTF-16 units of the exact text.
struct Run {
    qsizetype location = 0;
    qsizetype length = 0;
    ColorRole role = ColorRole::labelColor;

    bool operator==(const Run&) const = default;
};

struct Rule {
    QString pattern;
    ColorRole role = ColorRole::labelColor;
    // "^" and "$" match at every line: only the comment rule shared by the C-like sets.
    bool multiline = false;

    bool operator==(const Rule&) const = default;
};

// The mode's rules in order; none for `auto`, `plain` and `ascii`. The keys-script set reads the
// keys-command aliases now. The leading white space of a rule anchored at line starts cannot run
// over a line end: "(?m)^\s*" over a run of blank lines rescans the rest of the run from every
// line start, quadratic in the run's length.
std::vector<Rule> rules(AppMode mode);
// The same rules with "(?m)^\s*" left as it is, to compare against.
std::vector<Rule> rulesWithLiteralBlanks(AppMode mode);
// `pattern` with a leading "(?m)^\s*" rewritten to white space that stops at line ends.
QString lineBoundLeadingBlanks(const QString& pattern);

// The role of every UTF-16 unit after running `rules` over `text`.
std::vector<ColorRole> paint(QStringView text, std::span<const Rule> rules);
// One pass: the role of every UTF-16 unit of the text. Empty, meaning all label colour, with the
// switch off or in a mode without rules. One byte per unit keeps a pass over megabytes cheap.
std::vector<ColorRole> roles(QStringView text, AppMode mode, bool enabled);
// The same pass as runs, label-coloured stretches left out, in order and disjoint.
std::vector<Run> highlight(QStringView text, AppMode mode, bool enabled);
// Joins equal neighbouring roles into runs, leaving out the label colour; locations count from
// the start of `roles`.
std::vector<Run> runsOf(std::span<const ColorRole> roles);

// The compiled pattern, compiled once per process and shared between threads; null when it does
// not compile.
const Platform::Regex* compiled(const QString& pattern, bool multiline = false);

} // namespace SyntaxHighlighter

} // namespace Quorvane
