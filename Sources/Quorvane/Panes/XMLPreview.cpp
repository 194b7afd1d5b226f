/*
 * Feeds one XML text to two displays, a tree of its elements and a formatted version, and switches
 * between them. Each render compares the document's text with the one last handled and, only on a
 * change, obtains a parse outcome: made on the spot for short text, taken from the inspectors'
 * kept trees, or made on a worker. The outcome goes to the tree view as a shared pointer, and a
 * click there comes back as a node whose path and range are passed to the inspectors.
 */
#include "Quorvane/Panes/XMLPreview.h"

#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/XMLTreeView.h"

#include <QKeySequence>
#include <QPlainTextEdit>
#include <QStackedLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

std::shared_ptr<const ZephCore::XMLParseResult> parsed(const QString& text)
{
    return std::make_shared<const ZephCore::XMLParseResult>(
        ZephCore::XMLStructuredParser::parseOwning(text.toStdString()));
}

} // namespace

XMLPreview::XMLPreview(DocumentWindowController& controller, QWidget* parent)
    : StructurePreview(controller,
        u"Tree: collapsible structure \u00b7 Query: JSONPath/XPath search (%1) \u00b7 Pretty: formatted text"_s
            .arg(commandKeysText(CommandId::openPathPrompt)),
        parent)
{
    setObjectName(u"xmlPreview"_s);
    tree_ = new XMLTreeView(this);
    tree_->onSelectNode = [this](const ZephCore::XMLStructuredNode& node) {
        controller_.inspectors().selectXMLTreeNode(QString::fromStdString(node.path()),
            { static_cast<qsizetype>(node.range().location), static_cast<qsizetype>(node.range().length) });
    };
    stack_->addWidget(tree_);
}

void XMLPreview::parseInBackground(const QString& text)
{
    // Empties the tree first, so rows of the previous text cannot be clicked while the new one is
    // parsed.
    tree_->setResult(nullptr);
    auto outcome = std::make_shared<std::shared_ptr<const ZephCore::XMLParseResult>>();
    const std::int64_t generation = parseGeneration_;
    runner_.run(
        [outcome, text, kept = controller_.inspectors().keptXMLTrees()] {
            // Compares whole texts, which may be long, so it runs in the worker on a list captured
            // beforehand.
            const auto same = std::find_if(kept.begin(), kept.end(),
                [&text](const InspectorCommands::KeptXMLTree& tree) { return tree.text == text; });
            *outcome = same != kept.end() ? same->result : parsed(text);
        },
        this,
        [this, outcome, generation, text] {
            // Kept even when the generation is stale, since the tree is still right for its own
            // text. It must precede the move below, which empties the slot.
            controller_.inspectors().keepXMLTree(text, *outcome);
            if (generation == parseGeneration_)
                tree_->setResult(std::move(*outcome));
        });
}

void XMLPreview::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    showSegments({ PreviewTab::tree, PreviewTab::pretty },
        tab.previewTab() == PreviewTab::pretty ? PreviewTab::pretty : PreviewTab::tree);
    tree_->setZoom(view.zoom);
    const QString& text = ContentView::previewText(tab);
    // By buffer: a tab switch reads no text through here. Another tab of the same units finds
    // their tree on the worker.
    if (!parsedText_ || !isSameBuffer(*parsedText_, text)) {
        parsedText_ = text;
        // Raised for short texts too: if a long text started as generation 1 and a short one makes
        // it 2, the late worker tree finds 1 != 2 and is not shown.
        ++parseGeneration_;
        if (text.size() <= JSONTreeParseCache::immediateParseLimit)
            tree_->setResult(text.isEmpty() ? nullptr : parsed(text));
        else if (auto kept = controller_.inspectors().keptXMLTree(text))
            tree_->setResult(std::move(kept));
        else
            parseInBackground(text);
    }
    if (showsNewView())
        tree_->model().startAfresh();
    if (tab.previewTab() == PreviewTab::pretty) {
        renderPretty(u"xml.beautify"_s);
        stack_->setCurrentWidget(pretty_);
    } else {
        stack_->setCurrentWidget(tree_);
    }
}

} // namespace Quorvane
