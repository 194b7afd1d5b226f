/*
 * Answers the base tree model's questions about labels, children and paths from the nodes of a
 * parsed JSON document. A handle is a bare pointer to a JSONNode, so the parse result has to
 * outlive the handles the model holds.
 */
#include "Quorvane/Core/Inspectors/JSONTreeModel.h"

using namespace Qt::StringLiterals;

namespace Quorvane {

std::vector<TreeLabelRun> JSONTreeModel::label(Node handle) const
{
    const ZephCore::JSONNode& json = node(handle);
    std::vector<TreeLabelRun> runs;
    // A node without a key, such as an array element, starts straight with its value.
    if (const std::optional<std::string_view> key = json.key())
        runs.push_back({ QString::fromUtf8(key->data(), static_cast<qsizetype>(key->size())) + u':',
            TreeTextColor::key });
    const std::string_view text = json.value().value_or(std::string_view());
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    switch (json.kind()) {
    case ZephCore::JSONValueKind::object:
        // The number counts direct children only: an object with three members reads {3}, an empty
        // one {0}.
        runs.push_back(
            { u"{"_s + QString::number(json.children().size()) + u"}"_s, TreeTextColor::secondary });
        break;
    case ZephCore::JSONValueKind::array:
        runs.push_back(
            { u"["_s + QString::number(json.children().size()) + u"]"_s, TreeTextColor::secondary });
        break;
    case ZephCore::JSONValueKind::string: {
        TreeLabelRun run { value, TreeTextColor::string };
        // Of the runs made here, only string values are marked as ones that may be shortened.
        run.elides = true;
        runs.push_back(std::move(run));
        break;
    }
    case ZephCore::JSONValueKind::number:
        runs.push_back({ value, TreeTextColor::number });
        break;
    case ZephCore::JSONValueKind::boolean:
    case ZephCore::JSONValueKind::null:
        runs.push_back({ value, TreeTextColor::literal });
        break;
    }
    return runs;
}

int JSONTreeModel::childCount(Node handle) const
{
    return static_cast<int>(node(handle).children().size());
}

StructureTreeModel::Node JSONTreeModel::child(Node handle, int index) const
{
    // The handle is the address of the parent's own element, not of a copy; the index is not
    // checked here.
    return &node(handle).children()[static_cast<std::size_t>(index)];
}

std::string JSONTreeModel::path(Node handle) const
{
    return node(handle).path();
}

} // namespace Quorvane
