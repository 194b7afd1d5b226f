#pragma once

#include "Quorvane/Core/Commands/TransformOutcome.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Inspectors/JSONTreeCommands.h"

#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include <QString>

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane {

class WindowCommandContext;

// The preview pane's inspectors: the JSON and XML trees' selections, the path bar's navigation,
// the pretty text, and the preview's per-tab view settings.
class InspectorCommands final {
public:
    explicit InspectorCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    InspectorCommands(const InspectorCommands&) = delete;
    InspectorCommands& operator=(const InspectorCommands&) = delete;

    // The JSON preview coming on screen: schedules the parse of the preview text.
    void scheduleJSONTreeParse();
    void setPreviewTab(PreviewTab tab);
    // A tree click: records the path, and selects the node's text unless the tab shows a
    // format-engine file, whose JSON is not the editor's text. The keys stay with the tree.
    void selectJSONTreeNode(const QString& path, IndexRange range);
    void selectXMLTreeNode(const QString& path, IndexRange range);
    // A compact-tree click: records the path and asks the tree views to reveal it.
    void selectCompactPath(const QString& path);
    void setJSONTreeExpansionCommand(JSONTreeExpansionCommand command);
    // The views clear the commands they performed; nothing is redrawn for that.
    void clearJSONTreeExpansionCommand();
    void clearJSONTreeFocusCommand();
    // Evaluates a JSONPath or XPath on a worker and selects the first match when it comes back,
    // if the tab still shows the same text and no later request was made. A miss, or the
    // expression's own error with its character position, goes to the error line.
    void navigateToPath(const QString& path);
    // The parse of a long XML text, kept while a tab shows that very text (its buffer: no units are
    // read here): the XML preview is made afresh when its tab comes back after another kind of
    // preview, and takes the tree from here instead of parsing again. Asking also drops what no
    // open tab shows any more.
    std::shared_ptr<const ZephCore::XMLParseResult> keptXMLTree(const QString& text);
    void keepXMLTree(const QString& text, std::shared_ptr<const ZephCore::XMLParseResult> result);
    struct KeptXMLTree {
        QString text;
        std::shared_ptr<const ZephCore::XMLParseResult> result;
    };
    // What a worker compares a text with before it parses it: another tab of the same units
    // shares their tree.
    const std::vector<KeptXMLTree>& keptXMLTrees() const { return keptXMLTrees_; }
    // The Pretty segment's text for the active tab: a format-engine tab's rendering as it is, else
    // the editor text through the transform, "// " and the failure's description when it fails.
    // None while a worker makes it (a long text, or a result that grows large); the window redraws
    // when it is done. Only the text asked for last is made; the latest one made is kept.
    std::optional<QString> previewPrettyText(const QString& transformId);
    // For printing: `print` gets the active tab's editor text through the transform (the failure's
    // description alone when it fails), now or when a worker has made it. A newer print request
    // drops an older one still on a worker.
    void withPrettyPrintedText(const QString& transformId, std::function<void(const QString&)> print);

    // The preview pane's view settings of the active tab and the printable-strings view's options.
    void setPreviewBackground(PreviewBackground background);
    void setPreviewFrame(bool frame);
    void setAsciiOptions(ZephCore::AsciiExtractOptions options);

private:
    // The most trees kept at once; the oldest goes first.
    static constexpr std::size_t keptXMLTreeLimit = 4;
    void dropXMLTreesOfClosedTabs();

    struct PathOutcome {
        bool json = false;
        // The expression's error, which wins over a miss.
        std::optional<QString> error;
        // The first match's path and source range.
        std::optional<QString> nodePath;
        IndexRange range;
    };
    // Run on a worker: the parse (JSON's from the window's cache when it has one) and the evaluation.
    static PathOutcome evaluateJSONPath(
        const QString& path, const QString& text, std::shared_ptr<const ZephCore::JSONParseResult> parsed);
    static PathOutcome evaluateXPath(const QString& path, const QString& text);
    // "JSONPath error at character 3: Expected identifier", counting characters from 1.
    static QString expressionError(
        const QString& language, const std::string& message, std::int64_t location);
    void applyPathOutcome(const PathOutcome& outcome, const QString& path);

    // Selects a tree node's text in the editor, leaving the keyboard focus in the tree.
    void showTreeNodeSource(IndexRange range);

    struct PrettyRun {
        QString source;
        QString transformId;
        std::optional<TransformOutcome> outcome; // none while on a worker
        std::int64_t generation = 0;
    };
    // The outcome of the text through the transform, from the last run when it matches; else made
    // now, or started on a worker (none), after which `done` runs if no later run replaced it.
    std::optional<TransformOutcome> prettyOutcome(const QString& source, const QString& transformId);

    std::vector<KeptXMLTree> keptXMLTrees_; // the latest first
    WindowCommandContext& window_;
    // Counts path requests; only the latest applies its outcome.
    std::int64_t pathGeneration_ = 0;
    std::optional<PrettyRun> pretty_;
    std::int64_t prettyGeneration_ = 0;
    // Counts print requests; only the latest prints.
    std::int64_t printGeneration_ = 0;
};

} // namespace Quorvane
