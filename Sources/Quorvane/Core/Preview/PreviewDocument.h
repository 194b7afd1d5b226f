#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Quorvane {

// Whether a preview page carries the diagram library and its start-up script, and in which theme.
enum class PreviewMermaidMode {
    none, // no diagram script at all; the page never defines the readiness flag
    followPage, // diagrams dark when the page is: by the background, or the desktop for `system`
    forcedLight, // diagrams always light (printing, PDF)
};

// How a page that draws diagrams gets the library: inlined in the page (a page that must stand on its
// own: an exported file), or imported as modules from `mermaidModuleServedFolder` of the page's own
// origin, where the preview's web engine serves them (a small page, and only the parts of the
// library its diagrams use are fetched and compiled).
enum class MermaidLibraryDelivery {
    inlined,
    served,
};

// The one template of every Markdown and Mermaid page (preview, export, print, help) and the
// locator of the bundled diagram library.
namespace PreviewDocument {

// The largest diagram a page draws: characters of its source, and links of a flowchart. The
// library's time grows faster than the diagram (a flowchart's about with the square of its nodes),
// so past these it would keep the preview empty for minutes; a bigger one shows why it is not
// drawn. The manual states both.
inline constexpr int mermaidMaxTextSize = 500'000;
inline constexpr int mermaidMaxEdges = 2'000;

// Script lines that set `target` to the element the fragment `id` names: the element of that id,
// else the first heading one of whose three slugs matches. Shared by the in-page anchor navigator
// and the preview's jump to a launch fragment.
inline const QString headingTargetScript = QStringLiteral(R"(  var target = document.getElementById(id);
  if (!target) {
    var slug = function (text) { return text.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, ''); };
    var headings = document.querySelectorAll('h1, h2, h3, h4, h5, h6');
    for (var i = 0; i < headings.length && !target; i++) {
      var text = (headings[i].textContent || '').toLowerCase();
      var candidates = [slug(text), slug(text.replace(/\./g, '')), slug(text.replace(/\p{P}/gu, ''))];
      if (candidates.indexOf(id) >= 0) { target = headings[i]; }
    }
  }
)");

// The declarations that make an element the box of the drawing it holds: the box clips all it
// holds and is the containing block of its fixed and absolute content, so nothing of the drawing
// shows or takes a click outside it, however it is placed, sized or animated. Each marked
// "!important" when `important` holds.
QString drawingBoxDeclarations(bool important);
// Style rules for the boxes `boxSelector` selects: those declarations, and the placement of an SVG
// drawing directly in one giving way to the flow. What insists with "!important" of its own is
// clipped all the same.
QString drawingBoxRules(QStringView boxSelector);

// The CSS color-scheme of a page on `background`: "light dark" for `system`, so the page follows the
// desktop. The SVG stage uses it too.
QString colorScheme(PreviewBackground background);

// The whole page: style sheet for the background, the in-page anchor navigator and, unless
// `mermaid` is none, the library inlined and the script that draws every diagram and sets
// `window.quorvanePreviewReady`. The title is escaped; the body goes in unchanged, under a security
// policy that lets none but these scripts run.
QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid);
// The same with the library taken from `mermaidLibrary` (none: a page whose script reports the
// missing library).
QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid, const std::optional<QString>& mermaidLibrary);

// A page with the library served as modules from the folder below of the page's own origin. Both
// its scripts are modules, so the start-up script runs after the import, in document order, and
// still runs (and reports the missing library) when the import fails.
QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid, MermaidLibraryDelivery delivery);

// Where a served page imports the library's modules from; the preview's web engine answers there.
inline const QString mermaidModuleServedFolder = QStringLiteral("/mermaid/");
// The module a served page imports; it imports the rest, each diagram's part when first drawn.
inline const QString mermaidModuleEntry = QStringLiteral("mermaid.esm.min.mjs");
// Whether `file`, a path relative to the module folder, is one of the library's modules: the entry,
// or a plain file name ending in ".mjs" in its chunk folder. Nothing else of the folder or the disk.
bool isMermaidModuleFile(QStringView file);
// What a served page fetches ahead, relative to `folder`, so that the engine fetches and compiles
// the modules together instead of one import level at a time: every module the entry imports with
// it and, for a page that draws a flowchart, the flowchart's part and its layout's with theirs. Only
// module files (see above) that their importers name.
QStringList mermaidModulePreloads(const QString& folder, bool flowchart);
// Whether one of the page's diagram blocks draws a flowchart: it starts with "flowchart" or
// "graph" as a word, after an optional front matter up to its first closing line and comment
// lines, or one of those comment lines holds the word. The flowchart's modules are fetched ahead then.
bool drawsFlowchart(QStringView body);
// The same for the module folder found, read once per process (the first call reads the files; any
// thread may make it once the application's folder is known).
QStringList servedMermaidModulePreloads(bool flowchart);
// The bytes of one module of the library, as the engine serves it; empty for a file that is not a
// module (see above) or cannot be read.
QByteArray mermaidModuleBytes(const QString& file);
// The module folder: the entry and its chunk folder, laid out as the package ships them. Candidates
// in the same order as the classic script's; the first that holds a readable entry.
QStringList mermaidModuleFolderCandidates(
    const QString& executableFolder, const QString& developmentFallback);
std::optional<QString> mermaidModuleFolder(const QStringList& candidates);
std::optional<QString> mermaidModuleFolder();

// Where the library may be, in order, duplicates dropped: the bundle folder beside the
// executable, the install tree's share/quorvane, then the development fallback.
QStringList mermaidLibraryCandidates(const QString& executableFolder, const QString& developmentFallback);
// The candidates for the running executable and the source tree it was built from.
QStringList mermaidLibraryCandidates();
// The first candidate that is a readable file.
std::optional<QString> mermaidLibraryURL(const QStringList& candidates);
std::optional<QString> mermaidLibraryURL();

} // namespace PreviewDocument

} // namespace Quorvane
