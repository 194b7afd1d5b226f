/*
 * Builds the HTML pages for previews and exports from fixed style rules, an escaped title, the
 * caller's body and scripts that the page's policy names by hash. The page overloads all end in
 * assemble and differ in how the Mermaid library gets in: as inline text from a cache shared by
 * the process, or as modules imported from the page's own origin. For modules, the import graph is
 * read from the files on disk to list what to preload. The policy must stand before the first
 * script, and a script's text must not change after it is hashed, or the engine refuses to run it.
 */
#include "Quorvane/Core/Preview/PreviewDocument.h"

#include "Quorvane/Core/Preview/MarkupEscaping.h"
#include "Quorvane/Core/Preview/PageSecurity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <mutex>

namespace Quorvane::PreviewDocument {

using namespace Qt::StringLiterals;

namespace {

// Used, like its dark counterpart, only for a fixed background. A page that follows the system
// gets neither and relies on the color-scheme property.
const QString lightBlock
    = u"html, body {\n  background: #ffffff !important;\n  color: #111827 !important;\n}\n"
      u"blockquote { color: #374151; }"_s;
const QString darkBlock
    = u"html, body {\n  background: #1f1f1f !important;\n  color: #f5f5f5 !important;\n}\n"
      u"blockquote { color: rgba(255,255,255,0.7); }"_s;

const QString baseRules = uR"(h1,h2,h3,h4,h5,h6 { margin-top: 1.0em; margin-bottom: 0.4em; }
h1 { font-size: 1.6em; }
h2 { font-size: 1.4em; }
h3 { font-size: 1.2em; }
p { margin: 0.6em 0; }
code { font-family: ui-monospace, Menlo, monospace; font-size: 0.95em; background: rgba(127,127,127,0.18); padding: 0 4px; border-radius: 3px; }
pre { font-family: ui-monospace, Menlo, monospace; font-size: 12.5px; background: rgba(127,127,127,0.18); padding: 10px; border-radius: 5px; overflow-x: auto; }
pre code { background: transparent; padding: 0; }
blockquote { margin: 0.6em 0; padding-left: 12px; border-left: 3px solid rgba(127,127,127,0.5); color: rgba(0,0,0,0.7); }
)"_s;

// A media query adds no specificity, so this wins over the base blockquote colour only because it
// is written after it.
const QString darkBlockquoteRules
    = u"@media (prefers-color-scheme: dark) {\n  blockquote { color: rgba(255,255,255,0.7); }\n}\n"_s;

// Numbering changes for the first three levels of ordered lists and is decimal again from the
// fourth level down. The run blocks let the engine skip layout work off screen, with 30em standing
// in for the height of a run not laid out yet.
const QString listTableLinkRules = uR"(ul, ol { padding-left: 24px; }
ol { list-style-type: decimal; }
ol ol { list-style-type: lower-alpha; }
ol ol ol { list-style-type: lower-roman; }
ol ol ol ol { list-style-type: decimal; }
li.task-item { list-style: none; margin-left: -20px; }
li.task-item input[type="checkbox"] { margin-right: 6px; vertical-align: middle; }
del { color: rgba(127,127,127,0.9); }
.footnotes { margin-top: 1.2em; }
.footnotes ol { padding-left: 20px; }
.footnote-backref { margin-left: 6px; text-decoration: none; }
table { border-collapse: collapse; width: 100%; margin: 0.8em 0; }
th, td { border: 1px solid rgba(127,127,127,0.45); padding: 6px 8px; vertical-align: top; }
th { background: rgba(127,127,127,0.14); font-weight: 600; text-align: left; }
hr { border: none; border-top: 1px solid rgba(127,127,127,0.4); margin: 1em 0; }
a { color: #007aff; text-decoration: none; }
a:hover { text-decoration: underline; }
img { max-width: 100%; }
.markdown-image-unshown { padding: 0 4px; border: 1px dashed rgba(127,127,127,0.6); border-radius: 3px; }
img.markdown-image-sized { height: auto; }
.markdown-run { display: block; content-visibility: auto; contain-intrinsic-size: auto 30em; }
)"_s;

// Computed while the program starts, by a function defined further down. That works because the
// function uses only literals and its argument, no other global whose set-up order could matter.
// The span is made an inline block because paint containment has no effect on a plain inline box.
const QString markdownSVGRules = drawingBoxRules(u".markdown-svg")
    + u"span.markdown-svg { display: inline-block; vertical-align: bottom; }\n"_s;

// The second class is the one the start-up script gives its message boxes. Line breaks in a
// message are kept by pre-wrap.
const QString errorRules
    = uR"(.markdown-render-error { margin: 0.8em 0; padding: 10px 12px; border: 1px solid rgba(220,38,38,0.45); border-radius: 6px; background: rgba(220,38,38,0.10); color: #b91c1c; font-family: ui-monospace, Menlo, monospace; font-size: 12px; white-space: pre-wrap; }
.quorvane-mermaid-error { margin: 0.8em 0; padding: 10px 12px; border: 1px solid rgba(220,38,38,0.45); border-radius: 6px; background: rgba(220,38,38,0.10); color: #b91c1c; font-family: ui-monospace, Menlo, monospace; font-size: 12px; white-space: pre-wrap; }
)"_s;

const QString darkErrorRules = uR"(@media (prefers-color-scheme: dark) {
  .markdown-render-error, .quorvane-mermaid-error { color: #fca5a5; }
}
)"_s;

const QString mermaidBlockRules
    = uR"(pre.mermaid { background: transparent; border: 1px solid rgba(127,127,127,0.25); border-radius: 8px; padding: 12px; }
.mermaid { display: block; overflow-x: auto; }
.mermaid svg { max-width: 100%; height: auto; }
)"_s;

// The library writes styles of its own into each SVG, so these need !important to win over them.
const QString darkMermaidLabelRules = uR"(@media (prefers-color-scheme: dark) {
  .mermaid svg .edgeLabel, .mermaid svg .edgeLabel p, .mermaid svg .edgeLabel span, .mermaid svg .messageText, .mermaid svg .loopText, .mermaid svg .labelText { color: #f5f5f5 !important; fill: #f5f5f5 !important; }
  .mermaid svg .edgeLabel { background-color: rgba(31,31,31,0.92) !important; }
  .mermaid svg .edgeLabel rect, .mermaid svg .edgeLabel .labelBkg { fill: #1f1f1f !important; opacity: 0.92 !important; }
  .mermaid svg .edgeLabel foreignObject { overflow: visible; }
  .mermaid svg .edgeLabel div, .mermaid svg .edgeLabel span, .mermaid svg .edgeLabel p { background-color: rgba(31,31,31,0.92) !important; }
}
)"_s;

// Ends with the closing tag of the style element, so it must be the last rule text added to a
// page. Being last also lets it win over earlier rules of equal weight.
const QString printRules = uR"(@media print {
  :root { color-scheme: light; }
  body { background: #ffffff !important; color: #111827 !important; }
  a { color: #0645ad; }
  code, pre { background: #f3f4f6 !important; color: #111827 !important; }
  pre code { background: transparent !important; }
  blockquote { color: #374151; }
  .quorvane-mermaid-error { background: #fff1f2 !important; color: #991b1b !important; }
}
</style>)"_s;

// Heading links find their heading by id, or by one of three slugs of its text: all
// non-alphanumeric runs as "-", the same without dots, the same without punctuation.
const QString anchorNavigatorText = uR"(
document.documentElement.classList.remove('quorvane-loading');
document.addEventListener('click', function (event) {
  var link = event.target && event.target.closest ? event.target.closest('a[href^="#"]') : null;
  if (!link) { return; }
  var fragment = link.getAttribute('href').slice(1);
  var id = fragment;
  try { id = decodeURIComponent(fragment); } catch (error) { id = fragment; }
)"_s + PreviewDocument::headingTargetScript
    + uR"(  if (!target) { return; }
  event.preventDefault();
  target.scrollIntoView({ behavior: 'smooth', block: 'start' });
});
(function () {
  var runs = document.querySelectorAll('.markdown-run');
  function show(run) {
    Array.prototype.forEach.call(run.querySelectorAll('img[data-quorvane-src]'), function (image) {
      image.src = image.getAttribute('data-quorvane-src');
      image.removeAttribute('data-quorvane-src');
    });
  }
  if (!runs.length) { return; }
  if (typeof IntersectionObserver !== 'function') { Array.prototype.forEach.call(runs, show); return; }
  var observer = new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (entry.isIntersecting) { observer.unobserve(entry.target); show(entry.target); }
    });
  }, { rootMargin: '100% 0px' });
  Array.prototype.forEach.call(runs, function (run) { observer.observe(run); });
})();
)"_s;

// The body is laid out once, when it is all in: laid out at each pause of the parser, a long
// paragraph would be laid out again and again as it grows. The navigator, last in the body, shows
// it; so does the end of the parse, should the navigator not run.
const QString loadingMarkText
    = u"document.documentElement.classList.add('quorvane-loading'); "
      u"document.addEventListener('DOMContentLoaded', "
      u"function () { document.documentElement.classList.remove('quorvane-loading'); });"_s;
// Works only once the script in the head has set the class, so a page whose scripts are off is
// never hidden.
const QString loadingRules = u"html.quorvane-loading body { display: none; }\n"_s;

// Stops in the middle of a statement: assemble puts the dark test after "var isDark = ", and the
// tail goes on with the semicolon. The ready flag starts false and turns true on every way out,
// whether the library is missing, drawing succeeds or it fails, so code waiting for it is not held
// up by a bad diagram. A message goes in a box before its block, and a later message reuses that
// box. Both limits come from the C++ constants, so the script's own check and the library's
// settings agree.
const QString bootstrapHead = uR"(
(function () {
  window.quorvanePreviewReady = false;
  function note(block, text) {
    var previous = block.previousElementSibling;
    if (previous && previous.classList.contains('quorvane-mermaid-error')) {
      previous.textContent = text;
    } else {
      var box = document.createElement('div');
      box.className = 'quorvane-mermaid-error';
      box.textContent = text;
      block.parentNode.insertBefore(box, block);
    }
  }
  function report(message) {
    var text = 'Mermaid rendering failed: ' + message;
    Array.prototype.forEach.call(document.querySelectorAll('.mermaid'), function (block) { note(block, text); });
  }
  function count(number) { return number.toLocaleString('en-US'); }
  function describe(error) {
    var text = error && error.str ? error.str : error && error.message ? error.message : String(error);
    // The library's own text names a setting the reader cannot change.
    if (/^Edge limit exceeded\b/.test(text)) {
      return 'The diagram has more than ' + count(maxEdges) + ' links, the most the preview draws.';
    }
    return text;
  }
  var maxTextSize = )"_s
    + QString::number(PreviewDocument::mermaidMaxTextSize) + uR"(;
  var maxEdges = )"_s
    + QString::number(PreviewDocument::mermaidMaxEdges) + uR"(;
  try {
    if (typeof window.mermaid === 'undefined') {
      report('The bundled Mermaid renderer is missing. Reinstall Quorvane or rebuild the app bundle.');
      window.quorvanePreviewReady = true;
      return;
    }
    var isDark = )"_s;

// Strict security: a diagram's clicks call no function the file names, and its links are checked
// first; the library's link check asks for URL.canParse, which this engine lacks.
const QString bootstrapTail = uR"(;
    var themeVariables = isDark ? {
      background: '#1f1f1f', mainBkg: '#f4f1ff', secondBkg: '#fff7a8', tertiaryColor: '#2b2b2b',
      primaryColor: '#f4f1ff', primaryTextColor: '#111827', primaryBorderColor: '#c4b5fd',
      secondaryColor: '#fff7a8', secondaryTextColor: '#111827', secondaryBorderColor: '#facc15',
      tertiaryTextColor: '#f5f5f5', lineColor: '#d8d2ff', textColor: '#f5f5f5', labelTextColor: '#f5f5f5',
      actorBkg: '#f4f1ff', actorBorder: '#c4b5fd', actorTextColor: '#111827', actorLineColor: '#d8d2ff',
      signalColor: '#d8d2ff', signalTextColor: '#f5f5f5', noteBkgColor: '#fff7a8', noteTextColor: '#111827',
      noteBorderColor: '#facc15', activationBkgColor: '#3f3f46', activationBorderColor: '#d8d2ff',
      edgeLabelBackground: '#1f1f1f'
    } : {
      background: '#ffffff', mainBkg: '#f4f1ff', secondBkg: '#fff7a8', tertiaryColor: '#f8fafc',
      primaryColor: '#f4f1ff', primaryTextColor: '#111827', primaryBorderColor: '#7c3aed',
      secondaryColor: '#fff7a8', secondaryTextColor: '#111827', secondaryBorderColor: '#ca8a04',
      tertiaryTextColor: '#111827', lineColor: '#374151', textColor: '#111827', labelTextColor: '#111827',
      actorBkg: '#f4f1ff', actorBorder: '#7c3aed', actorTextColor: '#111827', actorLineColor: '#374151',
      signalColor: '#374151', signalTextColor: '#111827', noteBkgColor: '#fff7a8', noteTextColor: '#111827',
      noteBorderColor: '#ca8a04', activationBkgColor: '#e5e7eb', activationBorderColor: '#374151',
      edgeLabelBackground: '#ffffff'
    };
    if (typeof URL.canParse !== 'function') {
      URL.canParse = function (url, base) { try { new URL(url, base); return true; } catch (error) { return false; } };
    }
    mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: 'base', themeVariables: themeVariables,
      maxTextSize: maxTextSize, maxEdges: maxEdges });
    mermaid.parseError = function (error) { report(describe(error)); };
    // The library would draw a box that names no limit in place of a diagram over it.
    var drawn = Array.prototype.filter.call(document.querySelectorAll('.mermaid'), function (block) {
      var size = block.textContent.length;
      if (size <= maxTextSize) { return true; }
      note(block, 'Mermaid rendering failed: The diagram has ' + count(size) + ' characters; the preview draws '
        + 'diagrams of up to ' + count(maxTextSize) + ' characters.');
      return false;
    });
    mermaid.run({ nodes: drawn }).then(function () {
      window.quorvanePreviewReady = true;
    }, function (error) {
      report(describe(error));
      window.quorvanePreviewReady = true;
    });
  } catch (error) {
    report(error && error.message ? error.message : String(error));
    window.quorvanePreviewReady = true;
  }
})();
)"_s;

// Gives a JavaScript expression, not a value, for the start-up script. Forced light wins over a
// dark background. For the system background the page itself asks when the script runs, so a later
// change of appearance does not redraw a diagram.
QString darkTest(PreviewBackground background, PreviewMermaidMode mermaid)
{
    if (mermaid == PreviewMermaidMode::forcedLight)
        return u"false"_s;
    switch (background) {
    case PreviewBackground::dark:
        return u"true"_s;
    case PreviewBackground::light:
        return u"false"_s;
    case PreviewBackground::system:
        break;
    }
    return u"window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches"_s;
}

// The library is several megabytes; it is read again only when the file changes.
class LibraryText {
public:
    // Both strings are empty when the library cannot be read. The hash belongs to exactly this
    // text.
    struct Script {
        QString text; // the script element's text
        QString hash; // its source expression for the page's policy
    };

    // The lock covers reading and preparing, so callers on other threads wait and then share the
    // one result. The result is returned by value: the strings share their data, and the copy
    // stays valid when a later call replaces the cache.
    Script scriptOf(const QString& path)
    {
        const std::lock_guard lock(mutex_);
        if (!refresh(path))
            return {};
        // Null means not prepared yet. A prepared text is never null, since it has at least its
        // two line breaks.
        if (script_.text.isNull()) {
            QString text = QString::fromUtf8(bytes_);
            // The library must not end its own script element.
            text.replace(u"</script>"_s, u"<\\/script>"_s);
            // Written as the page's parser reads it, so that the policy's hash is of what runs.
            text.replace(u"\r\n"_s, u"\n"_s);
            // Lone carriage returns come after the pairs; the other way round, each pair would
            // become two line feeds.
            text.replace(u'\r', u'\n');
            text.replace(QChar(0), QChar(QChar::ReplacementCharacter));
            // The line breaks around the library are part of the element's text, so they are added
            // before the hash is taken.
            script_.text = u"\n"_s + text + u"\n"_s;
            script_.hash = PageSecurity::scriptHash(script_.text);
        }
        return script_;
    }

private:
    // Call with the lock held. Tells whether there are bytes to use: an empty file gives false,
    // and so does one that cannot be opened, in which case the cached state stays as it was.
    bool refresh(const QString& path)
    {
        const QFileInfo info(path);
        // Same path, size and modification time count as the same file, and nothing is read.
        if (path == path_ && info.size() == size_ && info.lastModified() == modified_)
            return !bytes_.isEmpty();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes_ = file.readAll();
        // Emptying the script makes scriptOf prepare it again from the new bytes.
        script_ = {};
        path_ = path;
        size_ = info.size();
        modified_ = info.lastModified();
        return !bytes_.isEmpty();
    }

    // Guards all the fields below.
    std::mutex mutex_;
    QString path_;
    // No file has this size, so the first call always tries to read.
    qint64 size_ = -1;
    QDateTime modified_;
    QByteArray bytes_;
    Script script_;
};

// One copy per process: every page, preview or export, takes the library from here.
LibraryText& libraryCache()
{
    // Made on first use; the language lets one thread do that while others wait.
    static LibraryText cache;
    return cache;
}

// Elements for the head and the sources the page's policy must allow for them.
struct HeadScripts {
    // Keep the two in step: a script element whose source is not listed would be blocked by the
    // policy.
    QString elements;
    QStringList sources;
};

HeadScripts libraryScript(const std::optional<QString>& library)
{
    LibraryText& cache = libraryCache();
    if (!library)
        return {};
    const LibraryText::Script script = cache.scriptOf(*library);
    if (script.text.isEmpty())
        return {};
    return { u"\n<script>"_s + script.text + u"</script>"_s, { script.hash } };
}

// Qt can tell the program's folder only once an application object exists. Before that the
// kernel's link to the running program is resolved instead; if that fails, the result is empty and
// bundledCandidates leaves out the places beside the program.
QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(u"/proc/self/exe"_s).canonicalPath();
}

} // namespace

namespace {

// The library comes as a callback so that a page without diagrams never looks for it or reads it.
// The callback must give its elements and their policy sources together, and it runs before this
// returns, so it may hold references to the caller's arguments.
QString assemble(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid, const std::function<HeadScripts()>& libraryElement,
    const QString& bootstrapElement = u"<script>"_s)
{
    // These two texts are the same on every page, so their hashes are computed once. The start-up
    // script is hashed anew each time because its dark test varies.
    static const QString anchorNavigatorHash = PageSecurity::scriptHash(anchorNavigatorText);
    static const QString loadingMarkHash = PageSecurity::scriptHash(loadingMarkText);
    QStringList scriptSources { loadingMarkHash, anchorNavigatorHash };
    HeadScripts library;
    QString bootstrap;
    if (mermaid != PreviewMermaidMode::none) {
        library = libraryElement();
        scriptSources += library.sources;
        bootstrap = bootstrapHead + darkTest(background, mermaid) + bootstrapTail;
        scriptSources.append(PageSecurity::scriptHash(bootstrap));
    }

    QString out = u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"_s;
    // Before every script: whatever the body holds, only the page's own scripts run.
    out += PageSecurity::policyElement(scriptSources);
    out += u"<title>"_s;
    // Callers pass file names, which may hold markup.
    appendEscapedMarkup(out, title);
    out += u"</title>\n<style>\n:root { color-scheme: "_s + colorScheme(background)
        + u"; }\nbody { font: 13px -apple-system, system-ui, BlinkMacSystemFont, \"Helvetica Neue\", "
          u"sans-serif;\n"
          u"       margin: 16px; line-height: 1.5; }\n"_s;
    // A system background adds no block here.
    if (background == PreviewBackground::light)
        out += lightBlock + u'\n';
    else if (background == PreviewBackground::dark)
        out += darkBlock + u'\n';
    out += baseRules;
    if (darkRules)
        out += darkBlockquoteRules;
    out += listTableLinkRules;
    out += markdownSVGRules;
    out += errorRules;
    if (darkRules)
        out += darkErrorRules;
    out += mermaidBlockRules;
    if (darkRules)
        out += darkMermaidLabelRules;
    out += loadingRules;
    out += printRules;
    // Runs before the body is parsed, so the body is hidden from its first element on. The library
    // follows it and must be loaded before the start-up script at the end of the body looks for
    // it.
    out += u"\n<script>"_s + loadingMarkText + u"</script>"_s;
    out += library.elements;
    out += u"\n</head>\n<body>\n"_s;
    out += body;
    // Placed after the body so that it finds every run block in it. It also shows the body again
    // before the start-up script draws, which matters because the library measures text and hidden
    // text has no size.
    out += u"\n<script>"_s + anchorNavigatorText + u"</script>"_s;
    if (mermaid != PreviewMermaidMode::none)
        out += u'\n' + bootstrapElement + bootstrap + u"</script>"_s;
    out += u"\n</body>\n</html>\n"_s;
    return out;
}

// Module specifiers relative to the naming module: imported with it (`import"./x"`, `from"./x"`)
// or later, when a diagram needs it (`import("./x")`).
const QRegularExpression& staticImports()
{
    // Matches minified text with no space before the quote, such as from"./b.mjs", and captures
    // "./b.mjs". Names that do not start with "./" are passed over.
    static const QRegularExpression pattern(uR"((?:\bfrom|\bimport)\s*["'](\./[^"'\s]+)["'])"_s);
    return pattern;
}

const QRegularExpression& laterImports()
{
    static const QRegularExpression pattern(uR"(\bimport\(\s*["'](\./[^"'\s]+)["']\s*\))"_s);
    return pattern;
}

// The library's import graph as its files name it, read as far as it is walked.
class ModuleGraph {
public:
    explicit ModuleGraph(QString folder)
        : folder_(std::move(folder))
    {
    }

    // `roots` and every module they import with them, each once, in the order found.
    QStringList closure(const QStringList& roots)
    {
        // Breadth first: if A imports B and C, and B imports C, the result is A, B, C. Skipping
        // files already found also ends the walk when modules import each other in a ring.
        QStringList found;
        QStringList pending = roots;
        while (!pending.isEmpty()) {
            const QString file = pending.takeFirst();
            if (found.contains(file))
                continue;
            const Edges& named = edges(file);
            // A file that is not there would only be refused by the engine.
            if (!named.readable)
                continue;
            found.append(file);
            pending.append(named.imported);
        }
        return found;
    }

    // The first module that one of `files` imports later whose name starts with `prefix`.
    std::optional<QString> laterImport(const QStringList& files, QStringView prefix)
    {
        // Compares only the part after the last slash, so
        // "chunks/mermaid.esm.min/flowDiagram-X.mjs" matches "flowDiagram-" whatever follows the
        // prefix.
        for (const QString& file : files) {
            for (const QString& later : edges(file).later) {
                if (QStringView(later).sliced(later.lastIndexOf(u'/') + 1).startsWith(prefix))
                    return later;
            }
        }
        return std::nullopt;
    }

private:
    // An entry that is not readable is kept as well, so a missing file is tried only once.
    struct Edges {
        bool readable = false;
        QStringList imported;
        QStringList later;
    };

    // Reads a module on first request and answers from the table afterwards. The reference lasts
    // only until the next call, because an insertion may move the entries.
    const Edges& edges(const QString& file)
    {
        if (const auto known = edges_.constFind(file); known != edges_.constEnd())
            return *known;
        Edges edges;
        QFile module(folder_ + u'/' + file);
        // The name is checked before anything is opened, so a name the check refuses never reaches
        // the disk.
        if (isMermaidModuleFile(file) && module.open(QIODevice::ReadOnly)) {
            edges.readable = true;
            const QString text = QString::fromUtf8(module.readAll());
            // Names are relative to the importing file's folder. In
            // "chunks/mermaid.esm.min/a.mjs", the import "./b.mjs" loses its "./" and becomes
            // "chunks/mermaid.esm.min/b.mjs". For a file with no slash in its name the base is
            // empty.
            const QString base = file.left(file.lastIndexOf(u'/') + 1);
            const auto collect = [&](const QRegularExpression& pattern, QStringList& into) {
                for (auto match = pattern.globalMatch(text); match.hasNext();) {
                    // Only what the engine would serve: the path checks decide, nothing is cleaned.
                    const QString named = base + match.next().captured(1).sliced(2);
                    if (isMermaidModuleFile(named) && !into.contains(named))
                        into.append(named);
                }
            };
            collect(staticImports(), edges.imported);
            collect(laterImports(), edges.later);
        }
        return *edges_.insert(file, std::move(edges));
    }

    QString folder_;
    QHash<QString, Edges> edges_;
};

// ASCII letters, digits and the underscore only, so a letter such as "é" ends a word.
bool isWordUnit(QChar unit)
{
    return unit == u'_' || (unit.unicode() < 0x80 && unit.isLetterOrNumber());
}

// "flowchart" or "graph" at `at`, ending a word.
bool flowchartWordAt(QStringView text, qsizetype at)
{
    // "graph TD" matches and "graphs" does not. What stands before the word is not looked at, so
    // "subgraph" matches when the caller points at its "graph".
    for (const QStringView word : { QStringView(u"flowchart"), QStringView(u"graph") }) {
        const qsizetype end = at + word.size();
        if (text.sliced(at).startsWith(word) && (end == text.size() || !isWordUnit(text[end])))
            return true;
    }
    return false;
}

} // namespace

// Positioning with a z-index gives the box a stacking context, so nothing inside can rise above
// the rest of the page. Paint containment clips the drawing and also holds fixed-position content
// inside the box.
QString drawingBoxDeclarations(bool important)
{
    QString out;
    for (const QString& declaration :
        { u"contain: paint"_s, u"position: relative"_s, u"z-index: 0"_s, u"overflow: hidden"_s }) {
        out += declaration;
        out += important ? u" !important; "_s : u"; "_s;
    }
    // Drops the last space, so the text ends with a semicolon.
    out.chop(1);
    return out;
}

// The rules for the svg element are !important so that they win over plain declarations in its own
// style attribute, which could otherwise shift the drawing within the box.
QString drawingBoxRules(QStringView boxSelector)
{
    const QString box = boxSelector.toString();
    return box + u" { "_s + drawingBoxDeclarations(false) + u" }\n"_s + box
        + u" > svg { position: static !important; float: none !important; transform: none !important; "
          u"translate: none !important; scale: none !important; rotate: none !important; "
          u"margin: 0 !important; }\n"_s;
}

// In page, the answer only chooses what to preload, so a wrong yes costs extra fetches and a wrong
// no costs a later start; the diagram is drawn either way.
bool drawsFlowchart(QStringView body)
{
    // Only a block that opens with exactly this tag is seen.
    static constexpr QStringView open = u"<pre class=\"mermaid\">";
    const auto skipSpace = [&](qsizetype at) {
        while (at < body.size() && body[at].isSpace())
            ++at;
        return at;
    };
    // Each block is read from its start to its first line that is neither front matter nor a
    // comment, and the next block is looked for after that: one pass over the body. A block end
    // or front-matter end not found is not looked for again to the same end.
    qsizetype blockEnd = -1;
    // The block end up to which a search for the end of front matter has already failed.
    qsizetype unclosedUntil = -1;
    for (qsizetype at = body.indexOf(open); at >= 0; at = body.indexOf(open, at)) {
        at += open.size();
        // The end found earlier is kept until the scan has passed it. With no closing tag left,
        // the block runs to the end of the body.
        if (blockEnd < at) {
            blockEnd = body.indexOf(u"</pre>", at);
            if (blockEnd < 0)
                blockEnd = body.size();
        }
        // The search starts after the four characters of the opening line. In "---\ntitle:
        // x\n---\ngraph TD" it finds the closing line at 12, and skipping its four characters and
        // the line break lands on "graph".
        if (body.sliced(at).startsWith(u"---\n") && blockEnd != unclosedUntil) {
            const qsizetype close = body.sliced(at, blockEnd - at).indexOf(u"\n---", 4);
            if (close >= 0)
                at = skipSpace(at + close + 4);
            else
                unclosedUntil = blockEnd;
        }
        // Comment lines; the word may stand anywhere after a comment's "%%" on its line.
        for (; body.sliced(at).startsWith(u"%%"); at = skipSpace(at)) {
            // The whole line is searched because a directive in the form "%%{...}%%" can have the
            // diagram's word after it on the same line.
            const qsizetype lineEnd = body.indexOf(u'\n', at);
            const qsizetype end = lineEnd < 0 ? body.size() : lineEnd;
            for (qsizetype word = at + 2; word < end; ++word)
                if (flowchartWordAt(body, word))
                    return true;
            at = end;
        }
        // Blanks are skipped only after front matter or a comment; otherwise the word must follow
        // the opening tag directly.
        if (flowchartWordAt(body, at))
            return true;
    }
    return false;
}

// Naming both schemes leaves the choice to the engine, which follows the system.
QString colorScheme(PreviewBackground background)
{
    switch (background) {
    case PreviewBackground::dark:
        return u"dark"_s;
    case PreviewBackground::light:
        return u"light"_s;
    case PreviewBackground::system:
        break;
    }
    return u"light dark"_s;
}

// The list starts with what the entry imports at once, since any diagram needs that, and files
// that cannot be read are left out. Preloading spares the engine from discovering each import only
// after it has fetched the file that names it.
QStringList mermaidModulePreloads(const QString& folder, bool flowchart)
{
    ModuleGraph graph(folder);
    QStringList files = graph.closure({ mermaidModuleEntry });
    if (flowchart) {
        // The flowchart's own part, then the layout it is drawn with.
        const std::optional<QString> diagram = graph.laterImport({ mermaidModuleEntry }, u"flowDiagram-");
        if (diagram) {
            for (const QString& file : graph.closure({ *diagram }))
                if (!files.contains(file))
                    files.append(file);
        }
        // Searched in everything collected so far, because either the entry or the diagram's own
        // modules may name the layout.
        if (const std::optional<QString> layout = graph.laterImport(files, u"elk-")) {
            for (const QString& file : graph.closure({ *layout }))
                if (!files.contains(file))
                    files.append(file);
        }
    }
    // The page imports the entry itself.
    files.removeAll(mermaidModuleEntry);
    return files;
}

QStringList servedMermaidModulePreloads(bool flowchart)
{
    // Both lists are worked out on the first call and kept for the life of the process, so a later
    // change in the folder is not noticed. Without a module folder both are empty.
    static const std::pair<QStringList, QStringList> lists = [] {
        const std::optional<QString> folder = mermaidModuleFolder();
        if (!folder)
            return std::pair<QStringList, QStringList> {};
        return std::pair { mermaidModulePreloads(*folder, false), mermaidModulePreloads(*folder, true) };
    }();
    return flowchart ? lists.second : lists.first;
}

QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid, const std::optional<QString>& mermaidLibrary)
{
    // The reference may be captured because assemble calls back before it returns.
    return assemble(title, body, background, darkRules, mermaid,
        [&mermaidLibrary] { return libraryScript(mermaidLibrary); });
}

QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid, MermaidLibraryDelivery delivery)
{
    if (delivery == MermaidLibraryDelivery::inlined)
        return page(title, body, background, darkRules, mermaid);
    // The module build fetches and compiles only the parts a page's diagrams use; the classic script
    // is the whole library, compiled on every first page of a process.
    const auto importer = [&body] {
        // The body decides whether the flowchart's extra modules are in the list.
        QStringList preloads = servedMermaidModulePreloads(drawsFlowchart(body));
        HeadScripts scripts;
        for (const QString& file : preloads)
            scripts.elements
                += u"\n<link rel=\"modulepreload\" href=\""_s + mermaidModuleServedFolder + file + u"\">"_s;
        // A module's import makes no global, so it is stored on window, where the start-up script
        // looks for it. The same string is written into the page and hashed.
        const QString import = u"\nimport mermaid from '"_s + mermaidModuleServedFolder + mermaidModuleEntry
            + u"';\nwindow.mermaid = mermaid;\n"_s;
        scripts.elements += u"\n<script type=\"module\">"_s + import + u"</script>"_s;
        // The library's modules come from the page's own origin.
        scripts.sources = { u"'self'"_s, PageSecurity::scriptHash(import) };
        return scripts;
    };
    // Module scripts run in document order once the page is parsed: the start-up script after the
    // import, and also when the import failed.
    return assemble(title, body, background, darkRules, mermaid, importer, u"<script type=\"module\">"_s);
}

// Accepts the entry, or a file directly in the one chunk folder. "chunks/mermaid.esm.min/../x.mjs"
// is refused because neither a dot nor a slash may stand in the name before the extension.
bool isMermaidModuleFile(QStringView file)
{
    if (file == mermaidModuleEntry)
        return true;
    constexpr QStringView chunkFolder = u"chunks/mermaid.esm.min/";
    if (!file.startsWith(chunkFolder))
        return false;
    const QStringView name = file.sliced(chunkFolder.size());
    constexpr QStringView extension = u".mjs";
    // A name that is nothing but the extension is refused too.
    if (name.size() <= extension.size() || !name.endsWith(extension))
        return false;
    // Letters, digits, '-' and '_' only: no separator, no dot segment, no escape.
    for (const QChar c : name.chopped(extension.size())) {
        // The ranges are spelled out because Qt's own letter test would also take letters outside
        // ASCII.
        const char16_t unit = c.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
            || (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
        if (!plain)
            return false;
    }
    return true;
}

// Gives no bytes for a refused name, a missing folder or a file that cannot be opened; an empty
// file looks the same to the caller. The name is checked before it is joined to the folder.
QByteArray mermaidModuleBytes(const QString& file)
{
    if (!isMermaidModuleFile(file))
        return {};
    const std::optional<QString> folder = mermaidModuleFolder();
    if (!folder)
        return {};
    QFile module(*folder + u'/' + file);
    if (!module.open(QIODevice::ReadOnly))
        return {};
    return module.readAll();
}

QString page(const QString& title, const QString& body, PreviewBackground background, bool darkRules,
    PreviewMermaidMode mermaid)
{
    // The disk is searched for the library only when the page has diagrams.
    return page(title, body, background, darkRules, mermaid,
        mermaid == PreviewMermaidMode::none ? std::nullopt : mermaidLibraryURL());
}

namespace {

// Where a bundled file may be, in order: beside the program in the build tree, in the install
// tree, then the development fallback.
QStringList bundledCandidates(
    const QString& executableFolder, const QString& name, const QString& developmentFallback)
{
    // From "/app/bin" this gives a path in the bundle folder beside the program, then one under
    // "/app/share/quorvane". Paths are cleaned before they are compared, so the same place written
    // in two ways is listed once, at its first position.
    QStringList candidates;
    const auto add = [&candidates](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        if (!path.isEmpty() && !candidates.contains(clean))
            candidates.append(clean);
    };
    if (!executableFolder.isEmpty()) {
        add(executableFolder + u"/Quorvane_Quorvane.bundle/"_s + name);
        add(executableFolder + u"/../share/quorvane/"_s + name);
    }
    add(developmentFallback);
    return candidates;
}

} // namespace

QStringList mermaidLibraryCandidates(const QString& executableFolder, const QString& developmentFallback)
{
    return bundledCandidates(executableFolder, u"mermaid.min.js"_s, developmentFallback);
}

QStringList mermaidLibraryCandidates()
{
    // The fallback path is fixed when the program is built.
    return mermaidLibraryCandidates(
        executableFolder(), QStringLiteral(QUORVANE_MERMAID_DEVELOPMENT_FALLBACK));
}

// The order of the list is the order of preference. A folder with the library's name does not
// count, nor does a file that cannot be read.
std::optional<QString> mermaidLibraryURL(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isReadable())
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> mermaidLibraryURL()
{
    return mermaidLibraryURL(mermaidLibraryCandidates());
}

// The same places as for the classic script, but naming a folder instead of a file.
QStringList mermaidModuleFolderCandidates(const QString& executableFolder, const QString& developmentFallback)
{
    return bundledCandidates(executableFolder, u"mermaid"_s, developmentFallback);
}

// A folder counts only if the entry module in it can be read, so an empty or incomplete one does
// not hide a good one later in the list.
std::optional<QString> mermaidModuleFolder(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QFileInfo entry(candidate + u'/' + mermaidModuleEntry);
        if (entry.isFile() && entry.isReadable())
            return candidate;
    }
    return std::nullopt;
}

// Searches the disk on every call; servedMermaidModulePreloads keeps its own result, while
// mermaidModuleBytes asks again for each file.
std::optional<QString> mermaidModuleFolder()
{
    return mermaidModuleFolder(mermaidModuleFolderCandidates(
        executableFolder(), QStringLiteral(QUORVANE_MERMAID_MODULE_DEVELOPMENT_FALLBACK)));
}

} // namespace Quorvane::PreviewDocument
