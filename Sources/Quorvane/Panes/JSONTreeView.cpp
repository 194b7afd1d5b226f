/*
 * Turns a parse outcome into tree rows and answers expansion, focus and click requests on them.
 * The model is given a pointer into the parsed tree, so result_ keeps that outcome alive while its
 * rows show.
 */
#include "Quorvane/Panes/JSONTreeView.h"

#include "Quorvane/Core/Inspectors/StructurePaths.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr QStringView typingInvitation = u"Type or paste JSON to see its structure.";

} // namespace

JSONTreeView::JSONTreeView(QWidget* parent)
    : StructureTreeView(new JSONTreeModel, typingInvitation.toString(), parent)
    , model_(static_cast<JSONTreeModel&>(StructureTreeView::model()))
{
    setObjectName(u"jsonTreeView"_s);
}

void JSONTreeView::setInvitesTyping(bool invites)
{
    placeholder()->setText(invites ? typingInvitation.toString() : QString());
}

void JSONTreeView::setResult(std::shared_ptr<const ZephCore::JSONParseResult> result)
{
    // A null result goes through even when null is already held: result_ starts null, and the
    // first null must still bring up the placeholder.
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
        model_.setRoots({ &std::get<ZephCore::JSONTree>(*result_).root() });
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
    // The levels above the target are opened first, so that it can have a row for highlight() to
    // centre.
    model_.expandPrefixes(StructurePaths::pathPrefixes(target));
    highlight(target);
    return true;
}

void JSONTreeView::highlight(const std::string& path)
{
    // Compared before the new path is set. Highlighting the same path again does not centre it, so
    // a second click leaves the view where it is.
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
    // onSelectNode may have led to setResult() with another outcome; the row number would then
    // point into different rows.
    if (result_ == shown)
        model_.toggle(row);
}

} // namespace Quorvane
