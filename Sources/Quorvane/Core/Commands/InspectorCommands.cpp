/*
 * Carries out what the user does in the inspector beside the text: picking tree nodes, running
 * JSONPath and XPath queries, showing or printing transformed text, and changing preview settings.
 * Plain settings are written to the active tab inside a WindowEdit and reported as TabChanges.
 * Queries and slow transforms run on the window's runner, and each kind has its own generation
 * counter, so a late result is dropped once a newer request has been made. Parsed XML trees are
 * kept in a short list tied to the text buffers of the open tabs.
 */
#include "Quorvane/Core/Commands/InspectorCommands.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"
#include "ZephCore/TransformEngine/TransformError.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

IndexRange indexRange(const ZephCore::SourceRange& range)
{
    return { static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) };
}

} // namespace

void InspectorCommands::setAsciiOptions(ZephCore::AsciiExtractOptions options)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setAsciiOptions(std::move(options)));
}

void InspectorCommands::scheduleJSONTreeParse()
{
    window_.withQuietJSONTreeCache([this] {
        window_.jsonTreeCache().scheduleParse(ContentView::previewText(window_.view().activeDocument()));
    });
}

void InspectorCommands::setPreviewTab(PreviewTab tab)
{
    // Choosing the segment already shown returns before an edit is opened.
    if (window_.view().activeDocument().previewTab() == tab)
        return;
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& shown = window_.view().activeDocument();
    window_.reportTabChanges(shown, shown.setPreviewTab(tab));
}

// The path is recorded for any tab, but the source range is shown only when the tab is not a
// Korvid file.
void InspectorCommands::selectJSONTreeNode(const QString& path, IndexRange range)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSelectedNodePath(path));
    if (!tab.isKorvidFile())
        showTreeNodeSource(range);
}

void InspectorCommands::selectXMLTreeNode(const QString& path, IndexRange range)
{
    WindowEdit edit = window_.beginEdit();
    showTreeNodeSource(range);
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSelectedNodePath(path));
}

void InspectorCommands::showTreeNodeSource(IndexRange range)
{
    window_.editorSelection().editor().showSelectionRange(range);
}

// Has no source range to show; it leaves a focus command in the view for the tree to act on, which
// stays there until clearJSONTreeFocusCommand().
void InspectorCommands::selectCompactPath(const QString& path)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSelectedNodePath(path));
    window_.view().jsonTreeFocusCommand = JSONTreeFocusCommand { path };
}

void InspectorCommands::setJSONTreeExpansionCommand(JSONTreeExpansionCommand command)
{
    WindowEdit edit = window_.beginEdit();
    window_.view().jsonTreeExpansionCommand = command;
}

// Resets the field directly, without opening a WindowEdit as the setter does.
void InspectorCommands::clearJSONTreeExpansionCommand()
{
    window_.view().jsonTreeExpansionCommand = std::nullopt;
}

void InspectorCommands::clearJSONTreeFocusCommand()
{
    window_.view().jsonTreeFocusCommand = std::nullopt;
}

// Runs in three steps: gather the input on the window's thread, evaluate on the runner, then apply
// the outcome if the window still shows what was asked about. Modes other than JSON and XML do
// nothing.
void InspectorCommands::navigateToPath(const QString& path)
{
    const AppMode mode = window_.view().effectiveMode();
    if (mode != AppMode::json && mode != AppMode::xml)
        return;
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString text = ContentView::previewText(tab);
    const QUuid tabID = tab.id();
    const std::int64_t generation = ++pathGeneration_;
    // The cached tree is fetched here so that the worker never touches the cache. It may be null,
    // in which case evaluateJSONPath() parses the text itself. The shared pointer keeps the tree
    // alive even if the cache moves on meanwhile.
    std::shared_ptr<const ZephCore::JSONParseResult> parsedJSON;
    if (mode == AppMode::json)
        parsedJSON = window_.jsonTreeCache().result();
    // The parse and the evaluation run on a worker: a large text or a costly path must not hold
    // the window. Only the latest request applies its outcome, and only to the text it ran on.
    auto outcome = std::make_shared<PathOutcome>();
    // The work lambda captures copies and no this, so the evaluate functions must not depend on
    // the object's members. The outcome is shared: the worker fills it and the second lambda reads
    // it.
    window_.runner().run(
        [outcome, mode, text, path, parsedJSON] {
            *outcome = mode == AppMode::json ? evaluateJSONPath(path, text, parsedJSON)
                                             : evaluateXPath(path, text);
        },
        &window_.lifetime(),
        [this, outcome, generation, tabID, text, path, mode] {
            if (generation != pathGeneration_ || window_.view().effectiveMode() != mode)
                return;
            QuorvaneDocumentState& current = window_.view().activeDocument();
            // The text is compared by content, because the ranges in the outcome are positions in
            // that text and would point elsewhere after an edit.
            if (current.id() != tabID || ContentView::previewText(current) != text)
                return;
            applyPathOutcome(*outcome, path);
        });
}

InspectorCommands::PathOutcome InspectorCommands::evaluateJSONPath(
    const QString& path, const QString& text, std::shared_ptr<const ZephCore::JSONParseResult> parsed)
{
    PathOutcome outcome;
    outcome.json = true;
    if (!parsed)
        parsed = std::make_shared<const ZephCore::JSONParseResult>(
            ZephCore::JSONStructuredParser::parse(text.toStdString()));
    // Text that does not parse returns with neither error nor node path, which applyPathOutcome()
    // reports as no match.
    const auto* tree = std::get_if<ZephCore::JSONTree>(parsed.get());
    if (!tree)
        return outcome;
    const ZephCore::JSONPathResult matches
        = ZephCore::JSONPathEvaluator::evaluate(path.toStdString(), tree->root());
    if (const auto* error = std::get_if<ZephCore::JSONPathError>(&matches)) {
        outcome.error = expressionError(u"JSONPath"_s, error->message, error->location);
        return outcome;
    }
    // The nodes are pointers into the parsed tree, so path and range are copied out while the tree
    // is still held. Only the first match is used, even when the path matches several.
    const auto& nodes = std::get<std::vector<const ZephCore::JSONNode*>>(matches);
    if (!nodes.empty()) {
        outcome.nodePath = QString::fromStdString(nodes.front()->path());
        outcome.range = indexRange(nodes.front()->range());
    }
    return outcome;
}

// Matches by buffer, not by tab: a tree goes when no open tab's preview text is in its buffer any
// more. That covers an edited text as well as a closed tab.
void InspectorCommands::dropXMLTreesOfClosedTabs()
{
    const std::vector<QuorvaneDocumentState>& tabs = window_.view().documents();
    std::erase_if(keptXMLTrees_, [&tabs](const KeptXMLTree& kept) {
        return std::none_of(tabs.begin(), tabs.end(), [&kept](const QuorvaneDocumentState& tab) {
            return isSameBuffer(kept.text, ContentView::previewText(tab));
        });
    });
}

// Gives null when no tree is kept for this buffer. A caller's shared pointer stays valid after the
// entry is dropped from the list.
std::shared_ptr<const ZephCore::XMLParseResult> InspectorCommands::keptXMLTree(const QString& text)
{
    dropXMLTreesOfClosedTabs();
    const auto kept = std::find_if(keptXMLTrees_.begin(), keptXMLTrees_.end(),
        [&text](const KeptXMLTree& tree) { return isSameBuffer(tree.text, text); });
    return kept == keptXMLTrees_.end() ? nullptr : kept->result;
}

void InspectorCommands::keepXMLTree(
    const QString& text, std::shared_ptr<const ZephCore::XMLParseResult> result)
{
    dropXMLTreesOfClosedTabs();
    // A parse that ended after its text was edited away would only push out a tree a tab still shows.
    const std::vector<QuorvaneDocumentState>& tabs = window_.view().documents();
    if (std::none_of(tabs.begin(), tabs.end(), [&text](const QuorvaneDocumentState& tab) {
            return isSameBuffer(text, ContentView::previewText(tab));
        }))
        return;
    // Removes an older entry for the same buffer first, so a text appears at most once in the
    // list.
    std::erase_if(keptXMLTrees_, [&text](const KeptXMLTree& tree) { return isSameBuffer(tree.text, text); });
    keptXMLTrees_.insert(keptXMLTrees_.begin(), KeptXMLTree { text, std::move(result) });
    // The newest entry is at the front, and a call adds at most one, so a single pop_back restores
    // the limit. Lookups do not reorder the list: the entry dropped is the one kept longest ago,
    // not the one least used.
    if (keptXMLTrees_.size() > keptXMLTreeLimit)
        keptXMLTrees_.pop_back();
}

// Parses the text on each call and owns the tree only until it returns, so the outcome must hold
// copies of the path and range, never node pointers.
InspectorCommands::PathOutcome InspectorCommands::evaluateXPath(const QString& path, const QString& text)
{
    PathOutcome outcome;
    const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parseOwning(text.toStdString());
    const auto* tree = std::get_if<ZephCore::XMLTree>(&parsed);
    if (!tree)
        return outcome;
    const ZephCore::XPathResult matches
        = ZephCore::XPathEvaluator::evaluate(path.toStdString(), tree->root());
    if (const auto* error = std::get_if<ZephCore::XPathError>(&matches)) {
        outcome.error = expressionError(u"XPath"_s, error->message, error->location);
        return outcome;
    }
    const auto& nodes = std::get<std::vector<const ZephCore::XMLStructuredNode*>>(matches);
    if (!nodes.empty()) {
        outcome.nodePath = QString::fromStdString(nodes.front()->path());
        outcome.range = indexRange(nodes.front()->range());
    }
    return outcome;
}

QString InspectorCommands::expressionError(
    const QString& language, const std::string& message, std::int64_t location)
{
    // The location counts from zero and the message from one: location 0 of an XPath query reads
    // "XPath error at character 1: ".
    return language + u" error at character "_s + QString::number(location + 1) + u": "_s
        + QString::fromStdString(message);
}

// An error or an empty match only sets the error line and leaves the selection alone. The
// expression typed by the user is passed in just for the no-match message.
void InspectorCommands::applyPathOutcome(const PathOutcome& outcome, const QString& path)
{
    if (outcome.error) {
        window_.setLastError(*outcome.error);
        return;
    }
    if (!outcome.nodePath) {
        window_.setLastError(
            (outcome.json ? u"No JSON node matched "_s : u"No XML node matched "_s) + path + u"."_s);
        return;
    }
    WindowEdit edit = window_.beginViewEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSelectedNodePath(*outcome.nodePath));
    // XML matches, and JSON matches in a tab that is not a Korvid file, select their range in the
    // editor. A Korvid file focuses the tree node instead, except on the pretty segment, where
    // only the selected path is recorded.
    if (!outcome.json)
        window_.editorSelection().editor().setSelectionRange(outcome.range);
    else if (tab.isKorvidFile() && tab.previewTab() != PreviewTab::pretty)
        window_.view().jsonTreeFocusCommand = JSONTreeFocusCommand { *outcome.nodePath };
    else if (!tab.isKorvidFile())
        window_.editorSelection().editor().setSelectionRange(outcome.range);
    window_.setLastError(std::nullopt);
}

// Keeps one run, keyed by source and transform id. An empty result means the transform is still
// running; asking again with the same key returns empty again without starting a second run, until
// the background outcome is stored.
std::optional<TransformOutcome> InspectorCommands::prettyOutcome(
    const QString& source, const QString& transformId)
{
    if (pretty_ && pretty_->transformId == transformId && pretty_->source == source)
        return pretty_->outcome;
    const auto transform = ZephCore::TransformRegistry::shared().byId(transformId.toStdString());
    // An unknown transform id gives the source back unchanged and leaves the kept run as it was.
    if (!transform)
        return TransformOutcome { source, std::nullopt };
    const std::int64_t generation = ++prettyGeneration_;
    // Replaces the previous run even if it is unfinished. The outcome is filled at once when
    // atOnce() delivers one, and otherwise stays empty until the background callback.
    pretty_ = PrettyRun { source, transformId, TransformOutcome::atOnce(*transform, source), generation };
    if (pretty_->outcome)
        return pretty_->outcome;
    TransformOutcome::inBackground(window_.runner(), &window_.lifetime(), transform, source,
        [this, generation](TransformOutcome outcome) {
            // A run for another source or transform may have taken the place since; its generation
            // differs, and this outcome must not be stored under its key.
            if (!pretty_ || pretty_->generation != generation)
                return;
            WindowEdit shown = window_.beginViewEdit();
            pretty_->outcome = std::move(outcome);
        });
    return std::nullopt;
}

// Empty while the transform is running. A failure is returned as text behind "// ", so the pane
// shows the reason in place of the result. Korvid files bring their own rendered text and skip the
// transform.
std::optional<QString> InspectorCommands::previewPrettyText(const QString& transformId)
{
    const QuorvaneDocumentState& document = window_.view().activeDocument();
    if (document.isKorvidFile())
        return document.korvidRenderText();
    const std::optional<TransformOutcome> outcome = prettyOutcome(document.editor(), transformId);
    if (!outcome)
        return std::nullopt;
    return outcome->failure ? u"// "_s + *outcome->failure : outcome->text;
}

// Calls print at once when the text is at hand, otherwise from the background callback. A failed
// transform prints its message, without the "// " that the pane puts before it.
void InspectorCommands::withPrettyPrintedText(
    const QString& transformId, std::function<void(const QString&)> print)
{
    const auto printed
        = [](const TransformOutcome& outcome) { return outcome.failure.value_or(outcome.text); };
    const QString& source = window_.view().activeDocument().editor();
    // Raised before the early returns, so a print answered at once also cancels an older one still
    // waiting for its transform.
    const std::int64_t generation = ++printGeneration_;
    // The Pretty segment's text when it shows this one.
    if (pretty_ && pretty_->outcome && pretty_->transformId == transformId && pretty_->source == source)
        return print(printed(*pretty_->outcome));
    const auto transform = ZephCore::TransformRegistry::shared().byId(transformId.toStdString());
    if (!transform)
        return print(source);
    if (const std::optional<TransformOutcome> now = TransformOutcome::atOnce(*transform, source))
        return print(printed(*now));
    TransformOutcome::inBackground(window_.runner(), &window_.lifetime(), transform, source,
        [this, generation, print = std::move(print), printed](const TransformOutcome& outcome) {
            if (generation == printGeneration_)
                print(printed(outcome));
        });
}

// The background and the frame below are stored on the tab, not on the view, so they belong to the
// document they were set for.
void InspectorCommands::setPreviewBackground(PreviewBackground background)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSvgPreviewBackground(background));
}

void InspectorCommands::setPreviewFrame(bool frame)
{
    WindowEdit edit = window_.beginEdit();
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    window_.reportTabChanges(tab, tab.setSvgPreviewFrame(frame));
}

} // namespace Quorvane
