#include "Quorvane/Core/Commands/InspectorCommands.h"

#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Inspectors/JSONTreeParseCache.h"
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
        failed = true;
        return QString::fromUtf8(failure.what());
    }
}

} // namespace

void InspectorCommands::setAsciiOptions(ZephCore::AsciiExtractOptions options)
{
    window_.view().activeDocument().asciiOptions = std::move(options);
    window_.reportStateChanged();
}

void InspectorCommands::setSelectedNodePath(std::optional<QString> path)
{
    window_.view().activeDocument().selectedNodePath = std::move(path);
    window_.reportStateChanged();
}

void InspectorCommands::scheduleJSONTreeParse()
{
    window_.withQuietJSONTreeCache([this] {
        window_.jsonTreeCache().scheduleParse(ContentView::previewText(window_.view().activeDocument()));
    });
}

void InspectorCommands::setPreviewTab(PreviewTab tab)
{
    if (window_.view().activeDocument().previewTab == tab)
        return;
    window_.view().activeDocument().previewTab = tab;
    window_.reportStateChanged();
}

void InspectorCommands::selectJSONTreeNode(const QString& path, IndexRange range)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    tab.selectedNodePath = path;
    if (!tab.isKorvidFile)
        showTreeNodeSource(range);
    window_.reportStateChanged();
}

void InspectorCommands::selectXMLTreeNode(const QString& path, IndexRange range)
{
    showTreeNodeSource(range);
    window_.view().activeDocument().selectedNodePath = path;
    window_.reportStateChanged();
}

void InspectorCommands::showTreeNodeSource(IndexRange range)
{
    window_.editorSelection().editor().showSelectionRange(range);
}

void InspectorCommands::selectCompactPath(const QString& path)
{
    window_.view().activeDocument().selectedNodePath = path;
    window_.view().jsonTreeFocusCommand = JSONTreeFocusCommand{path};
    window_.reportStateChanged();
}

void InspectorCommands::setJSONTreeExpansionCommand(JSONTreeExpansionCommand command)
{
    window_.view().jsonTreeExpansionCommand = command;
    window_.reportStateChanged();
}

void InspectorCommands::clearJSONTreeExpansionCommand()
{
    window_.view().jsonTreeExpansionCommand = std::nullopt;
}

void InspectorCommands::clearJSONTreeFocusCommand()
{
    window_.view().jsonTreeFocusCommand = std::nullopt;
}

void InspectorCommands::navigateToPath(const QString& path)
{
    QuorvaneDocumentState& tab = window_.view().activeDocument();
    const QString& text = ContentView::previewText(tab);
    const std::string expression = path.toStdString();
    switch (window_.view().effectiveMode()) {
    case AppMode::json: {
        std::shared_ptr<const ZephCore::JSONParseResult> parsed = window_.jsonTreeCache().result();
        if (!parsed)
            parsed = std::make_shared<const ZephCore::JSONParseResult>(
                ZephCore::JSONStructuredParser::parse(text.toStdString()));
        const ZephCore::JSONNode* found = nullptr;
        if (const auto* tree = std::get_if<ZephCore::JSONTree>(parsed.get())) {
            const ZephCore::JSONPathResult matches = ZephCore::JSONPathEvaluator::evaluate(expression, tree->root());
            if (const auto* nodes = std::get_if<std::vector<const ZephCore::JSONNode*>>(&matches); nodes && !nodes->empty())
                found = nodes->front();
        }
        if (!found) {
            window_.setLastError(u"No JSON node matched "_s + path + u"."_s);
            return;
        }
        const QString nodePath = QString::fromStdString(found->path());
        tab.selectedNodePath = nodePath;
        if (tab.isKorvidFile && tab.previewTab != PreviewTab::pretty)
            window_.view().jsonTreeFocusCommand = JSONTreeFocusCommand{nodePath};
        else if (!tab.isKorvidFile)
            window_.editorSelection().editor().setSelectionRange(indexRange(found->range()));
        window_.view().activeDocument().lastError = std::nullopt;
        window_.reportStateChanged();
        return;
    }
    case AppMode::xml: {
        const ZephCore::XMLParseResult parsed = ZephCore::XMLStructuredParser::parse(text.toStdString());
        const ZephCore::XMLStructuredNode* found = nullptr;
        if (const auto* root = std::get_if<ZephCore::XMLStructuredNode>(&parsed)) {
            const ZephCore::XPathResult matches = ZephCore::XPathEvaluator::evaluate(expression, *root);
            if (const auto* nodes = std::get_if<std::vector<const ZephCore::XMLStructuredNode*>>(&matches);
                nodes && !nodes->empty())
                found = nodes->front();
        }
        if (!found) {
            window_.setLastError(u"No XML node matched "_s + path + u"."_s);
            return;
        }
        window_.editorSelection().editor().setSelectionRange(indexRange(found->range));
        QuorvaneDocumentState& current = window_.view().activeDocument();
        current.selectedNodePath = QString::fromStdString(found->path());
        current.lastError = std::nullopt;
        window_.reportStateChanged();
        return;
    }
    default:
        return;
    }
}

QString InspectorCommands::previewPrettyText(const QuorvaneDocumentState& document, const QString& transformId)
{
    if (document.isKorvidFile)
        return document.korvidRenderText;
    bool failed = false;
    QString text = transformed(document.editor, transformId, failed);
    return failed ? u"// "_s + text : text;
}

QString InspectorCommands::prettyPrintedText(const QString& transformId) const
{
    bool failed = false;
    return transformed(window_.view().activeDocument().editor, transformId, failed);
}

void InspectorCommands::setPreviewBackground(PreviewBackground background)
{
    window_.view().activeDocument().svgPreviewBackground = background;
    window_.reportStateChanged();
}

void InspectorCommands::setPreviewFrame(bool frame)
{
    window_.view().activeDocument().svgPreviewFrame = frame;
    window_.reportStateChanged();
}


} // namespace Quorvane
