#include "FakeEditorPorts.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Editor/StructureMates.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Inspectors/StructurePaths.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"
#include "TabBuilding.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace Quorvane {
static void PrintTo(const IndexRange& range, std::ostream* out)
{
    *out << "(" << range.location << ", " << range.length << ")";
}
static void PrintTo(const SourceMateMatch& match, std::ostream* out)
{
    *out << "open (" << match.open.location << ", " << match.open.length << ") close ("
         << match.close.location << ", " << match.close.length << ") block (" << match.block.location << ", "
         << match.block.length << ")";
}
static void PrintTo(const PathSegment& segment, std::ostream* out)
{
    *out << segment.label.toStdString() << "|" << segment.separator.toStdString() << "|"
         << segment.partial.toStdString();
}
} // namespace Quorvane

namespace {

using QuorvaneFakes::HeldRunner;

// The queued start of every deferred parse, then each parse and its publication.
void finishParses(HeldRunner& runner)
{
    QCoreApplication::processEvents();
    runner.finishAll();
}

bool parsedOK(const JSONTreeParseCache& cache)
{
    return cache.result() && std::holds_alternative<ZephCore::JSONTree>(*cache.result());
}

// A JSON array of `count` characters in all: "[" then spaces then "]".
QString jsonOfLength(qsizetype count)
{
    return u'[' + QString(count - 2, u' ') + u']';
}

} // namespace

TEST(JSONTreeParseCache, ParsesUpTo256000CharactersAtOnceAndLongerTextsLater)
{
    HeldRunner runner;
    JSONTreeParseCache cache(&runner);
    cache.scheduleParse(jsonOfLength(256'000));
    EXPECT_TRUE(parsedOK(cache));
    EXPECT_FALSE(cache.isParsing());
    EXPECT_EQ(cache.parseGeneration(), 1);

    QSignalSpy parsing(&cache, &JSONTreeParseCache::isParsingChanged);
    cache.scheduleParse(jsonOfLength(256'001));
    EXPECT_FALSE(cache.result());
    EXPECT_TRUE(cache.isParsing());
    EXPECT_TRUE(runner.held.empty()); // nothing starts inside the call
    finishParses(runner);
    EXPECT_TRUE(parsedOK(cache));
    EXPECT_FALSE(cache.isParsing());
    EXPECT_EQ(parsing.count(), 2);

    // 200,000 emoji of several code points each count as 200,000 characters.
    QString emoji;
    for (int i = 0; i < 200'000; ++i)
        emoji += u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    cache.scheduleParse(u"[\""_s + emoji + u"\"]"_s);
    EXPECT_TRUE(parsedOK(cache));
    EXPECT_FALSE(cache.isParsing());
}

TEST(JSONTreeParseCache, EmptyTextSameTextInvalidationAndSupersededParses)
{
    HeldRunner runner;
    JSONTreeParseCache cache(&runner);
    const QString longA = jsonOfLength(300'000);

    // Empty text clears everything but the generation; the pending parse then publishes nothing.
    cache.scheduleParse(longA);
    QCoreApplication::processEvents();
    cache.scheduleParse(QString());
    EXPECT_FALSE(cache.result());
    EXPECT_FALSE(cache.isParsing());
    EXPECT_EQ(cache.parseGeneration(), 1);
    finishParses(runner);
    EXPECT_FALSE(cache.result());

    // The same short text twice is parsed once; after invalidate it is parsed again.
    QSignalSpy results(&cache, &JSONTreeParseCache::resultChanged);
    cache.scheduleParse(u"[1]"_s);
    const auto first = cache.result();
    cache.scheduleParse(u"[1]"_s);
    EXPECT_EQ(cache.result(), first);
    EXPECT_EQ(results.count(), 1);
    cache.invalidate();
    EXPECT_FALSE(cache.result());
    cache.scheduleParse(u"[1]"_s);
    EXPECT_TRUE(parsedOK(cache));
    EXPECT_NE(cache.result(), first);

    // Long A, then short B before A runs: B shows at once, A still parses and is dropped.
    cache.scheduleParse(longA);
    cache.scheduleParse(u"{\"b\": 2}"_s);
    const auto shownB = cache.result();
    ASSERT_TRUE(parsedOK(cache));
    finishParses(runner);
    EXPECT_EQ(cache.result(), shownB);

    // Long A twice: two parses run, only the second publishes.
    cache.scheduleParse(longA);
    cache.scheduleParse(longA);
    QCoreApplication::processEvents();
    ASSERT_EQ(runner.held.size(), 2u);
    runner.held[1].first();
    runner.held[1].second();
    const auto second = cache.result();
    EXPECT_TRUE(parsedOK(cache));
    runner.held[0].first();
    runner.held[0].second();
    EXPECT_EQ(cache.result(), second);
    runner.held.clear();

    // An invalidation while pending drops the outcome too.
    cache.scheduleParse(jsonOfLength(300'001));
    cache.invalidate();
    finishParses(runner);
    EXPECT_FALSE(cache.result());
    EXPECT_FALSE(cache.isParsing());
}

TEST(JSONTreeParseCache, LongTextsOutcomeIsSetAsideAndShownAgainWithoutAParse)
{
    HeldRunner runner;
    JSONTreeParseCache cache(&runner);
    const QString longA = jsonOfLength(300'000);
    cache.scheduleParse(longA);
    finishParses(runner);
    const auto parsedA = cache.result();
    ASSERT_TRUE(parsedOK(cache));

    // Another tab shows; back on A its outcome shows at once, and no parse is started.
    cache.invalidate();
    cache.scheduleParse(u"[2]"_s);
    cache.invalidate();
    EXPECT_EQ(cache.setAsideCount(), 1u); // a short text is not set aside
    cache.scheduleParse(longA);
    EXPECT_EQ(cache.result(), parsedA);
    EXPECT_FALSE(cache.isParsing());
    QCoreApplication::processEvents();
    EXPECT_TRUE(runner.held.empty());
    EXPECT_EQ(cache.setAsideCount(), 0u);

    // A pending parse sets nothing aside; the oldest outcome goes past the limit.
    cache.scheduleParse(jsonOfLength(300'001));
    cache.invalidate();
    EXPECT_EQ(cache.setAsideCount(), 0u);
    finishParses(runner);
    std::vector<QString> texts;
    for (std::size_t i = 0; i <= JSONTreeParseCache::setAsideLimit; ++i) {
        texts.push_back(jsonOfLength(300'010 + static_cast<qsizetype>(i)));
        cache.scheduleParse(texts.back());
        finishParses(runner);
        cache.invalidate();
    }
    EXPECT_EQ(cache.setAsideCount(), JSONTreeParseCache::setAsideLimit);
    cache.scheduleParse(texts.front());
    EXPECT_TRUE(cache.isParsing());
    cache.invalidate();
    finishParses(runner);

    // Closing tabs drops the outcomes of texts no tab shows.
    cache.keepSetAsideOnlyFor({ texts.back(), u"[3]"_s });
    EXPECT_EQ(cache.setAsideCount(), 1u);
    cache.scheduleParse(texts.back());
    EXPECT_TRUE(parsedOK(cache));
    EXPECT_FALSE(cache.isParsing());
}

TEST(JSONTreeParseCache, InvalidJSONPublishesTheParsersError)
{
    JSONTreeParseCache cache;
    cache.scheduleParse(u"{\"a\": }"_s);
    ASSERT_TRUE(cache.result());
    const auto* failure = std::get_if<ZephCore::JSONParseError>(cache.result().get());
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(failure->message.empty());
    EXPECT_EQ(failure->location, 6);
    EXPECT_FALSE(cache.isParsing());
}

TEST(StructurePaths, PrefixesAndSegments)
{
    using StructurePaths::pathPrefixes;
    EXPECT_EQ(pathPrefixes("$.store.book[0].title"),
        (std::vector<std::string> {
            "$", "$.store", "$.store.book", "$.store.book[0]", "$.store.book[0].title" }));
    EXPECT_EQ(pathPrefixes("$['a b'].c"), (std::vector<std::string> { "$", "$['a b']", "$['a b'].c" }));
    EXPECT_EQ(pathPrefixes("$['x]y'].z"), (std::vector<std::string> { "$", "$['x]", "$['x].z" }));
    EXPECT_EQ(pathPrefixes(""), std::vector<std::string> {});
    EXPECT_EQ(pathPrefixes("a.b"), (std::vector<std::string> { ".b" }));

    using Segments = std::vector<PathSegment>;
    EXPECT_EQ(StructurePaths::parseJSONPathSegments(u"$.a[2].b"),
        (Segments { { u"$"_s, {}, u"$"_s }, { u"a"_s, u"."_s, u"$.a"_s }, { u"[2]"_s, {}, u"$.a[2]"_s },
            { u"b"_s, u"."_s, u"$.a[2].b"_s } }));
    EXPECT_EQ(StructurePaths::parseJSONPathSegments(u"$..title"),
        (Segments {
            { u"$"_s, {}, u"$"_s }, { QString(), u"."_s, u"$."_s }, { u"title"_s, u"."_s, u"$..title"_s } }));
    EXPECT_EQ(StructurePaths::parseJSONPathSegments(u"$['k]x'].y"),
        (Segments {
            { u"$"_s, {}, u"$"_s }, { u"['k]"_s, {}, u"$['k]"_s }, { u"y"_s, u"."_s, u"$['k].y"_s } }));
    EXPECT_EQ(StructurePaths::parseJSONPathSegments(u"$[3"),
        (Segments { { u"$"_s, {}, u"$"_s }, { u"[3"_s, {}, u"$[3"_s } }));
    EXPECT_TRUE(StructurePaths::parseJSONPathSegments(u"").empty());
    EXPECT_EQ(StructurePaths::parseXMLPathSegments(u"/catalog/book[2]/title"),
        (Segments { { u"catalog"_s, u"/"_s, u"/catalog"_s }, { u"book[2]"_s, u"/"_s, u"/catalog/book[2]"_s },
            { u"title"_s, u"/"_s, u"/catalog/book[2]/title"_s } }));
    EXPECT_EQ(
        StructurePaths::parseXMLPathSegments(u"//item"), (Segments { { u"item"_s, u"/"_s, u"/item"_s } }));
    // The step of a name a path cannot spell: the element's place.
    EXPECT_EQ(StructurePaths::parseXMLPathSegments(u"/r/*[2]/b"),
        (Segments { { u"r"_s, u"/"_s, u"/r"_s }, { u"*[2]"_s, u"/"_s, u"/r/*[2]"_s },
            { u"b"_s, u"/"_s, u"/r/*[2]/b"_s } }));
}

namespace {

struct MateCase {
    const char16_t* text;
    AppMode mode;
    qsizetype caret;
    std::optional<SourceMateMatch> expected;
};

SourceMateMatch mate(qsizetype open, qsizetype openLength, qsizetype close, qsizetype closeLength)
{
    return { { open, openLength }, { close, closeLength }, { open, close + closeLength - open } };
}

SourceMateMatch section(qsizetype head, qsizetype headLength, qsizetype end)
{
    return { { head, headLength }, { end, 0 }, { head, end - head } };
}

} // namespace

TEST(StructureMates, EachRuleAsATable)
{
    const MateCase cases[] = {
        // Tags: the caret's tag pair, names compared lower-cased, void elements in html only.
        { u"<div><br><p>text</p></div>", AppMode::html, 13, mate(9, 3, 16, 4) },
        { u"<div><br><p>text</p></div>", AppMode::html, 6, std::nullopt },
        { u"<div><br><p>text</p></div>", AppMode::xml, 0, mate(0, 5, 20, 6) },
        { u"<div><br><p>text</p></div>", AppMode::xml, 6, std::nullopt }, // br never closes in xml
        { u"<Item a=\"1\"><item/></item>", AppMode::xml, 2, mate(0, 12, 19, 7) },
        { u"<a><a></a></a>", AppMode::svg, 11, mate(0, 3, 10, 4) },
        { u"<a><a></a></a>", AppMode::svg, 6, mate(3, 3, 6, 4) },
        { u"<a><a></a></a>", AppMode::markdown, 0, std::nullopt },
        // Markdown: a second-level section ends at the next heading of one or two hashes.
        { u"# A\n## B\ntext\n### C\nmore\n## D\n", AppMode::markdown, 9, section(4, 4, 25) },
        { u"# A\nbody\n# Last", AppMode::markdown, 12, std::nullopt },
        // Mended: "#" followed by a text line is no heading running into that line.
        { u"#\ntext\n# H\nx", AppMode::markdown, 3, std::nullopt },
        // Mermaid: an end line pairs with its own subgraph, skipping nested blocks.
        { u"subgraph one\n  subgraph two\n  end\nend\n", AppMode::mermaid, 35, mate(0, 12, 34, 3) },
        { u"subgraph one\n  subgraph two\n  end\nend\n", AppMode::mermaid, 0, mate(0, 12, 34, 3) },
        { u"subgraph one\n  subgraph two\n  end\nend\n", AppMode::mermaid, 30, mate(13, 14, 28, 5) },
        // Mended: blank lines beside the block lines do not join them.
        { u"subgraph one\n\n  a --> b\n\nend\n\n", AppMode::mermaid, 26, mate(0, 12, 25, 3) },
        { u"x\n\n  subgraph two\n  end\n", AppMode::mermaid, 5, mate(3, 14, 18, 5) },
        // Settings: yaml heads are unindented keys with nothing after the colon.
        { u"top:\n  a: 1\nname: x\nnext:\n  b: 2\n", AppMode::yaml, 6, section(0, 4, 20) },
        { u"top:\n  a: 1\nname: x\n", AppMode::yaml, 14, section(0, 4, 20) },
        { u"[one]\na = 1\n\n[two]\nb = 2\n", AppMode::toml, 7, section(0, 5, 13) },
        { u"[one]\na = 1\n\n\n[two]\n", AppMode::ini, 7, section(0, 5, 14) },
        { u"[one]", AppMode::ini, 3, std::nullopt },
        // Every line break the editor shows starts a line: CR LF, lone CR, U+2028.
        { u"[a]\r\nx\r\n[b]\r\n", AppMode::toml, 1, section(0, 3, 8) },
        { u"# A\r## B\rtext\r# C", AppMode::markdown, 5, section(4, 4, 14) },
        { u"top:\u2028  a: 1\u2028next:", AppMode::yaml, 2, section(0, 4, 12) },
        { u"[one]\na = 1\n", AppMode::json, 3, std::nullopt },
    };
    for (const MateCase& entry : cases) {
        const QString text = QString::fromUtf16(entry.text);
        EXPECT_EQ(StructureMates::structureMate(text, entry.caret, entry.mode), entry.expected)
            << text.toStdString() << " at " << entry.caret;
    }
}

TEST(StructureMates, LongBlankRunsStayLinear)
{
    // A backtracking engine would take seconds here if the line-edge blanks crossed line breaks.
    const QString blanks(200'000, u'\n');
    const QString mermaid = u"subgraph a\n"_s + blanks + u"end\n"_s;
    EXPECT_EQ(StructureMates::mermaidMate(mermaid, 0, AppMode::mermaid), mate(0, 10, 200'011, 3));
    const QString toml = u"[a]\n"_s + blanks + u"[b]\n"_s;
    EXPECT_EQ(StructureMates::settingsSectionMate(toml, 0, AppMode::toml), section(0, 3, 200'004));
}

namespace {

using SilentPrompter = QuorvaneTesting::CancellingPrompter;

// Every start fails.
struct NoLauncher : QuorvaneFakes::FakeProcessLauncher {
    NoLauncher() { failure = u"no"_s; }
};

// A window whose editor records the selections it is asked for.
struct InspectedWindow {
    InspectedWindow(QString text, AppMode mode)
        : controller(QuorvaneTesting::payloadInMode(std::move(text), mode), bus, settings, sessions, prompter,
            launcher)
        , commands(controller)
        , editor(controller)
    {
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    SilentPrompter prompter;
    NoLauncher launcher;
    DocumentWindowController controller;
    SourceCommands commands;
    QuorvaneTesting::FakeSourceEditor editor;
};

} // namespace

TEST(Inspectors, NavigateToPathSelectsTheFirstMatchOrReports)
{
    HeldRunner runner;
    InspectedWindow json(u"{\"a\": [1, 2, {\"b\": true}]}"_s, AppMode::json);
    json.controller.probe().setBackgroundRunner(runner);
    json.controller.appear();
    json.controller.inspectors().navigateToPath(u"$.a[2].b"_s);
    // The evaluation runs on a worker; nothing changes before it is done.
    EXPECT_FALSE(json.tab().selectedNodePath());
    runner.finishAll();
    EXPECT_EQ(json.tab().selectedNodePath(), u"$.a[2].b"_s);
    EXPECT_EQ(json.editor.selections, (std::vector<IndexRange> { { 19, 4 } }));
    EXPECT_FALSE(json.tab().lastError());

    json.controller.inspectors().navigateToPath(u"$.missing"_s);
    runner.finishAll();
    EXPECT_EQ(json.tab().lastError(), u"No JSON node matched $.missing."_s);
    EXPECT_EQ(json.tab().selectedNodePath(), u"$.a[2].b"_s);
    EXPECT_EQ(json.editor.selections.size(), 1u);

    // Text that does not parse reports the same message; the cache's failure is used as it is.
    json.controller.setEditorText(u"{\"a\": "_s);
    json.controller.inspectors().navigateToPath(u"$.a"_s);
    runner.finishAll();
    EXPECT_EQ(json.tab().lastError(), u"No JSON node matched $.a."_s);

    InspectedWindow xml(u"<catalog><book/><book><title>T</title></book></catalog>"_s, AppMode::xml);
    xml.controller.probe().setBackgroundRunner(runner);
    xml.controller.inspectors().navigateToPath(u"/catalog/book[2]/title"_s);
    runner.finishAll();
    EXPECT_EQ(xml.editor.selections, (std::vector<IndexRange> { { 22, 16 } }));
    EXPECT_EQ(xml.tab().selectedNodePath(), u"/catalog/book[2]/title[1]"_s);
    xml.controller.inspectors().navigateToPath(u"/catalog/pen"_s);
    runner.finishAll();
    EXPECT_EQ(xml.tab().lastError(), u"No XML node matched /catalog/pen."_s);

    InspectedWindow plain(u"{}"_s, AppMode::plain);
    plain.controller.probe().setBackgroundRunner(runner);
    plain.controller.inspectors().navigateToPath(u"$"_s);
    EXPECT_TRUE(runner.held.empty());
    EXPECT_FALSE(plain.tab().lastError());
    EXPECT_TRUE(plain.editor.selections.empty());
}

TEST(Inspectors, NavigateToPathShowsTheExpressionsOwnError)
{
    HeldRunner runner;
    InspectedWindow json(u"{\"\": 1, \"a\": {\"key\": 2}}"_s, AppMode::json);
    json.controller.probe().setBackgroundRunner(runner);
    InspectedWindow xml(u"<catalog><book lang='en'/></catalog>"_s, AppMode::xml);
    xml.controller.probe().setBackgroundRunner(runner);
    struct Case {
        InspectedWindow* window;
        QString path;
        QString error;
    };
    const Case cases[] = {
        { &json, u"$."_s, u"JSONPath error at character 3: Expected identifier"_s },
        { &json, u"$.a."_s, u"JSONPath error at character 5: Expected identifier"_s },
        { &json, u"$.['key']"_s, u"JSONPath error at character 3: Expected identifier"_s },
        { &json, u"$[0"_s, u"JSONPath error at character 4: Expected ']'"_s },
        { &json, u"a"_s, u"JSONPath error at character 1: Expected '$'"_s },
        { &xml, u"/catalog/book["_s, u"XPath error at character 15: Expected integer"_s },
        { &xml, u"catalog"_s, u"XPath error at character 1: XPath must begin with '/'"_s },
        { &xml, u"/catalog/book[@lang='en'"_s, u"XPath error at character 25: Expected ']'"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        c.window->controller.inspectors().navigateToPath(c.path);
        runner.finishAll();
        EXPECT_EQ(c.window->tab().lastError(), c.error);
        EXPECT_FALSE(c.window->tab().selectedNodePath());
    }
    // The empty key is reached by brackets, and its path reads back the same way.
    json.controller.inspectors().navigateToPath(u"$['']"_s);
    runner.finishAll();
    EXPECT_EQ(json.tab().selectedNodePath(), u"$['']"_s);
    EXPECT_FALSE(json.tab().lastError());
}

TEST(Inspectors, NavigateToPathDropsAnOutcomeThatIsNoLongerCurrent)
{
    HeldRunner runner;
    InspectedWindow xml(u"<a><b/></a>"_s, AppMode::xml);
    xml.controller.probe().setBackgroundRunner(runner);
    // A later request wins over an earlier one still running.
    xml.controller.inspectors().navigateToPath(u"/a/x"_s);
    xml.controller.inspectors().navigateToPath(u"/a/b"_s);
    runner.finishAll();
    EXPECT_EQ(xml.tab().selectedNodePath(), u"/a/b[1]"_s);
    EXPECT_FALSE(xml.tab().lastError());
    // An edit while it runs: the outcome belongs to the old text and is dropped.
    xml.controller.inspectors().navigateToPath(u"/a/c"_s);
    xml.controller.setEditorText(u"<a><c/></a>"_s);
    runner.finishAll();
    EXPECT_FALSE(xml.tab().lastError());
}

TEST(Inspectors, TheChangeCycleSchedulesAndInvalidatesTheParse)
{
    InspectedWindow window(u"[1]"_s, AppMode::json);
    JSONTreeParseCache& cache = window.controller.jsonTreeCache();
    window.controller.setEditorText(u"[1, 2]"_s);
    EXPECT_EQ(cache.scheduledSource(), u"[1, 2]"_s);
    ASSERT_TRUE(parsedOK(cache));
    const std::int64_t generation = cache.parseGeneration();

    // Another tab: invalidated, then its own text when it shows JSON.
    window.controller.tabs().newDocument();
    EXPECT_FALSE(cache.result());
    EXPECT_EQ(cache.parseGeneration(), generation + 1);
    window.controller.setMode(AppMode::json);
    window.controller.setEditorText(u"{\"x\": 1}"_s);
    EXPECT_EQ(cache.scheduledSource(), u"{\"x\": 1}"_s);
    window.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(cache.scheduledSource(), u"[1, 2]"_s);
    EXPECT_TRUE(parsedOK(cache));

    // A tree click records the path and selects the range; an edit clears the path.
    window.controller.inspectors().selectJSONTreeNode(u"$[1]"_s, { 4, 1 });
    EXPECT_EQ(window.tab().selectedNodePath(), u"$[1]"_s);
    // Shown without taking the keys from the tree.
    EXPECT_EQ(window.editor.shownRanges, (std::vector<IndexRange> { { 4, 1 } }));
    window.controller.setEditorText(u"[1, 3]"_s);
    EXPECT_FALSE(window.tab().selectedNodePath());

    window.controller.setMode(AppMode::plain);
    window.controller.setEditorText(u"[1, 4]"_s);
    EXPECT_EQ(cache.scheduledSource(), u"[1, 3]"_s);
}

TEST(Inspectors, PrettyTextsForPrintingAndThePreview)
{
    InspectedWindow window(u"{\"a\":1}"_s, AppMode::json);
    // A short text's pretty text is made at once.
    const auto prettyPrinted = [&window](const QString& transformId) {
        std::optional<QString> printed;
        window.controller.inspectors().withPrettyPrintedText(
            transformId, [&printed](const QString& text) { printed = text; });
        return printed;
    };
    EXPECT_EQ(prettyPrinted(u"json.beautify"_s), u"{\n  \"a\" : 1\n}"_s);
    EXPECT_EQ(prettyPrinted(u"no.such.transform"_s), u"{\"a\":1}"_s);
    window.controller.setEditorText(u"{\"a\":"_s);
    const QString failure = prettyPrinted(u"json.beautify"_s).value_or(QString());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(failure.startsWith(u"// "_s));
    EXPECT_EQ(window.controller.inspectors().previewPrettyText(u"json.beautify"_s), u"// "_s + failure);

    auto& decoded = const_cast<QuorvaneDocumentState&>(window.tab());
    QuorvaneTesting::rebuild(decoded, [&](Quorvane::TabFields& f) {
        f.isKorvidFile = true;
        f.korvidRenderText = u"{\"k\":2}"_s;
    });
    EXPECT_EQ(window.controller.inspectors().previewPrettyText(u"json.beautify"_s), u"{\"k\":2}"_s);
}

TEST(Inspectors, CurrentMateMatchByMode)
{
    InspectedWindow window(u"<a>(x)</a>"_s, AppMode::xml);
    window.controller.editorSelection().publish({ 4, 0 }, { { 4, 0 } }, 10);
    // The bracket matcher answers first.
    EXPECT_EQ(window.commands.currentMateMatch(), mate(3, 1, 5, 1));
    // The editor's own index answers for the brackets; without a pair there the tag is the mate.
    window.editor.bracketIndexEmpty = true;
    EXPECT_EQ(window.commands.currentMateMatch(), mate(0, 3, 6, 4));
    EXPECT_EQ(window.editor.mateCarets, (std::vector<qsizetype> { 4, 4 }));
    window.controller.hex().enterHexView();
    EXPECT_EQ(window.commands.currentMateMatch(), std::nullopt);
}

// The pretty text of a long text is made on a worker: the view has none meanwhile, asking again
// starts nothing new, a newer text drops the older one's, and a print waits for its own.
TEST(Inspectors, PrettyTextOfALongTextComesFromAWorker)
{
    HeldRunner runner;
    const auto numbers = [](int count, const QString& number) {
        return u'[' + QStringList(count, number).join(u',') + u']';
    };
    InspectedWindow window(numbers(40'000, u"1"_s), AppMode::json);
    window.controller.probe().setBackgroundRunner(runner);
    InspectorCommands& inspectors = window.controller.inspectors();
    const std::size_t before = runner.held.size();
    EXPECT_EQ(inspectors.previewPrettyText(u"json.beautify"_s), std::nullopt);
    EXPECT_EQ(inspectors.previewPrettyText(u"json.beautify"_s), std::nullopt);
    EXPECT_EQ(runner.held.size(), before + 1);

    window.controller.setEditorText(numbers(40'000, u"2"_s));
    EXPECT_EQ(inspectors.previewPrettyText(u"json.beautify"_s), std::nullopt);
    QSignalSpy redraws(&window.controller, &DocumentWindowController::stateChanged);
    runner.finishAll();
    EXPECT_EQ(redraws.count(), 1);
    const std::optional<QString> pretty = inspectors.previewPrettyText(u"json.beautify"_s);
    ASSERT_TRUE(pretty);
    EXPECT_TRUE(pretty->startsWith(u"[\n  2,\n  2,"_s));

    // Printing takes the Pretty view's text as it is.
    std::vector<QString> printed;
    const auto print = [&printed](const QString& text) { printed.push_back(text); };
    inspectors.withPrettyPrintedText(u"json.beautify"_s, print);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed.front(), *pretty);

    // A text the view has not made is printed once a worker has; of two requests, the latest.
    printed.clear();
    window.controller.setEditorText(numbers(40'000, u"3"_s));
    inspectors.withPrettyPrintedText(u"xml.beautify"_s, print);
    inspectors.withPrettyPrintedText(u"json.beautify"_s, print);
    EXPECT_TRUE(printed.empty());
    runner.finishAll();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed.front().startsWith(u"[\n  3,\n  3,"_s));
}
