/*
 * Checks the export and print commands, from the tree page builders up to the window's reports of
 * success and failure. Built pages are compared with golden files. For the commands, a window
 * fixture posts menu actions, a fake prompter supplies the destination or PDF width, and a
 * recording exporter keeps the page, its script setting and the completion callback instead of
 * running a web engine. Tests call that callback when they choose, which lets them switch or close
 * tabs first. SVG and tree HTML exports bypass the exporter, so their files are read back from a
 * temporary folder.
 */
#include "Quorvane/Core/Commands/ExportController.h"
#include "TabBuilding.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Bytes/HexDump.h"
#include "Quorvane/Core/Export/DocumentExporter.h"
#include "Quorvane/Core/Export/ExportSupport.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneExportSupport::ExportError;
using QuorvaneExportSupport::RenderedHTMLImageMode;

namespace {

// Compares with the golden file; QUORVANE_UPDATE_GOLDEN=1 writes the file instead.
void expectGolden(const std::string& actual, const QString& name)
{
    QFile file(QStringLiteral(QUORVANE_TEST_DATA) + u"/TreePages/"_s + name);
    // In update mode nothing is compared: the helper overwrites the file and returns, so such a
    // run passes whatever the page holds.
    if (qEnvironmentVariableIsSet("QUORVANE_UPDATE_GOLDEN")) {
        // ASSERT leaves only this helper, not the calling test, and it needs a void return type,
        // which is why the helper returns nothing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(actual.data(), static_cast<qint64>(actual.size()));
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(QString::fromStdString(actual), QString::fromUtf8(file.readAll())) << name.toStdString();
}

std::string jsonPage(std::string_view text, std::string_view title)
{
    // The parse result is kept in a variable because the root may refer into it while the page is
    // built. Text that does not parse makes std::get throw, so callers pass valid JSON.
    const auto parsed = ZephCore::JSONStructuredParser::parse(text);
    const auto& root = std::get<ZephCore::JSONTree>(parsed).root();
    std::string page
        = QuorvaneExportSupport::wrapTreeHTML(title, QuorvaneExportSupport::renderJSONNode(root, 0), "json");
    // The window's one-buffer form writes the same page.
    EXPECT_EQ(QuorvaneExportSupport::jsonTreePage(title, root), page);
    return page;
}

// Records an export panel with its proposed file and suffix, and the width prompt by the width it shows.
QString transcript(const QuorvaneFakes::Prompt& prompt)
{
    using Kind = QuorvaneFakes::Prompt::Kind;
    // Prompts of the other kinds come out as an empty string.
    switch (prompt.kind) {
    case Kind::exportLocation:
        return prompt.message + u" | "_s + prompt.proposed.fileName() + u" | "_s
            + prompt.suffix.value_or(QString());
    case Kind::pagelessPDFWidth:
        return prompt.text;
    default:
        return {};
    }
}

struct ExportPrompter : QuorvaneFakes::FakePrompter {
    ExportPrompter()
        : QuorvaneFakes::FakePrompter(transcript)
    {
        // A default width answer lets PDF exports run without each test typing one; it is the 1200
        // seen in the recorded job.
        pagelessWidth = u"1200"_s;
    }
};

using QuorvaneTesting::NoLauncher;

// Keeps what the window hands over; completions are called by the test.
class RecordingExporter final : public DocumentExporter {
public:
    // One record serves every road: exports put the destination's file name in titleOrDestination,
    // and printing puts the title there. A width of 0 means the road has none. Source printing
    // passes neither a completion nor scripts, so its completion is empty and must not be called,
    // and its scripts value is just the default and says nothing.
    struct Job {
        QString kind; // "html", "pdf", "printHTML", "printSource"
        QString content;
        QString titleOrDestination;
        double width = 0;
        QuorvaneExportSupport::ExportCompletion completion;
        PageScripts scripts = PageScripts::run;
    };

    // The image mode is folded into the kind, html or html-png. The completion is moved into the
    // record, so it stays callable after the command has returned.
    void exportHTML(const QString& page, PageScripts scripts, const QUrl& destination,
        RenderedHTMLImageMode imageMode, QuorvaneExportSupport::ExportCompletion completion) override
    {
        jobs.push_back({ imageMode == RenderedHTMLImageMode::inlineSVG ? u"html"_s : u"html-png"_s, page,
            destination.fileName(), 0, std::move(completion), scripts });
    }
    void exportPDF(const QString& page, PageScripts scripts, const QUrl& destination, double requestedWidth,
        QuorvaneExportSupport::ExportCompletion completion) override
    {
        jobs.push_back(
            { u"pdf"_s, page, destination.fileName(), requestedWidth, std::move(completion), scripts });
    }
    void printHTML(const QString& page, PageScripts scripts, const QString& title,
        QuorvaneExportSupport::ExportCompletion completion) override
    {
        jobs.push_back({ u"printHTML"_s, page, title, 0, std::move(completion), scripts });
    }
    void printSource(const QString& text, const QString& title) override
    {
        jobs.push_back({ u"printSource"_s, text, title, 0, {} });
    }

    std::vector<Job> jobs;
};

// Members are built in the order declared and destroyed in reverse. The controller works with the
// bus, stores, prompter and launcher, so it comes last: they exist before it and outlive it. The
// exporter is set in the constructor, before a test can post a command.
struct ExportWindow {
    explicit ExportWindow(const QString& text = {}, AppMode mode = AppMode::plain)
        : controller(payload(text), bus, settings, sessions, prompter, launcher)
    {
        controller.exports().setExporter(exporter);
        controller.setMode(mode);
    }

    static InvocationPayload payload(const QString& text)
    {
        InvocationPayload made;
        made.sourceText = text;
        made.invocationSource = InvocationSource::payload;
        made.ephemeralSession = true;
        return made;
    }

    QuorvaneDocumentState& tab()
    {
        // The view hands out its active document as const; the cast lets tests rebuild the tab's
        // fields in place. The reference is to the tab active at the call, so call again after
        // switching tabs.
        return const_cast<QuorvaneDocumentState&>(controller.view().activeDocument());
    }

    QTemporaryDir folder;
    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    ExportPrompter prompter;
    NoLauncher launcher;
    RecordingExporter exporter;
    DocumentWindowController controller;
};

} // namespace

TEST(TreeHTMLExport, PagesMatchTheirGoldenFiles)
{
    expectGolden(jsonPage(R"({"a":[1,true,null],"b":{}})", "Quorvane Export"), u"json-basic.html"_s);
    // The key and the title both carry markup characters, so each has to be escaped on its own
    // path into the page.
    expectGolden(jsonPage(R"({"<script>":"x"})", "Tom's <b> & \"more\""), u"json-escaped.html"_s);
    // The parser accepts the bare ampersand in the attribute. The two items differ in their white
    // space: one holds blanks alone, the other text with white space around it.
    const auto xml
        = ZephCore::XMLStructuredParser::parse("<root id=\"a&b\"><item>  </item><item> text\n</item></root>");
    const auto& root = std::get<ZephCore::XMLTree>(xml).root();
    const std::string page
        = QuorvaneExportSupport::wrapTreeHTML("sample", QuorvaneExportSupport::renderXMLNode(root, 0), "xml");
    EXPECT_EQ(QuorvaneExportSupport::xmlTreePage("sample", root), page);
    expectGolden(page, u"xml-sample.html"_s);
}

TEST(TreeHTMLExport, OnlyTheRootAndItsChildrenStartOpen)
{
    // Depth decides: the root and its child a start open, while b, one level further down, starts
    // closed.
    const std::string page = jsonPage(R"({"a":{"b":{"c":1}}})", "t");
    EXPECT_NE(page.find("<details class=\"root\" open>"), std::string::npos);
    EXPECT_NE(page.find("<details open>\n  <summary><span class=\"key\">a</span>"), std::string::npos);
    EXPECT_NE(page.find("<details>\n  <summary><span class=\"key\">b</span>"), std::string::npos);
}

TEST(TreeHTMLExport, TheDeepestTreeTheParsersAcceptRenders)
{
    // 511 arrays around a number make 512 levels. The last check goes to 513 arrays, which the
    // parser refuses with an error instead of a tree.
    const std::string deep = std::string(511, '[') + "1" + std::string(511, ']');
    const std::string page = jsonPage(deep, "deep");
    std::size_t details = 0;
    // Restarting one past each hit steps to the next element. Closing tags do not match, because
    // their slash follows the bracket, so each array counts once and the number adds nothing: 511.
    for (std::size_t at = page.find("<details"); at != std::string::npos; at = page.find("<details", at + 1))
        ++details;
    EXPECT_EQ(details, 511u);
    EXPECT_TRUE(std::holds_alternative<ZephCore::JSONParseError>(
        ZephCore::JSONStructuredParser::parse(std::string(513, '[') + std::string(513, ']'))));
}

TEST(ExportCommands, NamesAndTitlesFollowTheTabsFile)
{
    ExportWindow window(u"{}"_s, AppMode::json);
    // Without a file the titles are fixed and the file name depends on the mode. Once the tab has
    // a file, its base name takes over in all three: notes.md gives notes.html and the title
    // notes.
    EXPECT_EQ(window.controller.exports().exportTitle(), u"Quorvane Export"_s);
    EXPECT_EQ(window.controller.exports().printTitle(), u"Quorvane"_s);
    EXPECT_EQ(window.controller.exports().exportFileName(u"html"), u"JSON Tree.html"_s);
    window.controller.setMode(AppMode::xml);
    EXPECT_EQ(window.controller.exports().exportFileName(u"pdf"), u"XML Tree.pdf"_s);
    window.controller.setMode(AppMode::markdown);
    EXPECT_EQ(window.controller.exports().exportFileName(u"pdf"), u"Rendered.pdf"_s);
    QuorvaneTesting::rebuild(window.tab(),
        [&](Quorvane::TabFields& f) { f.currentFileURL = QUrl::fromLocalFile(u"/tmp/notes.md"_s); });
    EXPECT_EQ(window.controller.exports().exportFileName(u"html"), u"notes.html"_s);
    EXPECT_EQ(window.controller.exports().exportTitle(), u"notes"_s);
    EXPECT_EQ(window.controller.exports().printTitle(), u"notes"_s);
}

TEST(ExportCommands, WidthPromptShowsTheClampedStoredWidthAndStoresTheClampedAnswer)
{
    // The width is held between 600 and 4000, both when shown and when answered. A stored 0 counts
    // as unset and shows 1200. An empty answer becomes 600, the lower limit, while a cancel gives
    // no result and leaves the store alone.
    const struct {
        std::optional<double> stored;
        QString shown;
        std::optional<QString> typed;
        std::optional<double> result;
    } cases[] = {
        { std::nullopt, u"1200"_s, u"300"_s, 600 },
        { 0.0, u"1200"_s, u"2500"_s, 2500 },
        { 5000.0, u"4000"_s, u"9000"_s, 4000 },
        { 700.0, u"700"_s, u""_s, 600 },
        { 900.0, u"900"_s, std::nullopt, std::nullopt },
    };
    for (const auto& [stored, shown, typed, result] : cases) {
        ExportWindow window;
        if (stored)
            window.settings.values.insert(SettingsKeys::pagelessPDFWidth, *stored);
        window.prompter.pagelessWidth = typed;
        EXPECT_EQ(window.controller.exports().promptPagelessPDFWidth(), result) << shown.toStdString();
        EXPECT_EQ(window.prompter.asked, std::vector<QString> { shown });
        if (result)
            EXPECT_EQ(window.settings.values.value(SettingsKeys::pagelessPDFWidth).toDouble(), *result);
        else
            EXPECT_EQ(
                window.settings.values.value(SettingsKeys::pagelessPDFWidth).toDouble(), stored.value_or(0));
    }
}

TEST(ExportCommands, EachModeExportsItsPageOrSaysWhatIsAvailable)
{
    ExportWindow window(u"plain words"_s, AppMode::plain);
    window.prompter.exportTo = QUrl::fromLocalFile(window.folder.filePath(u"out.html"_s));
    // The panel appears even for a mode that cannot be exported; the refusal arrives only as the
    // tab's error line.
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    EXPECT_EQ(
        window.prompter.asked, std::vector<QString> { u"Export Rendered HTML | Rendered.html | html"_s });
    EXPECT_EQ(window.tab().lastError(),
        u"Rendered HTML export is available for Markdown, Mermaid, SVG, JSON tree, and XML tree."_s);
    // The two lists differ: the HTML message names SVG, the PDF message names HTML pages.
    window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
    EXPECT_EQ(window.tab().lastError(),
        u"Pageless PDF export is available for Markdown, Mermaid, HTML, JSON tree, and XML tree."_s);

    // An SVG tab's page is written as it is, PNG images or not.
    window.controller.setEditorText(
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"_s);
    window.controller.setMode(AppMode::svg);
    window.bus.post(QuorvaneMenuAction::exportRenderedHTMLPNG);
    EXPECT_EQ(window.prompter.asked.back(), u"Export Rendered HTML with PNG Images | Rendered.html | html"_s);
    // The error left by the plain tab's exports is gone after a success, and no job reached the
    // exporter, because the SVG page is written directly.
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    QFile written(window.folder.filePath(u"out.html"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains(u"<svg xmlns"_s));
    EXPECT_TRUE(window.exporter.jobs.empty());

    // Invalid JSON: the tree's parse error for HTML, the general message for the PDF.
    window.controller.setEditorText(u"{\"a\":"_s);
    window.controller.setMode(AppMode::json);
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    ASSERT_TRUE(window.tab().lastError());
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Could not export JSON tree: "_s));
    window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
    EXPECT_EQ(window.tab().lastError(),
        u"Pageless PDF export is available for Markdown, Mermaid, HTML, JSON tree, and XML tree."_s);

    // Markdown goes to the web engine; a cancelled panel ends silently.
    window.controller.setEditorText(u"# Hi"_s);
    window.controller.setMode(AppMode::markdown);
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    ASSERT_EQ(window.exporter.jobs.size(), 1u);
    EXPECT_EQ(window.exporter.jobs[0].kind, u"html"_s);
    EXPECT_TRUE(window.exporter.jobs[0].content.contains(u"<title>Quorvane Export</title>"_s));
    window.prompter.exportTo = std::nullopt;
    window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
    EXPECT_EQ(window.exporter.jobs.size(), 1u);
}

TEST(ExportCommands, PrintChoosesTextOrPageByMode)
{
    // Five prints are posted first and read back by index, so the order of posts is the order of
    // jobs.
    ExportWindow window(u"{\"b\":1}"_s, AppMode::json);
    window.bus.post(QuorvaneMenuAction::printDefault);
    window.controller.setMode(AppMode::ascii);
    window.bus.post(QuorvaneMenuAction::printDefault);
    window.controller.setMode(AppMode::markdown);
    window.bus.post(QuorvaneMenuAction::printDefault);
    window.controller.setMode(AppMode::python);
    window.bus.post(QuorvaneMenuAction::printRender);
    window.controller.hex().enterHexView();
    window.bus.post(QuorvaneMenuAction::printSource);
    const auto& jobs = window.exporter.jobs;
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[0].kind, u"printSource"_s);
    // The default print of JSON is its source, pretty-printed, whereas ascii mode prints the same
    // text as typed.
    EXPECT_EQ(jobs[0].content, u"{\n  \"b\" : 1\n}"_s);
    EXPECT_EQ(jobs[0].titleOrDestination, u"Quorvane"_s);
    EXPECT_EQ(jobs[1].kind, u"printSource"_s);
    EXPECT_EQ(jobs[1].content, u"{\"b\":1}"_s);
    EXPECT_EQ(jobs[2].kind, u"printHTML"_s);
    // Printed pages are fixed to the light scheme, so a dark desktop cannot change how they look
    // on paper.
    EXPECT_TRUE(jobs[2].content.contains(u"color-scheme: light;"_s));
    EXPECT_FALSE(jobs[2].content.contains(u"prefers-color-scheme: dark"_s));
    // Python has no rendered page, so even the rendered print falls back to the source.
    EXPECT_EQ(jobs[3].kind, u"printSource"_s);
    // With the hex view on, printing the source gives the dump of the text's bytes.
    EXPECT_EQ(jobs[4].content, hexDump(std::vector<std::uint8_t> { '{', '"', 'b', '"', ':', '1', '}' }));
}

TEST(ExportCommands, AFormatEngineTabExportsWhatItsPreviewShows)
{
    ExportWindow window;
    window.prompter.exportTo = QUrl::fromLocalFile(window.folder.filePath(u"tree.html"_s));
    QuorvaneDocumentState& tab = window.tab();
    // The hex view is on and the tab holds raw bytes, yet the rendered text set here is what HTML
    // export and the rendered print must use. Only printing the source turns to the bytes and
    // gives a dump.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.isKorvidFile = true;
        f.hexViewEnabled = true;
        f.binary = { 0x00, 0x01 };
        f.mode = AppMode::json;
        f.korvidRenderText = u"{\"format\":\"png\"}"_s;
    });
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    QFile written(window.folder.filePath(u"tree.html"_s));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The key's span shows that the rendered text was parsed as JSON and written as a tree page.
    EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains(u"<span class=\"key\">format</span>"_s));
    window.bus.post(QuorvaneMenuAction::printRender);
    window.bus.post(QuorvaneMenuAction::printSource);
    ASSERT_EQ(window.exporter.jobs.size(), 2u);
    // The rendered print hands over the engine's text as it stands, not indented anew.
    EXPECT_EQ(window.exporter.jobs[0].content, u"{\"format\":\"png\"}"_s);
    EXPECT_TRUE(window.exporter.jobs[1].content.startsWith(u"00000000  00 01"_s));

    QuorvaneTesting::rebuild(window.tab(), [&](Quorvane::TabFields& f) {
        f.mode = AppMode::html;
        f.korvidRenderText = u"<p>OneNote page</p>"_s;
    });
    if (ContentView::effectiveMode(window.tab()) == AppMode::html) {
        window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
        ASSERT_EQ(window.exporter.jobs.size(), 3u);
        EXPECT_EQ(window.exporter.jobs[2].content, u"<p>OneNote page</p>"_s);
        // As in its preview, the page's scripts are off.
        EXPECT_EQ(window.exporter.jobs[2].scripts, PageScripts::off);
    }
}

TEST(ExportCommands, ALateCompletionReportsToTheTabThatStartedIt)
{
    ExportWindow window(u"# One"_s, AppMode::markdown);
    window.prompter.exportTo = QUrl::fromLocalFile(window.folder.filePath(u"one.pdf"_s));
    window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
    ASSERT_EQ(window.exporter.jobs.size(), 1u);
    EXPECT_EQ(window.exporter.jobs[0].width, 1200);
    const QUuid first = window.tab().id();
    // The new tab becomes the active one while the first tab's export is still pending; its own
    // message must survive what follows.
    window.controller.tabs().newDocument();
    QuorvaneTesting::rebuild(
        window.tab(), [&](Quorvane::TabFields& f) { f.lastError = u"the second tab's own message"_s; });
    // Only the error's text reaches the tab, behind words that name the failed command; the domain
    // and code are not shown.
    window.exporter.jobs[0].completion(
        ExportError { u"QuorvaneExport"_s, 2, u"PDF destination was not available."_s });
    // The container is taken by reference, so later lookups see the tabs as they then stand: front
    // is the tab that started the first export, back the new one.
    const auto& tabs = window.controller.view().documents();
    EXPECT_EQ(window.tab().lastError(), u"the second tab's own message"_s);
    EXPECT_EQ(
        tabs.front().lastError(), u"Could not export pageless PDF: PDF destination was not available."_s);
    // A success clears only its own tab's line; a tab closed before its export ends gets nothing.
    window.controller.tabs().selectDocument(first);
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    ASSERT_EQ(window.exporter.jobs.size(), 2u);
    window.controller.tabs().selectDocument(tabs.back().id());
    QuorvaneTesting::rebuild(
        window.tab(), [&](Quorvane::TabFields& f) { f.lastError = u"the second tab's own message"_s; });
    window.exporter.jobs[1].completion(std::nullopt);
    EXPECT_EQ(tabs.front().lastError(), std::nullopt);
    EXPECT_EQ(window.tab().lastError(), u"the second tab's own message"_s);
    window.controller.setMode(AppMode::markdown);
    window.bus.post(QuorvaneMenuAction::exportRenderedHTML);
    ASSERT_EQ(window.exporter.jobs.size(), 3u);
    // The tab that started this export is closed before its completion runs, so the error has
    // nowhere to go and must not land in the tab that remains.
    window.controller.tabs().closeDocument(window.tab().id());
    ASSERT_EQ(tabs.size(), 1u);
    window.exporter.jobs[2].completion(
        ExportError { u"QuorvaneExport"_s, 1, u"Rendered HTML was not available."_s });
    EXPECT_EQ(tabs.front().lastError(), std::nullopt);

    // A print that cannot be made says why; one whose dialog closed clears the line.
    window.bus.post(QuorvaneMenuAction::printRender);
    ASSERT_EQ(window.exporter.jobs.size(), 4u);
    ASSERT_EQ(window.exporter.jobs[3].kind, u"printHTML"_s);
    EXPECT_EQ(window.exporter.jobs[3].scripts, PageScripts::run);
    window.exporter.jobs[3].completion(ExportError { u"QuorvaneExport"_s, 3, u"The page is too large."_s });
    EXPECT_EQ(tabs.front().lastError(), u"Could not print: The page is too large."_s);
    // The recorder keeps the callback, so the same one can be called again with the other outcome.
    window.exporter.jobs[3].completion(std::nullopt);
    EXPECT_EQ(tabs.front().lastError(), std::nullopt);
}

// Each road lays the page out with the page's scripts as the tab's preview runs them: an SVG tab's
// and a tree's never, a diagram page's always.
TEST(ExportCommands, EveryRoadRunsThePagesScriptsAsItsPreviewDoes)
{
    // Five commands are posted for each tab. An SVG tab's two HTML exports are written directly,
    // which leaves 3 jobs; Markdown and Mermaid send all 5 to the exporter. A JSON tab prints its
    // source on both print commands and also writes its HTML directly, so only the PDF remains.
    // The second case becomes SVG through its content, not a chosen mode.
    const struct {
        AppMode mode;
        QString text;
        PageScripts scripts;
        std::size_t webJobs; // the SVG page and the tree page are written without one
    } cases[] = {
        { AppMode::svg, u"<svg width=\"4\" height=\"4\"><noscript>x</noscript></svg>"_s, PageScripts::off,
            3 },
        { AppMode::automatic, u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s, PageScripts::off, 3 },
        { AppMode::json, u"{\"a\":1}"_s, PageScripts::off, 1 },
        { AppMode::markdown, u"# Hi"_s, PageScripts::run, 5 },
        { AppMode::mermaid, u"graph LR\n  A --> B"_s, PageScripts::run, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ExportWindow window(c.text, c.mode);
        window.prompter.exportTo = QUrl::fromLocalFile(window.folder.filePath(u"out"_s));
        for (const QStringView road : { QuorvaneMenuAction::printDefault, QuorvaneMenuAction::printRender,
                 QuorvaneMenuAction::exportPagelessPDF, QuorvaneMenuAction::exportRenderedHTML,
                 QuorvaneMenuAction::exportRenderedHTMLPNG })
            window.bus.post(road);
        EXPECT_EQ(window.tab().lastError(), std::nullopt);
        std::size_t webJobs = 0;
        for (const auto& job : window.exporter.jobs) {
            // A source print carries no page, and its recorded scripts value is only the default,
            // so comparing it would prove nothing.
            if (job.kind == u"printSource"_s)
                continue;
            ++webJobs;
            EXPECT_EQ(job.scripts, c.scripts) << job.kind.toStdString();
        }
        EXPECT_EQ(webJobs, c.webJobs);
    }
}

TEST(ExportCommands, AnHTMLPageOnlyItsContentCallsHTMLPrintsAndExportsWithScriptsOff)
{
    const QString page = u"<!DOCTYPE html>\n<p>x</p><img src=x onerror=\"document.title='ran'\">"_s;
    const QString policy = u"<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"_s;
    ExportWindow window(page, AppMode::automatic);
    window.prompter.exportTo = QUrl::fromLocalFile(window.folder.filePath(u"page.pdf"_s));
    // Jobs are cleared first and returned by value, so each case sees only its own two and the
    // loop runs over a copy.
    const auto printAndExport = [&window] {
        window.exporter.jobs.clear();
        window.bus.post(QuorvaneMenuAction::printDefault);
        window.bus.post(QuorvaneMenuAction::exportPagelessPDF);
        EXPECT_EQ(window.exporter.jobs.size(), 2u);
        return window.exporter.jobs;
    };
    struct Case {
        const char* name;
        std::optional<QString> file;
        bool chosen;
        bool scriptsRun;
    };
    // Scripts run when the file name or a chosen mode says HTML; content that merely looks like
    // HTML is not enough. The extension is matched without regard to case, as page.HTM shows. The
    // last case sets the mode, which stays set for the window, so it has to remain last.
    const Case cases[] = {
        { "sniffed, untitled", std::nullopt, false, false },
        { "sniffed, report.csv", u"report.csv"_s, false, false },
        { "named page.HTM", u"page.HTM"_s, false, true },
        { "HTML mode chosen for notes", u"notes"_s, true, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QuorvaneTesting::rebuild(window.tab(), [&](Quorvane::TabFields& f) {
            f.currentFileURL = test.file
                ? std::optional(QUrl::fromLocalFile(window.folder.filePath(*test.file)))
                : std::nullopt;
        });
        if (test.chosen)
            window.controller.setMode(AppMode::html);
        ASSERT_EQ(window.controller.view().effectiveMode(), AppMode::html);
        // The document type declaration is 15 characters long, so the policy is expected at offset
        // 15. QString::insert changes the string in place, hence the copy of page.
        for (const auto& job : printAndExport()) {
            // The policy comes after the document type, which keeps the page's rendering mode.
            EXPECT_EQ(job.content, test.scriptsRun ? page : QString(page).insert(15, policy))
                << job.kind.toStdString();
            // The engine keeps them off; the policy is the second wall.
            EXPECT_EQ(job.scripts, test.scriptsRun ? PageScripts::run : PageScripts::off)
                << job.kind.toStdString();
        }
    }
}
