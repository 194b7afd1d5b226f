/*
 * Links the structure previews to the source text and runs named transforms for pretty printing.
 * Picking a node stores its path in the active tab and, where the tab has source text, shows the
 * node's range in the editor. navigateToPath works from a typed expression instead: it evaluates
 * it over the parsed text and goes to the first match. Failures come back as text, either in the
 * tab's error line or as the returned string.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"
#include "ZephCore/TransformEngine/TransformError.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

IndexRange indexRange(const ZephCore::SourceRange& range)
{
    return {static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length)};
}

// The text through the transform, or the failure's description; the text itself when no
// transform has that id.
QString transformed(const QString& text, const QString& transformId, bool& failed)
{
    failed = false;
    const auto transform = ZephCore::TransformRegistry::shared().byId(transformId.toStdString());
    if (!transform)
        return text;
    try {
        return QString::fromStdString(transform->transform(text.toStdString(), ZephCore::TransformOptions{}));
    } catch (const std::exception& failure) {
        // The returned string is now a message and not a result; this flag is how the caller can
        // tell the two apart.
        failed = true;
        return QString::fromUtf8(failure.what());
    }
}

} // namespace

void DocumentWindowController::scheduleJSONTreeParse()
{
    // The text is taken from the active tab when the callback runs, not when the parse is asked
    // for.
    withJSONTreeCache([this] { jsonTreeCache_->scheduleParse(ContentView::previewText(view_->activeDocument())); });
}

void DocumentWindowController::setPreviewTab(PreviewTab tab)
{
    if (view_->activeDocument().previewTab == tab)
        return;
    view_->activeDocument().previewTab = tab;
    emit stateChanged();
}

void DocumentWindowController::selectJSONTreeNode(const QString& path, IndexRange range)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    tab.selectedNodePath = path;
    // setUpKorvidFile empties the editor of a format-engine tab, so there is no source range to
    // show.
    if (!tab.isKorvidFile)
        showTreeNodeSource(range);
    emit stateChanged();
}

void DocumentWindowController::selectXMLTreeNode(const QString& path, IndexRange range)
{
    showTreeNodeSource(range);
    view_->activeDocument().selectedNodePath = path;
    emit stateChanged();
}

void DocumentWindowController::showTreeNodeSource(IndexRange range)
{
    editorSelection_.editor().showSelectionRange(range);
}

void DocumentWindowController::selectCompactPath(const QString& path)
{
    view_->activeDocument().selectedNodePath = path;
    // The JSON tree gets the same path as a focus command, so it can follow a choice made in the
    // compact rows.
    view_->jsonTreeFocusCommand = JSONTreeFocusCommand{path};
    emit stateChanged();
}

void DocumentWindowController::setJSONTreeExpansionCommand(JSONTreeExpansionCommand command)
{
    view_->jsonTreeExpansionCommand = command;
    emit stateChanged();
}

// Goes to the first node the expression matches and stores its path. It handles JSON and XML; in
// other modes it does nothing.
void DocumentWindowController::navigateToPath(const QString& path)
{
    QuorvaneDocumentState& tab = view_->activeDocument();
    const QString& text = ContentView::previewText(tab);
    const std::string expression = path.toStdString();
    switch (view_->effectiveMode()) {
    case AppMode::json: {
        // A finished parse in the cache is reused, otherwise the text is parsed here. The result
        // must stay alive until the end of the case, since found points into its tree.
        std::shared_ptr<const ZephCore::JSONParseResult> parsed = jsonTreeCache_->result();
        if (!parsed)
            parsed = std::make_shared<const ZephCore::JSONParseResult>(
                ZephCore::JSONStructuredParser::parse(text.toStdString()));
        const ZephCore::JSONNode* found = nullptr;
        if (const auto* tree = std::get_if<ZephCore::JSONTree>(parsed.get())) {
            const ZephCore::JSONPathResult matches = ZephCore::JSONPathEvaluator::evaluate(expression, tree->root());
            if (const auto* nodes = std::get_if<std::vector<const ZephCore::JSONNode*>>(&matches); nodes && !nodes->empty())
                found = nodes->front();
        }
        // Text that does not parse, an expression that fails and an empty result all end in this
        // one message.
        if (!found) {
            setLastError(u"No JSON node matched "_s + path + u"."_s);
            return;
        }
        // The node's own path is stored and not the expression, so an expression that matches
        // three nodes leaves the path of the first.
        const QString nodePath = QString::fromStdString(found->path());
        tab.selectedNodePath = nodePath;
        // A format-engine tab moves its tree by command, or just keeps the stored path while the
        // pretty tab shows. An ordinary tab selects the node's source range.
        if (tab.isKorvidFile && tab.previewTab != PreviewTab::pretty)
            view_->jsonTreeFocusCommand = JSONTreeFocusCommand{nodePath};
        else if (!tab.isKorvidFile)
            editorSelection_.editor().setSelectionRange(indexRange(found->range()));
        view_->activeDocument().lastError = std::nullopt;
        emit stateChanged();
        return;
    }
    case AppMode::xml: {
        // XML has no cache here and is parsed on each call. As above, found points into this
        // result.
        const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parse(text.toStdString());
        const ZephCore::XMLStructuredNode* found = nullptr;
        if (const auto* root = std::get_if<ZephCore::XMLStructuredNode>(&parsed)) {
            const ZephCore::XPathResult matches = ZephCore::XPathEvaluator::evaluate(expression, *root);
            if (const auto* nodes = std::get_if<std::vector<const ZephCore::XMLStructuredNode*>>(&matches);
                nodes && !nodes->empty())
                found = nodes->front();
        }
        if (!found) {
            setLastError(u"No XML node matched "_s + path + u"."_s);
            return;
        }
        editorSelection_.editor().setSelectionRange(indexRange(found->range));
        QuorvaneDocumentState& current = view_->activeDocument();
        current.selectedNodePath = QString::fromStdString(found->path);
        current.lastError = std::nullopt;
        emit stateChanged();
        return;
    }
    default:
        return;
    }
}

QString DocumentWindowController::previewPrettyText(const QuorvaneDocumentState& document, const QString& transformId)
{
    if (document.isKorvidFile)
        return document.korvidRenderText;
    bool failed = false;
    QString text = transformed(document.editor, transformId, failed);
    // The comment mark sets a failure's message apart from real output in the preview pane.
    return failed ? u"// "_s + text : text;
}

// Works on the active tab's editor text and, unlike previewPrettyText, adds no mark to a failure's
// message.
QString DocumentWindowController::prettyPrintedText(const QString& transformId) const
{
    bool failed = false;
    return transformed(view_->activeDocument().editor, transformId, failed);
}

} // namespace Quorvane
