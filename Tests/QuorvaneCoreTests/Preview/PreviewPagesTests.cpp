/*
 * Pins down the HTML of the Markdown, Mermaid and SVG previews, and the lookup of the Mermaid
 * files those pages use. Pages are built as strings and checked against stored files, fragments or
 * element counts, without a browser. The lookup tests lay out files in a temporary folder and add
 * them step by step, so the order of the steps matters there. The last tests recompute the script
 * hashes from a finished page and compare them with the policy that page carries, and check where
 * a policy is put into a page from a file.
 */
#include "Quorvane/Core/Export/ExportSupport.h"
#include "Quorvane/Core/Preview/MermaidRenderer.h"
#include "Quorvane/Core/Preview/PageSecurity.h"
#include "Quorvane/Core/Preview/PreviewDocument.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include "ProcessRun.h"
#include "QtPrinting.h"
#include "TemporaryFolder.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Reads a stored page from the test data. A file that does not open is reported by name and the
// text comes back empty, so the caller's comparison fails too instead of stopping the run.
QString expectedPage(const QString& name)
{
    QFile file(QStringLiteral(QUORVANE_TEST_DATA) + u"/PreviewPages/"_s + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Creates missing parent folders first, so callers can name nested paths directly. Opening for
// writing truncates, so a second call with the same path replaces the content. The returned path
// is in the form the page builders take.
QString writeFile(const std::filesystem::path& path, const QByteArray& content)
{
    std::filesystem::create_directories(path.parent_path());
    const QString name = QString::fromStdString(path.string());
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return name;
}

// The first capture is the policy text itself, which therefore must not contain a double quote.
// The raw string needs its own delimiter because the pattern contains a closing parenthesis
// followed by a quote, which would end a plain one.
const QRegularExpression policyPattern(
    uR"re(<meta http-equiv="Content-Security-Policy" content="([^"]*)">)re"_s);

// The page without its security policy element, which the tests below check on their own.
QString withoutPolicy(QString page)
{
    // Works on its own copy and removes every match, so a page with two policies would pass
    // unnoticed here; the PageSecurity test counts them.
    return page.remove(policyPattern);
}

// The fixed head of every page: up to the forced colours of the background.
QString pagePrefix(const QString& scheme, const QString& forcedBlock)
{
    // The title is fixed to T; a caller whose page has another title replaces that element in the
    // result. The forced block is empty for the system background, which leaves the colours to the
    // browser.
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>T</title>\n<style>\n:root { color-scheme: "_s
        + scheme
        + u"; }\nbody { font: 13px -apple-system, system-ui, BlinkMacSystemFont, \"Helvetica Neue\", "
          u"sans-serif;\n"
          u"       margin: 16px; line-height: 1.5; }\n"_s
        + forcedBlock;
}

// The forced blocks must match the page character for character, because they form the end of the
// prefix that is compared as a whole.
const QString lightBlock
    = u"html, body {\n  background: #ffffff !important;\n  color: #111827 !important;\n}\n"
      u"blockquote { color: #374151; }\n"_s;
const QString darkBlock
    = u"html, body {\n  background: #1f1f1f !important;\n  color: #f5f5f5 !important;\n}\n"
      u"blockquote { color: rgba(255,255,255,0.7); }\n"_s;
// The script expression a page evaluates when it follows the system. With a forced background the
// literal true or false stands in its place.
const QString systemDarkTest
    = u"window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches"_s;

} // namespace

// Compares complete pages, with the policy left in. Any change to a script or to the styles
// therefore needs new stored files, since the policy carries the hashes of the scripts. The
// library is a fixed fake text, which keeps those files independent of the real one.
TEST(PreviewDocument, WholePagePerBackground)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString library = writeFile(folder.path() / "mermaid.min.js", "/* fake diagram library */\n");
    const QString body = u"<h1 id=\"notes\">Notes</h1>\n<pre class=\"mermaid\">graph TD</pre>\n"_s;
    const std::pair<PreviewBackground, QString> pages[] {
        { PreviewBackground::system, u"markdown-system.expected"_s },
        { PreviewBackground::dark, u"markdown-dark.expected"_s },
        { PreviewBackground::light, u"markdown-light.expected"_s },
    };
    for (const auto& [background, expected] : pages) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(PreviewDocument::page(
                      u"Notes & <Plans>"_s, body, background, true, PreviewMermaidMode::followPage, library),
            expectedPage(expected));
    }
}

// Goes through three backgrounds, dark rules on and off, and three diagram modes: 18 pages in all.
TEST(PreviewDocument, PrefixAndOptionalPartsForEveryCombination)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString library = writeFile(folder.path() / "mermaid.min.js", "LIBRARY");
    const std::tuple<PreviewBackground, QString, QString, QString> backgrounds[] {
        { PreviewBackground::system, u"light dark"_s, QString(), systemDarkTest },
        { PreviewBackground::dark, u"dark"_s, darkBlock, u"true"_s },
        { PreviewBackground::light, u"light"_s, lightBlock, u"false"_s },
    };
    for (const auto& [background, scheme, forcedBlock, darkTest] : backgrounds) {
        for (const bool darkRules : { false, true }) {
            for (const PreviewMermaidMode mode : { PreviewMermaidMode::none, PreviewMermaidMode::followPage,
                     PreviewMermaidMode::forcedLight }) {
                SCOPED_TRACE(
                    scheme.toStdString() + (darkRules ? " dark rules " : " ") + std::to_string(int(mode)));
                // The policy stands ahead of the title, inside the stretch that the prefix
                // describes, so it has to go before the comparison.
                const QString page = withoutPolicy(
                    PreviewDocument::page(u"T"_s, u"<p>BODY</p>"_s, background, darkRules, mode, library));
                const QString prefix = pagePrefix(scheme, forcedBlock);
                // Taking the smaller length keeps first() within its range when a page comes out
                // too short; the comparison then fails normally.
                EXPECT_EQ(page.first(std::min(page.size(), prefix.size())), prefix);
                // The leading "@media" matters: the script's matchMedia test also names the dark
                // colour scheme and must not be counted.
                EXPECT_EQ(page.count(u"@media (prefers-color-scheme: dark)"_s), darkRules ? 3 : 0);
                EXPECT_EQ(page.count(u"@media print"_s), 1);
                EXPECT_TRUE(page.contains(u"</style>\n"_s));
                EXPECT_TRUE(page.contains(u"\n</head>\n<body>\n<p>BODY</p>\n<script>\n"
                                          u"document.documentElement.classList.remove('quorvane-loading');\n"
                                          u"document.addEventListener("_s));
                EXPECT_TRUE(page.endsWith(u"</script>\n</body>\n</html>\n"_s));
                const bool withMermaid = mode != PreviewMermaidMode::none;
                // The library has to be the last script in the head and follow directly on another
                // one, with nothing else between it and the end of the head.
                EXPECT_EQ(page.contains(u"</script>\n<script>\nLIBRARY\n</script>\n</head>"_s), withMermaid);
                EXPECT_EQ(page.contains(u"quorvanePreviewReady"_s), withMermaid);
                // Two scripts belong to every page. A diagram mode adds the library and the
                // bootstrap that starts it, which makes four.
                EXPECT_EQ(page.count(u"<script>"_s), withMermaid ? 4 : 2);
                if (withMermaid) {
                    // The forcedLight mode wins over the background: on a dark page the diagram is
                    // still told false. The followPage mode takes the expression that belongs to
                    // the background.
                    const QString test = mode == PreviewMermaidMode::forcedLight ? u"false"_s : darkTest;
                    EXPECT_TRUE(page.contains(u"    var isDark = "_s + test + u";\n"_s));
                }
            }
        }
    }
}

TEST(PreviewDocument, LibraryIsInlinedWithoutEndingItsScript)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString library = writeFile(folder.path() / "mermaid.min.js", "a</script>b</SCRIPT>c\xC3\xA9");
    const QString page = PreviewDocument::page(
        u"T"_s, QString(), PreviewBackground::light, false, PreviewMermaidMode::followPage, library);
    // The two bytes C3 A9 in the file come out as the single character U+00E9, which shows that
    // the library is read as UTF-8.
    EXPECT_TRUE(page.contains(u"<script>\na<\\/script>b</SCRIPT>c\u00E9\n</script>"_s));

    // Rewriting the file is seen at the next build.
    writeFile(folder.path() / "mermaid.min.js", "second version, longer");
    // The path stays the same while the content goes from 23 bytes to 22. Text kept under the path
    // alone would still be the first version and fail here.
    EXPECT_TRUE(PreviewDocument::page(
        u"T"_s, QString(), PreviewBackground::light, false, PreviewMermaidMode::followPage, library)
                    .contains(u"<script>\nsecond version, longer\n</script>"_s));
}

// Derives the expected served page from the inlined one by replacing the library and the
// bootstrap's opening tag. Whatever else differs between the two deliveries fails the comparison.
TEST(PreviewDocument, ServedPageImportsTheModulesAndIsOtherwiseTheInlinedOne)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString library = writeFile(folder.path() / "mermaid.min.js", "LIBRARY");
    const QString body = u"<pre class=\"mermaid\">graph TD</pre>"_s;
    const QString importer
        = u"\n<script type=\"module\">\nimport mermaid from '/mermaid/mermaid.esm.min.mjs';\n"
          u"window.mermaid = mermaid;\n</script>"_s;
    // Long enough to identify the bootstrap among the page's scripts, and begins with the opening
    // tag that is exchanged below.
    const QString bootstrap = u"<script>\n(function () {\n  window.quorvanePreviewReady = false;\n"_s;
    // Ahead of the import, the modules a flowchart will import.
    const std::optional<QString> served = PreviewDocument::mermaidModuleFolder();
    // Must stop the test when there is no folder, because the value is dereferenced in the next
    // step.
    ASSERT_TRUE(served.has_value());
    QString preloads;
    // The body is a graph block, so the flowchart's own modules are asked for too. Each link
    // starts with its own line break, as the importer does, so the two can be joined directly.
    for (const QString& file : PreviewDocument::mermaidModulePreloads(*served, true))
        preloads += u"\n<link rel=\"modulepreload\" href=\"/mermaid/"_s + file + u"\">"_s;
    for (const PreviewMermaidMode mode :
        { PreviewMermaidMode::none, PreviewMermaidMode::followPage, PreviewMermaidMode::forcedLight }) {
        // In the mode without diagrams nothing is replaced, so both deliveries must give the same
        // page.
        QString expected = withoutPolicy(
            PreviewDocument::page(u"T"_s, body, PreviewBackground::dark, true, mode, library));
        if (mode != PreviewMermaidMode::none) {
            // With no match the replacement would silently do nothing, and with two it would
            // change both. The mid(8) further down drops the eight characters of the plain script
            // tag so that the module tag can take its place.
            ASSERT_EQ(expected.count(bootstrap), 1);
            expected.replace(u"\n<script>\nLIBRARY\n</script>"_s, preloads + importer);
            // A module too, so it runs after the import, in document order.
            expected.replace(bootstrap, u"<script type=\"module\">"_s + bootstrap.mid(8));
        }
        EXPECT_EQ(withoutPolicy(PreviewDocument::page(
                      u"T"_s, body, PreviewBackground::dark, true, mode, MermaidLibraryDelivery::served)),
            expected);
    }

    // The preview's own pages: a diagram page and a Markdown page with a fence import it; a page
    // without diagrams, or the empty diagram page, has no script for it.
    const QString diagram = MermaidRenderer::previewHTML(
        u"graph TD\n  A-->B", PreviewBackground::system, false, MermaidLibraryDelivery::served);
    EXPECT_EQ(diagram.count(importer), 1);
    // An upper bound on the size shows that the page only refers to the library and does not
    // contain it.
    EXPECT_LT(diagram.size(), 20'000);
    EXPECT_EQ(ContentView::markdownPreviewHTML(
                  u"# T\n\n```mermaid\npie\n```\n", PreviewBackground::system, MermaidLibraryDelivery::served)
                  .count(importer),
        1);
    for (const QString& page : { ContentView::markdownPreviewHTML(
                                     u"# T\n"_s, PreviewBackground::system, MermaidLibraryDelivery::served),
             MermaidRenderer::previewHTML(
                 u"  \n"_s, PreviewBackground::system, false, MermaidLibraryDelivery::served) }) {
        // Neither a preload link nor an import may remain, as both would name an address under
        // this path.
        EXPECT_FALSE(page.contains(u"/mermaid/"_s));
        EXPECT_FALSE(page.contains(u"type=\"module\""_s));
    }
}

// Builds a small module tree with cycles, refused names and a missing file, then checks which
// modules are listed and in which order.
TEST(PreviewDocument, PreloadsFollowTheImportsToServedModulesOnly)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const auto module = [&folder](const char* file, const QByteArray& text) {
        writeFile(folder.path() / "chunks" / "mermaid.esm.min" / file, text);
    };
    // The adjacent literals join into one line of script. It names two usable chunks, a path
    // leading out of the folder, a source map, a chunk that does not exist and two diagrams that
    // are imported only on demand.
    writeFile(folder.path() / "mermaid.esm.min.mjs",
        R"(import{a}from"./chunks/mermaid.esm.min/a.mjs";import"./chunks/mermaid.esm.min/b.mjs";)"
        R"(import"./chunks/mermaid.esm.min/../../package.json";import"./chunks/mermaid.esm.min/m.mjs.map";)"
        R"(import"./chunks/mermaid.esm.min/gone.mjs";var f=()=>import("./chunks/mermaid.esm.min/flowDiagram-F.mjs"),)"
        R"(s=()=>import('./chunks/mermaid.esm.min/sequenceDiagram-S.mjs');)");
    // This module imports b, which imports it back, and also itself, so the search has to remember
    // what it has already seen. It alone names the elk module, in an import call with spaces
    // inside the parentheses.
    module("a.mjs", R"(import{b}from"./b.mjs";import{e}from "./a.mjs";var l=()=>import( "./elk-E.mjs" );)");
    module("b.mjs", R"(import"./a.mjs";import"./sub/x.mjs";)");
    // Adds c as a new module, while b has been found already and must not be listed again.
    module("flowDiagram-F.mjs", R"(import"./c.mjs";import"./b.mjs";)");
    module("c.mjs", "");
    // Seen from the chunk folder, the second path leads back to the entry, which must not appear
    // in the list.
    module("elk-E.mjs", R"(import"./d.mjs";import"../../mermaid.esm.min.mjs";)");
    module("d.mjs", "");
    module("sequenceDiagram-S.mjs", "");

    // Each once, as found; names the engine would refuse and files it would not find are left out.
    // The entry is the page's own import.
    const QString chunk = u"chunks/mermaid.esm.min/"_s;
    const QString root = QString::fromStdString(folder.path().string());
    // Without a flowchart only static imports count: the entry leads to a and b, and the modules
    // named in import calls stay out.
    EXPECT_EQ(PreviewDocument::mermaidModulePreloads(root, false),
        (QStringList { chunk + u"a.mjs"_s, chunk + u"b.mjs"_s }));
    // With a flowchart the shared modules still come first, then flowDiagram-F with its import c,
    // then elk-E with its import d. The sequence diagram stays out although the entry names it in
    // the same way.
    EXPECT_EQ(PreviewDocument::mermaidModulePreloads(root, true),
        (QStringList { chunk + u"a.mjs"_s, chunk + u"b.mjs"_s, chunk + u"flowDiagram-F.mjs"_s,
            chunk + u"c.mjs"_s, chunk + u"elk-E.mjs"_s, chunk + u"d.mjs"_s }));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(PreviewDocument::mermaidModulePreloads(root + u"/nowhere"_s, true).isEmpty());

    // The bundled library: a flowchart's page fetches its part and the layout's, every one a
    // module the engine serves from the bundle.
    const QString bundled
        = QFileInfo(QStringLiteral(QUORVANE_PROGRAM)).absolutePath() + u"/Quorvane_Quorvane.bundle/mermaid"_s;
    const QStringList flowchart = PreviewDocument::mermaidModulePreloads(bundled, true);
    const QStringList any = PreviewDocument::mermaidModulePreloads(bundled, false);
    // Guards against a search that finds nothing in the real bundle, in which case the loop below
    // would check nothing and pass.
    EXPECT_GT(any.size(), 10);
    for (const QString& file : flowchart) {
        EXPECT_TRUE(PreviewDocument::isMermaidModuleFile(file)) << file.toStdString();
        EXPECT_TRUE(QFileInfo(bundled + u'/' + file).isFile()) << file.toStdString();
    }
    // Both parts must be in the flowchart's list and missing from the general one, so that pages
    // without a flowchart do not fetch them ahead of need.
    for (const QString& part : { u"/flowDiagram-"_s, u"/elk-"_s }) {
        const auto named = [&part](const QStringList& files) {
            return std::any_of(
                files.begin(), files.end(), [&part](const QString& file) { return file.contains(part); });
        };
        EXPECT_TRUE(named(flowchart)) << part.toStdString();
        EXPECT_FALSE(named(any)) << part.toStdString();
    }
    // The general list must be an exact beginning of the flowchart's list: the flowchart only adds
    // modules after it and does not reorder the shared ones.
    EXPECT_EQ(flowchart.mid(0, any.size()), any);

    // Which pages preload the flowchart's parts: any page with a flowchart block, after front
    // matter or comments too.
    const auto drawsLayout = [](const QString& page) { return page.contains(u"/elk-"_s); };
    const auto served = [](const QString& source) {
        return MermaidRenderer::previewHTML(
            source, PreviewBackground::system, false, MermaidLibraryDelivery::served);
    };
    for (const QString& source : { u"flowchart LR\n A-->B"_s, u"graph TD;A-->B"_s,
             u"%% note\ngraph TD\n A-->B"_s, u"---\ntitle: T\n---\nflowchart TD\n A-->B"_s })
        EXPECT_TRUE(drawsLayout(served(source))) << source.toStdString();
    // Near misses: a longer word that starts with the same letters, and a pie chart whose label is
    // the keyword.
    for (const QString& source :
        { u"sequenceDiagram\n A->>B: hi"_s, u"graphic TD"_s, u"pie\n \"flowchart\" : 1"_s })
        EXPECT_FALSE(drawsLayout(served(source))) << source.toStdString();
    // The first block is a pie chart, so a search that stopped after one block would miss the
    // graph in the second.
    EXPECT_TRUE(drawsLayout(
        ContentView::markdownPreviewHTML(u"# T\n\n```mermaid\npie\n```\n\n```mermaid\ngraph TD\n```\n"_s,
            PreviewBackground::system, MermaidLibraryDelivery::served)));
}

// Which blocks count as a flowchart, and bodies whose blocks each left the old pattern reading to
// the end of the body (front matter never closed) or trying every split of a comment line: one
// pass, within a CPU limit at 1 MiB.
TEST(PreviewDocument, FlowchartBlocksAreFoundInOnePass)
{
    // The line break after the closing tag lets blocks be joined, as in the row where a graph
    // follows a pie chart.
    const auto block
        = [](const QString& source) { return u"<pre class=\"mermaid\">"_s + source + u"</pre>\n"_s; };
    // The keyword has to open the block, apart from closed front matter and comment lines, and end
    // as a whole word. So "graph_x" does not count, since the underscore continues the word, and
    // neither does a block that begins with a space. The same text in a pre element without the
    // mermaid class is ignored.
    const std::pair<QString, bool> cases[] = {
        { block(u"graph TD"_s), true },
        { block(u"flowchart LR\n A-->B"_s), true },
        { block(u" graph"_s), false },
        { block(u"---\ntitle: T\n---\n\nflowchart TD"_s), true },
        { block(u"%% a\n  %% b\ngraph"_s), true },
        { block(u"%% see the graph below\npie"_s), true }, // a comment line may hold the word
        { block(u"%%paragraph"_s), true },
        { block(u"pie"_s) + block(u"graph TD"_s), true },
        { block(u"graphic TD"_s), false },
        { block(u"graph_x"_s), false },
        { block(u"pie\n graph"_s), false },
        { block(u"---\ntitle: T\nflowchart"_s), false }, // front matter never closed
        { block(u"x %% graph"_s), false },
        { u"<pre>graph</pre>"_s, false },
        { QString(), false },
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(PreviewDocument::drawsFlowchart(body), expected) << body.toStdString();

    // The function reports by printing, and the parent judges the captured output. Exactly one
    // "done" line means that no body was taken for a flowchart and that the run reached its end.
    const TestSupport::ProcessRun run = TestSupport::runForkedWithinCPU(
        [] {
            const qsizetype size = 1024 * 1024;
            // Rounds down to whole pieces. The first piece has 25 characters, so 1048576 / 25
            // gives 41943 repeats and 1048575 characters.
            const auto times
                = [](const QString& piece, qsizetype total) { return piece.repeated(total / piece.size()); };
            // None of these bodies contains the keyword, so the search cannot stop early at a
            // match and has to work through the whole text.
            for (const QString& body : { times(u"<pre class=\"mermaid\">---\n"_s, size),
                     times(u"<pre class=\"mermaid\">---\n%%</pre>"_s, size),
                     u"<pre class=\"mermaid\">"_s + times(u"%% "_s, size),
                     times(u"<pre class=\"mermaid\">%% %% %% %% %% %% %% %% %% %% %% %% %% %% %% %% x\n"_s,
                         size) })
                if (PreviewDocument::drawsFlowchart(body))
                    std::cout << "flowchart" << std::endl;
            std::cout << "done" << std::endl;
        },
        20);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "done\n");
}

TEST(PreviewDocument, ModuleFilesAreTheEntryAndItsChunksOnly)
{
    // Accepted are the entry by its exact name, and chunks directly in their folder with letters,
    // digits, hyphens or underscores in the name.
    for (const QString& file : { u"mermaid.esm.min.mjs"_s, u"chunks/mermaid.esm.min/chunk-OI4SXON4.mjs"_s,
             u"chunks/mermaid.esm.min/flowDiagram-M3YSHZ5E.mjs"_s, u"chunks/mermaid.esm.min/a_b.mjs"_s })
        EXPECT_TRUE(PreviewDocument::isMermaidModuleFile(file)) << file.toStdString();
    // The refused names cover other files, wrong case, steps out of the folder, empty names,
    // subfolders, percent signs, backslashes, spaces and letters beyond ASCII. The literal ending
    // in \0 keeps that character as part of the string, so a check that stops at a null would
    // wrongly accept it.
    const QStringList refused { QString(), u"mermaid.min.js"_s, u"mermaid.esm.mjs"_s,
        u"mermaid.esm.min.mjs.map"_s, u"/mermaid.esm.min.mjs"_s, u"./mermaid.esm.min.mjs"_s,
        u"MERMAID.ESM.MIN.MJS"_s, u"../package.json"_s, u"../../../etc/passwd"_s,
        u"chunks/mermaid.esm.min/"_s, u"chunks/mermaid.esm.min/.mjs"_s, u"chunks/mermaid.esm.min/x.mjs.map"_s,
        u"chunks/mermaid.esm.min/../../package.json"_s, u"chunks/mermaid.esm.min/..mjs"_s,
        u"chunks/mermaid.esm.min/%2e%2e.mjs"_s, u"chunks/mermaid.esm.min/a/b.mjs"_s,
        u"chunks/mermaid.esm.min/a\\b.mjs"_s, u"chunks/mermaid.esm.min//a.mjs"_s,
        u"chunks/mermaid.core/chunk-A.mjs"_s, u"chunks/mermaid.esm.min/a.mjs\0"_s,
        u"chunks/mermaid.esm.min/\u00E9.mjs"_s, u"chunks/mermaid.esm.min/a b.mjs"_s };
    for (const QString& file : refused) {
        EXPECT_FALSE(PreviewDocument::isMermaidModuleFile(file)) << file.toStdString();
        // Reading must refuse these names by itself as well, so the result does not depend on the
        // caller having asked isMermaidModuleFile first.
        EXPECT_TRUE(PreviewDocument::mermaidModuleBytes(file).isEmpty()) << file.toStdString();
    }
}

// Checks first the list of places and then the choice among them, with files added from the last
// place towards the first.
TEST(PreviewDocument, ModuleFolderCandidatesInOrder)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString bin = QString::fromStdString((folder.path() / "prefix" / "bin").string());
    const QString fallback = QString::fromStdString((folder.path() / "source" / "dist").string());
    const QString bundled = bin + u"/Quorvane_Quorvane.bundle/mermaid"_s;
    const QString installed
        = QString::fromStdString((folder.path() / "prefix" / "share" / "quorvane" / "mermaid").string());

    // No candidate exists on disk yet, so the list holds places to look in and not places that
    // were found. The installed folder is expected as a plain path beside bin, without any ".."
    // left in it.
    const QStringList candidates = PreviewDocument::mermaidModuleFolderCandidates(bin, fallback);
    EXPECT_EQ(candidates, (QStringList { bundled, installed, fallback }));
    // A fallback equal to an earlier candidate is listed once, at the earlier position.
    EXPECT_EQ(
        PreviewDocument::mermaidModuleFolderCandidates(bin, bundled), (QStringList { bundled, installed }));

    // A folder counts once its entry is a readable file; chunks alone do not make one.
    EXPECT_EQ(PreviewDocument::mermaidModuleFolder(candidates), std::nullopt);
    // Starts with the lowest-ranked place, so each later step can show whether a higher one takes
    // over.
    writeFile((fallback + u"/mermaid.esm.min.mjs"_s).toStdString(), "f");
    EXPECT_EQ(PreviewDocument::mermaidModuleFolder(candidates), fallback);
    // The bundled folder now exists and holds a chunk but no entry, so the fallback has to remain
    // the answer.
    writeFile((bundled + u"/chunks/mermaid.esm.min/chunk-A.mjs"_s).toStdString(), "c");
    QDir().mkpath(installed + u"/mermaid.esm.min.mjs"_s); // a folder where the file should be is passed over
    EXPECT_EQ(PreviewDocument::mermaidModuleFolder(candidates), fallback);
    // With its entry in place the first candidate wins, although the fallback is still complete.
    writeFile((bundled + u"/mermaid.esm.min.mjs"_s).toStdString(), "b");
    EXPECT_EQ(PreviewDocument::mermaidModuleFolder(candidates), bundled);
}

// Having no path and having a path that cannot be read must lead to the same page.
TEST(PreviewDocument, MissingLibraryLeavesTheBootstrapToReportIt)
{
    for (const std::optional<QString>& library :
        { std::optional<QString>(), std::optional<QString>(u"/nonexistent/m.js"_s) }) {
        const QString page = PreviewDocument::page(u"T"_s, u"<pre class=\"mermaid\">x</pre>"_s,
            PreviewBackground::system, true, PreviewMermaidMode::followPage, library);
        // The head ends directly after the bootstrap, which shows that no empty library script was
        // left behind.
        EXPECT_TRUE(page.contains(u"});</script>\n</head>\n<body>\n"_s));
        // The page's own two scripts and the bootstrap; with a library there would be four.
        EXPECT_EQ(page.count(u"<script>"_s), 3);
        EXPECT_TRUE(page.contains(
            u"The bundled Mermaid renderer is missing. Reinstall Quorvane or rebuild the app bundle."_s));
    }
}

TEST(PreviewDocument, TitleIsEscaped)
{
    const QString page = PreviewDocument::page(u"</title><script>alert(1)</script>"_s, QString(),
        PreviewBackground::system, true, PreviewMermaidMode::none);
    // The closing tag inside the title would otherwise end the element and let the rest of the
    // text become a real script.
    EXPECT_TRUE(page.contains(u"<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"_s));
    EXPECT_EQ(page.count(u"<script>"_s), 2); // the page's own two
    EXPECT_TRUE(PreviewDocument::page(
        u"Markdown Preview"_s, QString(), PreviewBackground::system, true, PreviewMermaidMode::none)
                    .contains(u"<title>Markdown Preview</title>"_s));
}

// The same order of places as for the module folder, but here each candidate is the library file
// itself.
TEST(PreviewDocument, LibraryCandidatesInOrder)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const QString bin = QString::fromStdString((folder.path() / "prefix" / "bin").string());
    const QString fallback = QString::fromStdString((folder.path() / "source" / "mermaid.min.js").string());
    const QString bundled = bin + u"/Quorvane_Quorvane.bundle/mermaid.min.js"_s;
    const QString installed = QString::fromStdString(
        (folder.path() / "prefix" / "share" / "quorvane" / "mermaid.min.js").string());

    const QStringList candidates = PreviewDocument::mermaidLibraryCandidates(bin, fallback);
    EXPECT_EQ(candidates, (QStringList { bundled, installed, fallback }));
    EXPECT_EQ(PreviewDocument::mermaidLibraryCandidates(bin, bundled), (QStringList { bundled, installed }));

    EXPECT_EQ(PreviewDocument::mermaidLibraryURL(candidates), std::nullopt);
    writeFile(fallback.toStdString(), "f");
    EXPECT_EQ(PreviewDocument::mermaidLibraryURL(candidates), fallback);
    // The installed copy outranks the fallback, which is still there, so the choice goes by the
    // order of the list and not by what was written first.
    writeFile(installed.toStdString(), "i");
    EXPECT_EQ(PreviewDocument::mermaidLibraryURL(candidates), installed);
    QDir().mkpath(bundled); // a folder where the file should be is passed over
    EXPECT_EQ(PreviewDocument::mermaidLibraryURL(candidates), installed);
    // The folder has to go before a file of the same name can be written. The call removes only an
    // empty folder, which this one is.
    QDir().rmdir(bundled);
    writeFile(bundled.toStdString(), "b");
    EXPECT_EQ(PreviewDocument::mermaidLibraryURL(candidates), bundled);
}

TEST(MermaidRenderer, BlockAndPages)
{
    // Blank space around the source is trimmed, while the indentation of its inner lines stays.
    // The source is escaped as text, so the label's tag and the arrow reach the page as characters
    // and not as markup.
    EXPECT_EQ(MermaidRenderer::toHTML(u"\n\n graph TD\n  A[\"<b>\"] --> B & C\n\n"),
        u"<pre class=\"mermaid\">graph TD\n  A[&quot;&lt;b&gt;&quot;] --&gt; B &amp; C</pre>"_s);

    const QString forced
        = withoutPolicy(MermaidRenderer::previewHTML(u"graph TD\n  A-->B", PreviewBackground::dark, true));
    // The dark background is passed in, yet the page has to begin like a light one: the last
    // argument overrides the background for the whole page, not only for the diagram.
    EXPECT_TRUE(forced.startsWith(pagePrefix(u"light"_s, lightBlock)
                                      .replace(u"<title>T</title>"_s, u"<title>Mermaid Preview</title>"_s)));
    EXPECT_EQ(forced.count(u"@media (prefers-color-scheme: dark)"_s), 0);
    EXPECT_TRUE(forced.contains(u"<body>\n<pre class=\"mermaid\">graph TD\n  A--&gt;B</pre>\n<script>"_s));
    EXPECT_TRUE(forced.contains(u"    var isDark = false;\n"_s));

    // Without that argument the same background gives a dark page, and the diagram's script is
    // told true.
    const QString following = MermaidRenderer::previewHTML(u"pie", PreviewBackground::dark, false);
    EXPECT_TRUE(following.contains(u":root { color-scheme: dark; }\n"_s));
    EXPECT_EQ(following.count(u"@media (prefers-color-scheme: dark)"_s), 3);
    EXPECT_TRUE(following.contains(u"    var isDark = true;\n"_s));
}

// A source of nothing but spaces, tabs and line breaks counts as empty. The page then shows a
// message and leaves out the library and the bootstrap.
TEST(MermaidRenderer, EmptySourcePageHasMessageAndNoScripts)
{
    for (const bool forced : { false, true }) {
        const QString page = MermaidRenderer::previewHTML(u" \n\t\n", PreviewBackground::system, forced);
        EXPECT_TRUE(page.contains(
            u"<body>\n<div class=\"quorvane-mermaid-error\">No Mermaid diagram to render.</div>\n<script>"_s));
        EXPECT_EQ(page.count(u"<script>"_s), 2); // the page's own two
        // The ready flag belongs to the bootstrap, so it must be missing together with it.
        EXPECT_FALSE(page.contains(u"quorvanePreviewReady"_s));
        EXPECT_TRUE(page.contains(
            forced ? u":root { color-scheme: light; }"_s : u":root { color-scheme: light dark; }"_s));
        EXPECT_EQ(page.count(u"@media (prefers-color-scheme: dark)"_s), forced ? 0 : 3);
    }
}

TEST(SVGRenderer, PreviewPages)
{
    EXPECT_EQ(
        SVGRenderer::previewHTML(u"\n<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>\n",
            PreviewBackground::dark, true),
        expectedPage(u"svg-dark-framed.expected"_s));

    // The handler is passed through unchanged, as the check on the body below shows. Keeping it
    // from running is the task of the page's policy, not of this renderer.
    const QString plain = SVGRenderer::previewHTML(u"<svg onload=\"x()\"/>", PreviewBackground::light, false);
    // The colour scheme appears twice in a row, once from the common page head and once from the
    // drawing's own styles.
    EXPECT_TRUE(plain.contains(u":root { color-scheme: light; }\n:root { color-scheme: light; }\n"
                               u"html, body { background: #ffffff; color: #111827; }\n"_s));
    EXPECT_TRUE(plain.contains(u".quorvane-svg-box { outline: none; }\n"_s));
    EXPECT_FALSE(plain.contains(u"#39ff14"_s));
    // The body is the drawing's box, its containment its own important declarations.
    EXPECT_TRUE(plain.contains(u"<body class=\"quorvane-svg-box\" style=\"contain: paint !important; "_s));
    EXPECT_TRUE(plain.contains(u" !important\">\n<svg onload=\"x()\"/>\n<script>"_s));

    // An empty drawing has a page of its own, which sets the ready flag at once because there is
    // nothing to wait for. The empty diagram page, by contrast, does not have the flag at all.
    const QString empty = SVGRenderer::previewHTML(u"  \n ", PreviewBackground::system, true);
    EXPECT_TRUE(empty.contains(
        u":root { color-scheme: light dark; }\nhtml, body { background: Canvas; color: CanvasText; }"_s));
    EXPECT_TRUE(empty.endsWith(u"<body>\n<div class=\"quorvane-svg-empty\">No SVG to render.</div>\n"
                               u"<script>window.quorvanePreviewReady = true;</script>\n</body>\n</html>"_s));
}

TEST(PreviewDocument, QuorvaneFindsItsBundledLibrary)
{
    const QString programFolder = QFileInfo(QStringLiteral(QUORVANE_PROGRAM)).absolutePath();
    const std::optional<QString> found = PreviewDocument::mermaidLibraryURL(
        PreviewDocument::mermaidLibraryCandidates(programFolder, QString()));
    // Stops here when nothing was found, since the next line dereferences the result.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, programFolder + u"/Quorvane_Quorvane.bundle/mermaid.min.js"_s);
    EXPECT_TRUE(QFileInfo::exists(programFolder + u"/Quorvane_Quorvane.bundle/mermaid.LICENSE"_s));

    // The module build beside it: the entry, and every module it names, statically or for a
    // diagram drawn later, copied into the chunk folder as a module file the engine may serve.
    const QString moduleFolder = programFolder + u"/Quorvane_Quorvane.bundle/mermaid"_s;
    EXPECT_EQ(PreviewDocument::mermaidModuleFolder(
                  PreviewDocument::mermaidModuleFolderCandidates(programFolder, QString())),
        moduleFolder);
    QFile entry(moduleFolder + u"/mermaid.esm.min.mjs"_s);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString entryText = QString::fromUtf8(entry.readAll());
    // Matches quoted paths, so static imports and import calls are both found. The capture leaves
    // out the leading "./", which gives the form isMermaidModuleFile expects.
    const QRegularExpression named(uR"(["']\./(chunks/mermaid\.esm\.min/[^"']+)["'])"_s);
    qsizetype count = 0;
    // The call to next() in the body moves the iterator on; the loop header only counts. A module
    // named twice is counted twice.
    for (auto match = named.globalMatch(entryText); match.hasNext(); ++count) {
        const QString file = match.next().captured(1);
        EXPECT_TRUE(PreviewDocument::isMermaidModuleFile(file)) << file.toStdString();
        EXPECT_TRUE(QFileInfo(moduleFolder + u'/' + file).isFile()) << file.toStdString();
    }
    // Without a lower bound, a pattern that no longer fits the bundle would match nothing and the
    // test would pass without checking a file.
    EXPECT_GT(count, 20);
}

namespace {

// Every script element's text, as the page's policy must name it.
QStringList inlineScriptHashes(const QString& page)
{
    // The dot does not match line breaks by default, hence the class of all characters. The short
    // match ends at the first closing tag, so neighbouring scripts stay separate, and the opening
    // tag may have attributes, as a module script does.
    static const QRegularExpression script(uR"(<script[^>]*>([\s\S]*?)</script>)"_s);
    QStringList hashes;
    for (const QRegularExpressionMatch& match : script.globalMatch(page)) {
        // The form a policy requires: the base64 of the SHA-256 over the exact UTF-8 text between
        // the tags, in single quotes. One changed space in a script gives another hash.
        hashes.append(u"'sha256-"_s
            + QString::fromLatin1(
                QCryptographicHash::hash(match.captured(1).toUtf8(), QCryptographicHash::Sha256).toBase64())
            + u"'"_s);
    }
    return hashes;
}

} // namespace

// Each page the app makes names its own inline scripts by hash, before the first of them, and
// nothing else: no inline handler, script address or script the file brings runs in it.
TEST(PageSecurity, EveryPageOfOursLetsOnlyItsOwnScriptsRun)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    // The text contains a CRLF, so the hash in the policy and the text put into the page have to
    // treat line breaks alike.
    const QString library
        = writeFile(folder.path() / "mermaid.min.js", "window.mermaid = {};\r\nlibrary();\n");
    const QString body = u"<pre class=\"mermaid\">graph TD</pre>"_s;
    // The tree page below takes its root out of this result with std::get, which throws if the
    // parser returned anything but a tree.
    const auto parsed = ZephCore::JSONStructuredParser::parse(R"({"a":[1]})");
    const struct {
        const char* name;
        QString page;
        // Sources a page needs besides the hashes of its script elements. The served page loads
        // modules from its own origin and so needs 'self'. The tree page has handlers in
        // attributes, for which a hash counts only together with 'unsafe-hashes'.
        QStringList extraSources;
    } pages[] = {
        { "markdown", ContentView::markdownPreviewHTML(u"# T\n"_s, PreviewBackground::system), {} },
        { "followPage",
            PreviewDocument::page(
                u"T"_s, body, PreviewBackground::system, true, PreviewMermaidMode::followPage, library),
            {} },
        { "forcedLight",
            PreviewDocument::page(
                u"T"_s, body, PreviewBackground::dark, false, PreviewMermaidMode::forcedLight, library),
            {} },
        { "missing library",
            PreviewDocument::page(
                u"T"_s, body, PreviewBackground::light, true, PreviewMermaidMode::followPage, std::nullopt),
            {} },
        { "served",
            PreviewDocument::page(u"T"_s, body, PreviewBackground::dark, true, PreviewMermaidMode::followPage,
                MermaidLibraryDelivery::served),
            { u"'self'"_s } },
        { "mermaid", MermaidRenderer::previewHTML(u"pie"_s, PreviewBackground::system, true), {} },
        { "svg", SVGRenderer::previewHTML(u"<svg onload=\"x()\"/>", PreviewBackground::light, false), {} },
        // The tree page's buttons keep their two handlers, named by hash too.
        { "tree",
            QString::fromStdString(
                QuorvaneExportSupport::jsonTreePage("t", std::get<ZephCore::JSONTree>(parsed).root())),
            { u"'unsafe-hashes'"_s, PageSecurity::scriptHash(u"setAll(true)"),
                PageSecurity::scriptHash(u"setAll(false)") } },
    };
    for (const auto& [name, page, extraSources] : pages) {
        SCOPED_TRACE(name);
        const QRegularExpressionMatch policy = policyPattern.match(page);
        ASSERT_TRUE(policy.hasMatch());
        EXPECT_EQ(page.count(policyPattern), 1);
        // A policy in a meta element applies only to what the parser meets after it, so a script
        // ahead of it would not be covered.
        EXPECT_LT(policy.capturedStart(), page.indexOf(u"<script"_s));
        EXPECT_LT(policy.capturedStart(), page.indexOf(u"<title>"_s));
        // Takes the policy apart from the front: the first directive must be script-src, and what
        // remains is compared in its exact order.
        QStringList directives = policy.captured(1).split(u"; "_s);
        ASSERT_FALSE(directives.isEmpty());
        QStringList scriptSources = directives.takeFirst().split(u' ');
        ASSERT_EQ(scriptSources.takeFirst(), u"script-src"_s);
        EXPECT_EQ(directives,
            (QStringList { u"object-src 'none'"_s, u"frame-src 'none'"_s, u"base-uri 'none'"_s }));
        QStringList expected = extraSources + inlineScriptHashes(page);
        // The order of the sources has no meaning in a policy, so both lists are sorted. Comparing
        // them whole also rejects any additional source, such as 'unsafe-inline'.
        std::sort(scriptSources.begin(), scriptSources.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scriptSources, expected);
    }
}

// The policy goes after a document type only where the HTML parser reaches one before any
// content; otherwise in front of everything, where the parser puts it into the head.
TEST(PageSecurity, APolicyForAFilesPageGoesWhereTheParserMeetsItFirst)
{
    const QString policy = u"<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"_s;
    const QString page = u"<!DOCTYPE html><script>run()</script>"_s;
    // The prefixes follow the HTML parser's own rules. It takes only space, tab, line feed, form
    // feed and carriage return as white space here, so a no-break space, a vertical tab or a line
    // separator is content. The forms <!-->, <!---> and --!> each end a comment. A byte order mark
    // is dropped only at the very start.
    const struct {
        QString prefix;
        bool afterDoctype;
    } cases[] = {
        { QString(), true },
        { u"\uFEFF \t\r\n\f"_s, true },
        { u"<!-- a -- b --> <!---->"_s, true },
        { u"<!-->"_s, true },
        { u"<!--->"_s, true },
        { u"<!-- x --!>"_s, true },
        { u"<?xml version=\"1.0\"?><!x></1>"_s, true },
        // Content before the document type: it no longer counts, and the policy leads.
        { QString(QChar(0x00A0)), false },
        { QString(QChar(0x000B)), false },
        { QString(QChar(0x2028)), false },
        { u" \uFEFF"_s, false },
        { u"<!-- open"_s, false },
        { u"<p>"_s, false },
    };
    for (const auto& [prefix, afterDoctype] : cases) {
        const QString html = prefix + page;
        // The document type "<!DOCTYPE html>" is 15 characters long. With the five-character
        // prefix <!--> the policy is therefore expected at position 20, directly before the
        // script.
        const QString expected
            = afterDoctype ? QString(html).insert(prefix.size() + 15, policy) : policy + html;
        // The file's own script stays in the text. The result must be the input with nothing but
        // the policy added, and it is the policy that stops the script.
        EXPECT_EQ(PageSecurity::withoutScripts(html), expected) << prefix.toStdString();
    }
    // A comment closed early keeps a later script out of it: the policy precedes that script.
    const QString early = u"<!-- x --!><script>run()</script><!-- --><!doctype html>"_s;
    // A reader that ended comments only at --> would take everything up to the document type as
    // one comment and put the policy behind the script.
    EXPECT_EQ(PageSecurity::withoutScripts(early), policy + early);
}
