#pragma once

// Texts that made the structure matcher's skip patterns and the tag and section rules rescan the
// rest of the text from every opener: the matcher's tests and benchmarks run them at full size.

#include "HostileMarkdown.h"

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

struct StructureShape {
    std::string name;
    Quorvane::AppMode mode;
    std::function<QString(qsizetype)> make; // about `size` units
};

inline std::vector<StructureShape> hostileStructureShapes()
{
    using namespace Qt::StringLiterals;
    using Quorvane::AppMode;
    // An opener that the text never closes, repeated: each one used to look for its closer to
    // the end of the text.
    const auto openers = [](QStringView piece) {
        return [piece = piece.toString()](qsizetype n) { return repeated(piece, n / piece.size()); };
    };
    return {
        { "html_comment_after_end_tag", AppMode::html, openers(u"</<!--") },
        { "markdown_comment", AppMode::markdown, openers(u"<!--") },
        { "markdown_fence", AppMode::markdown, openers(u"```x\n") },
        { "markdown_tilde_fence", AppMode::markdown, openers(u"~~~x\n") },
        { "markdown_fence_over_returns", AppMode::markdown,
            [](qsizetype n) { return repeated(u"```x\r", n / 5 - 1) + u"\n"_s; } },
        { "xml_comment", AppMode::xml, openers(u"<!--") },
        { "xml_character_data", AppMode::xml, openers(u"<![CDATA[") },
        { "svg_processing_instruction", AppMode::svg, openers(u"<?x ") },
        { "mermaid_directive", AppMode::mermaid, openers(u"%%{") },
        { "javascript_block_comment", AppMode::javascript, openers(u"/* ") },
        { "go_block_comment", AppMode::go, openers(u"/*(") },
        { "shell_here_document", AppMode::shell, openers(u"<<a\n") },
        // The tag rule: one tag whose attributes never end.
        { "xml_unended_tag", AppMode::xml, [](qsizetype n) { return u"<a"_s + repeated(u" ", n - 2); } },
        { "xml_unended_tags", AppMode::xml, openers(u"<a  /") },
        // The section rules over lines that only carriage returns end.
        { "yaml_head_over_returns", AppMode::yaml, openers(u"a\r") },
        { "toml_head_over_returns", AppMode::toml, openers(u"[a\r") },
        { "markdown_headings", AppMode::markdown, openers(u"# a\n") },
        { "mermaid_subgraphs", AppMode::mermaid, openers(u"subgraph a\n") },
    };
}

} // namespace TestSupport
