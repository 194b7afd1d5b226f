#include "Quorvane/Panes/JSONTreeView.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

std::vector<TreeLabelRun> JSONTreeModel::label(Node handle) const
{
    const ZephCore::JSONNode& json = node(handle);
    std::vector<TreeLabelRun> runs;
    if (const std::optional<std::string_view> key = json.key())
        runs.push_back({QString::fromUtf8(key->data(), static_cast<qsizetype>(key->size())) + u':', TreeTextColor::key});
    const std::string_view text = json.value().value_or(std::string_view());
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    switch (json.kind()) {
    case ZephCore::JSONValueKind::object:
        runs.push_back({u"{"_s + QString::number(json.children().size()) + u"}"_s, TreeTextColor::secondary});
        break;
    case ZephCore::JSONValueKind::array:
        runs.push_back({u"["_s + QString::number(json.children().size()) + u"]"_s, TreeTextColor::secondary});
        break;
    case ZephCore::JSONValueKind::string: {
        TreeLabelRun run{value, TreeTextColor::string};
        run.elides = true;
        runs.push_back(std::move(run));
        break;
    }
    case ZephCore::JSONValueKind::number: runs.push_back({value, TreeTextColor::number}); break;
    case ZephCore::JSONValueKind::boolean:
    case ZephCore::JSONValueKind::null: runs.push_back({value, TreeTextColor::literal}); break;
    }
    return runs;
}

int JSONTreeModel::childCount(Node handle) const
{
    return static_cast<int>(node(handle).children().size());
}

StructureTreeModel::Node JSONTreeModel::child(Node handle, int index) const
{
    return &node(handle).children()[static_cast<std::size_t>(index)];
}

std::string JSONTreeModel::path(Node handle) const
{
    return node(handle).path();
}

JSONTreeView::JSONTreeView(QWidget* parent)
    : StructureTreeView(new JSONTreeModel, u"Type or paste JSON to see its structure."_s, parent)
    , model_(static_cast<JSONTreeModel&>(StructureTreeView::model()))
{
    setObjectName(u"jsonTreeView"_s);
}

void JSONTreeView::setResult(std::shared_ptr<const ZephCore::JSONParseResult> result)
{
    if (result == result_ && result)
        return;
    result_ = std::move(result);
    if (!result_) {
        model_.setRoots({});
        showPlaceholder();
    } else if (const auto* failure = std::get_if<ZephCore::JSONParseError>(result_.get())) {
        model_.setRoots({});
        showError(QString::fromStdString(failure->message), failure->location);
    } else {
        model_.setRoots({&std::get<ZephCore::JSONTree>(*result_).root()});
        showRows();
    }
}

bool JSONTreeView::performExpansion(JSONTreeExpansionCommand command)
{
    if (!showsTree())
        return false;
    if (command == JSONTreeExpansionCommand::expandAll)
        model_.expandAll();
    else
        model_.collapseAll();
    return true;
}

bool JSONTreeView::focusPath(const QString& path)
{
    if (!showsTree())
        return false;
    const std::string target = path.toStdString();
    model_.expandPrefixes(StructurePaths::pathPrefixes(target));
    highlight(target);
    return true;
}

void JSONTreeView::highlight(const std::string& path)
{
    const bool changed = model_.highlightedPath() != path;
    model_.setHighlightedPath(path);
    if (!changed)
        return;
    if (const std::optional<int> row = model_.rowOfPath(path))
        centreRow(*row);
}

void JSONTreeView::rowClicked(int row)
{
    // The window's answer may show a new outcome; this one stays alive until the click is done.
    const std::shared_ptr<const ZephCore::JSONParseResult> shown = result_;
    const ZephCore::JSONNode& node = JSONTreeModel::node(model_.row(row).node);
    highlight(node.path());
    if (onSelectNode)
        onSelectNode(node);
    if (result_ == shown)
        model_.toggle(row);
}

} // namespace Quorvane
