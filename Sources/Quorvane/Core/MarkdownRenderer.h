#pragma once

#include <QStringView>

namespace Quorvane::MarkdownRenderer {

// Whether some line, after its leading blanks and tabs, starts a Mermaid code fence ("```mermaid",
// "~~~mermaid", "```mmd", "~~~mmd", any case). Line by line, without parsing the Markdown, so a
// fence inside another block counts too.
bool containsMermaidFence(QStringView markdown);

} // namespace Quorvane::MarkdownRenderer
