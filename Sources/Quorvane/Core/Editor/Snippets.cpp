/*
 * Supplies the built-in snippets for each AppMode, arranges a list of them into menu groups and
 * turns a snippet body into text with a caret position. Each table is built once and handed out
 * through the functions in Snippets. snippets() picks the table for a mode and, for HTML and
 * Markdown, appends a relabelled copy of the SVG or Mermaid table. The group string links the
 * steps: its slashes decide in snippetMenuGroups() which menu and submenu a snippet lands in. The
 * caret marker inside a body stays there until snippetInsertion() takes it out.
 */
#include "Quorvane/Core/Editor/Snippets.h"

#include <QHash>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace Quorvane {

// Feeds in whether a group is present as well as its text, so a snippet without a group and one
// with an empty group give different input. The id takes part too, so a copy made by derived()
// hashes as a snippet of its own although its name and body are the same.
size_t qHash(const Snippet& snippet, size_t seed)
{
    return qHashMulti(seed, snippet.id, snippet.name, snippet.body, snippet.group.has_value(),
        snippet.group.value_or(QString()));
}

namespace {

// A table row before it gets an id. The group is a plain string here, so every snippet that
// build() makes has one.
struct Entry {
    QString name;
    QString body;
    QString group;
};

// Keeps the order of the rows, which is also the order of the snippets inside a menu group later
// on.
std::vector<Snippet> build(std::initializer_list<Entry> entries)
{
    std::vector<Snippet> table;
    table.reserve(entries.size());
    // The id is random and drawn when the table is built, so it names a snippet only while the
    // program runs. Anything that must outlast a restart cannot rely on it.
    for (const Entry& entry : entries)
        table.push_back({ QUuid::createUuid(), entry.name, entry.body, entry.group });
    return table;
}

// Copies a table for use inside another mode. Names and bodies stay as they are; only the group
// gains the prefix, so Flowchart/Common becomes Mermaid/Flowchart/Common. Every call draws new
// ids, so two calls return lists that look alike but whose snippets have different ids.
std::vector<Snippet> derived(const std::vector<Snippet>& base, const QString& prefix)
{
    std::vector<Snippet> list;
    list.reserve(base.size());
    // The fallback name serves a snippet with no group at all; the tables made by build() do not
    // need it.
    for (const Snippet& entry : base)
        list.push_back(
            { QUuid::createUuid(), entry.name, entry.body, prefix + entry.group.value_or(u"Common"_s) });
    return list;
}

// Function-local statics: built on first use, once, also under concurrent first use.
const std::vector<Snippet>& shellTable()
{
    // A marker before a placeholder word leaves that word in the text after the caret: the first
    // row inserts export NAME="value" with the caret at 13, just before value. In the row that
    // prepends to PATH only if missing, the colons put around $PATH let the pattern match the
    // first and last entries too, and match whole entries only. The interactive guard looks for i
    // in the shell's option flags and returns from the sourced file when it is absent.
    static const std::vector<Snippet> table = build({
        { u"Export variable"_s, u"export NAME=\"$|value\""_s, u"Variables"_s },
        { u"Alias"_s, u"alias name='$|command'"_s, u"Aliases"_s },
        { u"Function"_s, u"name() {\n  $|command \"$@\"\n}"_s, u"Functions"_s },
        { u"Add ~/bin to PATH"_s, u"export PATH=\"$HOME/bin:$PATH\"$|"_s, u"PATH"_s },
        { u"Add Homebrew to PATH"_s, u"export PATH=\"/opt/homebrew/bin:$PATH\"$|"_s, u"PATH"_s },
        { u"Prepend PATH if missing"_s,
            u"case \":$PATH:\" in\n  *\":$HOME/bin:\"*) ;;\n  *) export PATH=\"$HOME/bin:$PATH\" ;;\nesac\n$|"_s,
            u"PATH"_s },
        { u"Source if present"_s, u"[ -f \"$HOME/.file\" ] && source \"$HOME/.file\"$|"_s, u"Guards"_s },
        { u"Interactive shell guard"_s, u"case $- in\n  *i*) ;;\n  *) return ;;\nesac\n$|"_s, u"Guards"_s },
    });
    return table;
}

const std::vector<Snippet>& htmlTable()
{
    // The br and hr rows carry no marker, so snippetInsertion() reports no caret for them. Groups
    // are single words without a slash, which puts these snippets directly into their menu group,
    // while the SVG rows added for HTML mode go into submenus.
    static const std::vector<Snippet> table = build({
        { u"Bold"_s, u"<strong>$|</strong>"_s, u"Inline"_s },
        { u"Italic"_s, u"<em>$|</em>"_s, u"Inline"_s },
        { u"Inline Code"_s, u"<code>$|</code>"_s, u"Inline"_s },
        { u"Link"_s, u"<a href=\"$|\"></a>"_s, u"Inline"_s },
        { u"Image"_s, u"<img src=\"$|\" alt=\"\">"_s, u"Inline"_s },
        { u"Line Break"_s, u"<br>"_s, u"Inline"_s },
        { u"Heading 1"_s, u"<h1>$|</h1>"_s, u"Block"_s },
        { u"Heading 2"_s, u"<h2>$|</h2>"_s, u"Block"_s },
        { u"Heading 3"_s, u"<h3>$|</h3>"_s, u"Block"_s },
        { u"Paragraph"_s, u"<p>$|</p>"_s, u"Block"_s },
        { u"Blockquote"_s, u"<blockquote>\n  $|\n</blockquote>"_s, u"Block"_s },
        { u"Horizontal Rule"_s, u"<hr>"_s, u"Block"_s },
        { u"Bullet List"_s, u"<ul>\n  <li>$|</li>\n  <li></li>\n</ul>"_s, u"Lists"_s },
        { u"Numbered List"_s, u"<ol>\n  <li>$|</li>\n  <li></li>\n</ol>"_s, u"Lists"_s },
        { u"Code Block"_s, u"<pre><code>$|</code></pre>"_s, u"Code"_s },
        { u"Table"_s,
            u"<table>\n  <tr>\n    <th>$|</th>\n    <th></th>\n  </tr>\n  <tr>\n    <td></td>\n    <td></td>\n  </tr>\n</table>"_s,
            u"Tables"_s },
        { u"Empty Document"_s,
            u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"UTF-8\">\n  <title>$|</title>\n</head>\n<body>\n</body>\n</html>"_s,
            u"Document"_s },
    });
    return table;
}

const std::vector<Snippet>& svgTable()
{
    // Containers such as svg and g hold the marker on an indented inner line, ready for child
    // elements; the closed shapes have it after the element, so another can follow. The rotation
    // turns by 15 degrees about (72, 72), the centre of the 144 by 144 canvas in the resize row.
    // The matrix row starts from the identity, so it changes nothing until its numbers are edited.
    // The gradient shows only where a fill or stroke refers to its id, grad.
    static const std::vector<Snippet> table = build({
        { u"svg"_s,
            u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"180\" viewBox=\"0 0 320 180\">\n  $|\n</svg>"_s,
            u"Document"_s },
        { u"Group"_s, u"<g fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Structure"_s },
        { u"Defs + Linear Gradient"_s,
            u"<defs>\n  <linearGradient id=\"grad\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n    <stop offset=\"0%\" stop-color=\"#39ff14\" stop-opacity=\"1\" />\n    <stop offset=\"100%\" stop-color=\"#00e5ff\" stop-opacity=\"1\" />\n  </linearGradient>\n</defs>\n$|"_s,
            u"Structure"_s },
        { u"Resize Canvas"_s,
            u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"144\" height=\"144\" viewBox=\"0 0 144 144\">\n  $|\n</svg>"_s,
            u"Transforms"_s },
        { u"Transform: Translate"_s,
            u"<g transform=\"translate(10 10)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Transform: Rotate"_s,
            u"<g transform=\"rotate(15 72 72)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Transform: Scale"_s,
            u"<g transform=\"scale(1.25)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Transform: Skew X"_s,
            u"<g transform=\"skewX(12)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Transform: Skew Y"_s,
            u"<g transform=\"skewY(12)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Transform: Matrix"_s,
            u"<g transform=\"matrix(1 0 0 1 0 0)\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\">\n  $|\n</g>"_s,
            u"Transforms"_s },
        { u"Rect"_s,
            u"<rect x=\"20\" y=\"20\" width=\"120\" height=\"80\" rx=\"8\" fill=\"#39ff14\" fill-opacity=\"0.25\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Circle"_s,
            u"<circle cx=\"80\" cy=\"80\" r=\"40\" fill=\"#39ff14\" fill-opacity=\"0.25\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Ellipse"_s,
            u"<ellipse cx=\"120\" cy=\"80\" rx=\"80\" ry=\"40\" fill=\"#39ff14\" fill-opacity=\"0.25\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Line"_s,
            u"<line x1=\"20\" y1=\"20\" x2=\"160\" y2=\"100\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Polyline"_s,
            u"<polyline points=\"20,100 60,40 100,100 140,40\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Polygon"_s,
            u"<polygon points=\"80,20 140,120 20,120\" fill=\"#39ff14\" fill-opacity=\"0.25\" stroke=\"#39ff14\" stroke-width=\"2\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Path"_s,
            u"<path d=\"M 20 120 C 60 20, 120 20, 160 120\" fill=\"none\" stroke=\"#39ff14\" stroke-width=\"3\" stroke-linecap=\"round\" opacity=\"1\" />$|"_s,
            u"Shapes"_s },
        { u"Text"_s,
            u"<text x=\"20\" y=\"48\" fill=\"#39ff14\" font-family=\"ui-monospace, Menlo, monospace\" font-size=\"32\" opacity=\"1\">$|Text</text>"_s,
            u"Text"_s },
        { u"Image"_s,
            u"<image href=\"image.png\" x=\"20\" y=\"20\" width=\"120\" height=\"80\" opacity=\"1\" />$|"_s,
            u"Media"_s },
    });
    return table;
}

const std::vector<Snippet>& markdownTable()
{
    // Indentation matters in the nested lists: a child must start under its parent's text, which
    // is 2 columns in after "- " and 3 after "1. ". The rule row opens with a line break because
    // three dashes directly under a line of text make that line a heading, as the second Setext
    // row does; inserted on an empty line, the break leaves that line blank above the dashes. The
    // footnote reference and its definition share the label note and must be renamed together.
    static const std::vector<Snippet> table = build({
        { u"Bold"_s, u"**$|**"_s, u"Inline"_s },
        { u"Italic"_s, u"*$|*"_s, u"Inline"_s },
        { u"Strikethrough"_s, u"~~$|~~"_s, u"Inline"_s },
        { u"Inline Code"_s, u"`$|`"_s, u"Inline"_s },
        { u"Link"_s, u"[$|](url)"_s, u"Inline"_s },
        { u"Image"_s, u"![alt]($|)"_s, u"Inline"_s },
        { u"Autolink"_s, u"https://$|"_s, u"Inline"_s },
        { u"Footnote Ref"_s, u"[^note$|]"_s, u"Inline"_s },
        { u"Heading 1"_s, u"# $|"_s, u"Headings"_s },
        { u"Heading 2"_s, u"## $|"_s, u"Headings"_s },
        { u"Heading 3"_s, u"### $|"_s, u"Headings"_s },
        { u"Setext Heading (H1)"_s, u"$|\n==="_s, u"Headings"_s },
        { u"Setext Heading (H2)"_s, u"$|\n---"_s, u"Headings"_s },
        { u"Bullet List"_s, u"- $|\n- \n- "_s, u"Lists"_s },
        { u"Numbered List"_s, u"1. $|\n2. \n3. "_s, u"Lists"_s },
        { u"Nested Bullet List"_s, u"- Level 1\n  - Level 2\n    - Level 3 $|"_s, u"Lists"_s },
        { u"Nested Numbered List"_s, u"1. Level 1\n   1. Level 2\n      1. Level 3 $|"_s, u"Lists"_s },
        { u"Task List"_s, u"- [ ] $|\n- [x] Done"_s, u"Lists"_s },
        { u"Blockquote"_s, u"> $|"_s, u"Block"_s },
        { u"Horizontal Rule"_s, u"\n---\n$|"_s, u"Block"_s },
        { u"Code Block"_s, u"```\n$|\n```"_s, u"Block"_s },
        { u"Code Block (tilde)"_s, u"~~~\n$|\n~~~"_s, u"Block"_s },
        { u"Code Block (lang)"_s, u"```swift\n$|\n```"_s, u"Block"_s },
        { u"Footnote Definition"_s, u"[^note]: $|"_s, u"Block"_s },
        { u"Table"_s, u"| Header | Header |\n| ------ | ------ |\n| $|     |        |"_s, u"Tables"_s },
    });
    return table;
}

const std::vector<Snippet>& mermaidTable()
{
    // Each body ends with the marker, so typing goes on after the inserted diagram. Each group has
    // exactly one slash, giving a menu and a submenu. Several rows refer to names within their own
    // body, and both places must change together: the class good in the styling row, the task a1
    // that the second Gantt task waits for, and the participants A and B. The frontmatter row has
    // to stand at the very start of a diagram to be read as configuration.
    static const std::vector<Snippet> table = build({
        { u"Init Directive"_s, u"%%{init: {'theme':'default'}}%%\n$|"_s, u"Directives/Config"_s },
        { u"Frontmatter Config"_s, u"---\nconfig:\n  theme: default\n---\n$|"_s, u"Directives/Config"_s },
        { u"Comment"_s, u"%% $|"_s, u"Directives/Config"_s },
        { u"Flowchart Skeleton"_s, u"flowchart TD\n  A[Start] --> B[Step]\n  B --> C[End]\n$|"_s,
            u"Flowchart/Common"_s },
        { u"Decision"_s,
            u"flowchart TD\n  A[Start] --> B{Decision}\n  B -->|Yes| C[Continue]\n  B -->|No| D[Stop]\n$|"_s,
            u"Flowchart/Common"_s },
        { u"Relationship: has"_s, u"flowchart LR\n  A -->|has| B\n$|"_s, u"Flowchart/Relationships"_s },
        { u"Relationship: receives"_s, u"flowchart LR\n  A -->|receives| B\n$|"_s,
            u"Flowchart/Relationships"_s },
        { u"Relationship: liable for"_s, u"flowchart LR\n  A -->|liable for| B\n$|"_s,
            u"Flowchart/Relationships"_s },
        { u"Subgraph"_s,
            u"flowchart LR\n  subgraph Cluster\n    A[Node A]\n    B[Node B]\n  end\n  A --> B\n$|"_s,
            u"Flowchart/Structure"_s },
        { u"Class & Style"_s,
            u"flowchart TD\n  A[Start]:::good --> B[Done]\n  classDef good fill:#d1fae5,stroke:#10b981,color:#065f46;\n$|"_s,
            u"Flowchart/Styling"_s },
        { u"Sequence Skeleton"_s,
            u"sequenceDiagram\n  participant A as App\n  participant B as Service\n  A->>B: Request\n  B-->>A: Response\n$|"_s,
            u"Sequence/Common"_s },
        { u"Sequence alt/else"_s,
            u"sequenceDiagram\n  A->>B: Query\n  alt success\n    B-->>A: 200 OK\n  else failure\n    B-->>A: 500 Error\n  end\n$|"_s,
            u"Sequence/Blocks"_s },
        { u"Sequence loop/par"_s,
            u"sequenceDiagram\n  par Worker A\n    A->>B: Task A\n  and Worker C\n    C->>B: Task C\n  end\n  loop Retry\n    B-->>A: still running\n  end\n$|"_s,
            u"Sequence/Blocks"_s },
        { u"Class Diagram Skeleton"_s,
            u"classDiagram\n  class User {\n    +String name\n    +login()\n  }\n  class Account\n  User --> Account\n$|"_s,
            u"Class/Common"_s },
        { u"Class Inheritance"_s, u"classDiagram\n  Animal <|-- Dog\n  Animal <|-- Cat\n$|"_s,
            u"Class/Relations"_s },
        { u"State Diagram v2"_s,
            u"stateDiagram-v2\n  [*] --> Idle\n  Idle --> Running\n  Running --> [*]\n$|"_s,
            u"State/Common"_s },
        { u"State Choice"_s,
            u"stateDiagram-v2\n  [*] --> Check\n  Check --> Done: yes\n  Check --> Retry: no\n$|"_s,
            u"State/Patterns"_s },
        { u"ER Diagram"_s,
            u"erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  ORDER ||--|{ LINE_ITEM : contains\n  CUSTOMER {\n    string id\n    string name\n  }\n$|"_s,
            u"ER/Common"_s },
        { u"Gantt Chart"_s,
            u"gantt\n  title Project Plan\n  dateFormat  YYYY-MM-DD\n  section Build\n  Implement :a1, 2026-06-01, 5d\n  Verify    :a2, after a1, 2d\n$|"_s,
            u"Other Charts/Gantt"_s },
        { u"User Journey"_s,
            u"journey\n  title Checkout Flow\n  section Web\n    Browse: 5: User\n    Add to cart: 4: User\n    Pay: 2: User\n$|"_s,
            u"Other Charts/Journey"_s },
        { u"Pie Chart"_s,
            u"pie title Traffic Sources\n  \"Search\" : 42\n  \"Direct\" : 27\n  \"Referral\" : 31\n$|"_s,
            u"Other Charts/Pie"_s },
        { u"Mindmap"_s, u"mindmap\n  root((Mermaid))\n    Flowchart\n    Sequence\n    Class\n$|"_s,
            u"Other Charts/Mindmap"_s },
        { u"Timeline"_s,
            u"timeline\n  title Release History\n  2024 : MVP\n  2025 : v2\n  2026 : Mermaid mode\n$|"_s,
            u"Other Charts/Timeline"_s },
        { u"Git Graph"_s,
            u"gitGraph\n  commit id: \"init\"\n  branch feature\n  checkout feature\n  commit id: \"work\"\n$|"_s,
            u"Advanced/Git & Requirements"_s },
        { u"Requirement Diagram"_s,
            u"requirementDiagram\n  requirement r1 {\n    id: 1\n    text: System shall render Mermaid\n    risk: low\n    verifymethod: test\n  }\n$|"_s,
            u"Advanced/Git & Requirements"_s },
        { u"C4 Context"_s,
            u"C4Context\n  title System Context\n  Person(user, \"User\")\n  System(app, \"Quorvane\")\n  Rel(user, app, \"uses\")\n$|"_s,
            u"Advanced/C4"_s },
        { u"XY Chart (beta)"_s,
            u"xychart-beta\n  title \"Quarterly\"\n  x-axis [Q1, Q2, Q3, Q4]\n  y-axis \"Revenue\" 0 --> 100\n  bar [20, 40, 65, 90]\n$|"_s,
            u"Advanced/Beta Charts"_s },
        { u"Quadrant Chart"_s,
            u"quadrantChart\n  title Risk Matrix\n  x-axis Low --> High\n  y-axis Low --> High\n  quadrant-1 \"Monitor\"\n  quadrant-2 \"Mitigate\"\n  quadrant-3 \"Ignore\"\n  quadrant-4 \"Act\"\n  \"Item A\": [0.2, 0.8]\n$|"_s,
            u"Advanced/Beta Charts"_s },
        { u"Sankey (beta)"_s, u"sankey-beta\n  Source,Target,Value\n  A,B,5\n  A,C,3\n  B,D,2\n$|"_s,
            u"Advanced/Beta Charts"_s },
        { u"Block Diagram (beta)"_s,
            u"block-beta\n  columns 3\n  A[Input] B[Process] C[Output]\n  A --> B --> C\n$|"_s,
            u"Advanced/Beta Charts"_s },
    });
    return table;
}

const std::vector<Snippet>& zephkeysTable()
{
    // The name is the label and the body is what gets inserted, and the two may differ: the row
    // labelled Ctrl+C inserts {cmd+c}, and Delete inserts {forwarddelete}. Only the four rows that
    // insert or trim before or after something hold a marker, placed where the missing argument
    // goes; the rest give no caret position. The two rows under Patterns are plain sequences of
    // the tokens offered singly above, with {pause 100} between the copy and the grab.
    static const std::vector<Snippet> table = build({
        { u"Ctrl+C — copy"_s, u"{cmd+c}"_s, u"Common shortcuts"_s },
        { u"Ctrl+V — paste"_s, u"{cmd+v}"_s, u"Common shortcuts"_s },
        { u"Ctrl+X — cut"_s, u"{cmd+x}"_s, u"Common shortcuts"_s },
        { u"Ctrl+A — select all"_s, u"{cmd+a}"_s, u"Common shortcuts"_s },
        { u"Ctrl+Z — undo"_s, u"{cmd+z}"_s, u"Common shortcuts"_s },
        { u"Ctrl+Shift+Z — redo"_s, u"{cmd+shift+z}"_s, u"Common shortcuts"_s },
        { u"Ctrl+S — save"_s, u"{cmd+s}"_s, u"Common shortcuts"_s },
        { u"Ctrl+F — find"_s, u"{cmd+f}"_s, u"Common shortcuts"_s },
        { u"Enter"_s, u"{enter}"_s, u"Keys"_s },
        { u"Tab"_s, u"{tab}"_s, u"Keys"_s },
        { u"Space"_s, u"{space}"_s, u"Keys"_s },
        { u"Escape"_s, u"{escape}"_s, u"Keys"_s },
        { u"Backspace"_s, u"{backspace}"_s, u"Keys"_s },
        { u"Delete"_s, u"{forwarddelete}"_s, u"Keys"_s },
        { u"←"_s, u"{left}"_s, u"Keys"_s },
        { u"→"_s, u"{right}"_s, u"Keys"_s },
        { u"↑"_s, u"{up}"_s, u"Keys"_s },
        { u"↓"_s, u"{down}"_s, u"Keys"_s },
        { u"Pause 100 ms"_s, u"{pause 100}"_s, u"Timing"_s },
        { u"Pause 500 ms"_s, u"{pause 500}"_s, u"Timing"_s },
        { u"Pause 1000 ms"_s, u"{pause 1000}"_s, u"Timing"_s },
        { u"Grab clipboard → buffer"_s, u"{grab}"_s, u"Clipboard"_s },
        { u"Put buffer → clipboard"_s, u"{put}"_s, u"Clipboard"_s },
        { u"Paste buffer (type)"_s, u"{paste}"_s, u"Clipboard"_s },
        { u"Insert before …"_s, u"{insert before $|}"_s, u"Clipboard"_s },
        { u"Insert after …"_s, u"{insert after $|}"_s, u"Clipboard"_s },
        { u"Trim before …"_s, u"{trim before $|}"_s, u"Clipboard"_s },
        { u"Trim after …"_s, u"{trim after $|}"_s, u"Clipboard"_s },
        { u"ROT-13"_s, u"{rot13}"_s, u"Transforms"_s },
        { u"ROT-18"_s, u"{rot18}"_s, u"Transforms"_s },
        { u"Auto (pick best)"_s, u"{auto}"_s, u"Transforms"_s },
        { u"Uppercase"_s, u"{uppercase}"_s, u"Transforms"_s },
        { u"Lowercase"_s, u"{lowercase}"_s, u"Transforms"_s },
        { u"Trim (whole)"_s, u"{trim}"_s, u"Transforms"_s },
        { u"Trim each line"_s, u"{trim lines}"_s, u"Transforms"_s },
        { u"Sort lines"_s, u"{sort lines}"_s, u"Transforms"_s },
        { u"Unique lines"_s, u"{unique lines}"_s, u"Transforms"_s },
        { u"Sort unique lines"_s, u"{sort unique lines}"_s, u"Transforms"_s },
        { u"JSON beautify"_s, u"{json beautify}"_s, u"Transforms"_s },
        { u"JSON minify"_s, u"{json minify}"_s, u"Transforms"_s },
        { u"XML beautify"_s, u"{xml beautify}"_s, u"Transforms"_s },
        { u"HTML escape"_s, u"{html escape}"_s, u"Transforms"_s },
        { u"HTML unescape"_s, u"{html unescape}"_s, u"Transforms"_s },
        { u"URL encode"_s, u"{url encode}"_s, u"Transforms"_s },
        { u"URL decode"_s, u"{url decode}"_s, u"Transforms"_s },
        { u"Base64 encode"_s, u"{base64 encode}"_s, u"Transforms"_s },
        { u"Base64 decode"_s, u"{base64 decode}"_s, u"Transforms"_s },
        { u"Remove query"_s, u"{remove query}"_s, u"Transforms"_s },
        { u"Copy → grab → ROT-13 → paste back"_s, u"{cmd+a}{cmd+c}{pause 100}{grab}{rot13}{put}{cmd+v}"_s,
            u"Patterns"_s },
        { u"Selection → URL-decode → paste back"_s, u"{cmd+c}{pause 100}{grab}{url decode}{put}{cmd+v}"_s,
            u"Patterns"_s },
    });
    return table;
}

} // namespace

namespace Snippets {

// Returns the table itself, not a copy, so the ids are the same on every call and the reference
// holds until the program's static objects are destroyed. The five functions that follow work the
// same way.
const std::vector<Snippet>& shell()
{
    return shellTable();
}
const std::vector<Snippet>& html()
{
    return htmlTable();
}
const std::vector<Snippet>& svg()
{
    return svgTable();
}
const std::vector<Snippet>& markdown()
{
    return markdownTable();
}
// Here the diagram family, such as Flowchart, is the top menu; in the copy made by
// markdownMermaid() it moves down one level.
const std::vector<Snippet>& mermaid()
{
    return mermaidTable();
}
const std::vector<Snippet>& zephkeys()
{
    return zephkeysTable();
}
// Returns a new list by value on each call, with new ids. Code that must find a snippet again by
// its id has to keep the list it got, not ask for another.
std::vector<Snippet> htmlSVG()
{
    return derived(svgTable(), u"SVG/"_s);
}
// The prefix makes these groups three parts deep, and snippetMenuGroups() reads only the first
// two. Mermaid/Flowchart/Common and Mermaid/Flowchart/Styling therefore share the submenu
// Flowchart under Mermaid.
std::vector<Snippet> markdownMermaid()
{
    return derived(mermaidTable(), u"Mermaid/"_s);
}

} // namespace Snippets

// Returns a list the caller owns, so changing it leaves the tables alone. For HTML and Markdown,
// the ids of the mode's own snippets repeat from call to call, while those of the appended part do
// not.
std::vector<Snippet> snippets(AppMode mode)
{
    // `first` is taken by value, so the shared table is copied before anything is appended to it;
    // `second` follows in its own order.
    const auto joined = [](std::vector<Snippet> first, const std::vector<Snippet>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    switch (mode) {
    case AppMode::svg:
        return Snippets::svg();
    case AppMode::markdown:
        return joined(Snippets::markdown(), Snippets::markdownMermaid());
    case AppMode::mermaid:
        return Snippets::mermaid();
    case AppMode::html:
        // The 17 HTML snippets come first and the 19 SVG ones after them, 36 in all.
        return joined(Snippets::html(), Snippets::htmlSVG());
    case AppMode::zephkeys:
        return Snippets::zephkeys();
    case AppMode::shell:
        return Snippets::shell();
    // Any mode not named above has no snippets. A mode added to AppMode ends up here without
    // notice until it gets a case of its own.
    default:
        return {};
    }
}

// Asks snippets() itself, so the answer follows the switch there and needs no list of modes of its
// own. The whole list is built for this and thrown away, for HTML and Markdown with a new id for
// every derived snippet, so a caller that needs the list anyway can test that instead.
bool hasSnippets(AppMode mode)
{
    return !snippets(mode).empty();
}

// The map orders the groups by name, not by their place in the list; within a root or a submenu,
// the snippets keep the order of the list.
std::map<QString, SnippetMenuGroup> snippetMenuGroups(const std::vector<Snippet>& list)
{
    std::map<QString, SnippetMenuGroup> groups;
    for (const Snippet& snippet : list) {
        // Empty parts are skipped, so a leading, trailing or doubled slash makes no nameless
        // level: "/Inline" counts as Inline. No group and an empty group both give no parts at
        // all.
        const QStringList components = snippet.group.value_or(QString()).split(u'/', Qt::SkipEmptyParts);
        // Creates the group when it is first met. Snippets without a usable group name gather
        // under the empty key, which sorts before every other.
        SnippetMenuGroup& group = groups[components.isEmpty() ? QString() : components.front()];
        // Inline goes to the root of Inline, and SVG/Shapes to the submenu Shapes under SVG. A
        // third part and those after it are dropped, so they do not show in the result.
        if (components.size() < 2)
            group.root.push_back(snippet);
        else
            group.submenus[components[1]].push_back(snippet);
    }
    return groups;
}

// The caret is an offset from the start of the returned text, in UTF-16 units, so the caller has
// to add the place of insertion. For **$|** the marker is found at 2, and the result is **** with
// the caret at 2, between the two pairs.
SnippetInsertion snippetInsertion(const QString& body)
{
    const qsizetype marker = body.indexOf(snippetCaretMarker);
    // No marker means no caret position, which is different from position 0: a body that starts
    // with its marker, such as the Setext headings, does return 0.
    if (marker < 0)
        return { body, std::nullopt };
    QString text = body;
    // Removes every marker, not just the first, so none can reach the document. The first one sets
    // the caret, and its offset stays right because nothing before it is removed.
    text.remove(snippetCaretMarker.toString());
    return { text, marker };
}

} // namespace Quorvane
