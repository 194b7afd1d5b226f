/*
 * Shows the active document's JSON on one of three stacked pages. Expand, collapse and focus
 * commands make a round trip: they are stored in the controller, and render() notices a command
 * that differs from the one last seen, runs it on the compact or full tree and clears it. Node
 * selections go the other way, from the trees to the controller's inspectors. The constructor
 * notes the commands already set, so that they are not replayed, and asks for a parse; render()
 * draws whatever result the cache then holds, even none.
 */
#include "Quorvane/Panes/JSONPreview.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/CompactJSONTreeView.h"
#include "Quorvane/Panes/JSONTreeView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QToolButton* wholeTreeButton(const QString& symbol, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(symbol);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(18, 18);
    QFont font = button->font();
    font.setPointSize(11);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    return button;
}

} // namespace

JSONPreview::JSONPreview(DocumentWindowController& controller, QWidget* parent)
    : StructurePreview(
        controller, u"Compact: Korvid summary \u00b7 Tree: full JSON \u00b7 Pretty: formatted text"_s, parent)
{
    setObjectName(u"jsonPreview"_s);
    buttons_ = new QWidget(bar_);
    buttons_->setObjectName(u"jsonTreeExpandCollapseButtons"_s);
    auto* pair = new QHBoxLayout(buttons_);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(4);
    QToolButton* expand = wholeTreeButton(u"+"_s, u"Expand all tree nodes"_s, buttons_);
    QToolButton* collapse = wholeTreeButton(u"\u2212"_s, u"Collapse all tree nodes"_s, buttons_);
    expand->setObjectName(u"expandAllButton"_s);
    collapse->setObjectName(u"collapseAllButton"_s);
    connect(expand, &QToolButton::clicked, this, [this] {
        controller_.inspectors().setJSONTreeExpansionCommand(JSONTreeExpansionCommand::expandAll);
    });
    connect(collapse, &QToolButton::clicked, this, [this] {
        controller_.inspectors().setJSONTreeExpansionCommand(JSONTreeExpansionCommand::collapseAll);
    });
    pair->addWidget(expand);
    pair->addWidget(collapse);
    // The cast relies on the base class giving bar_ a QHBoxLayout; a plain QLayout has no
    // insertWidget(). Index 0 puts the buttons before what is already there.
    static_cast<QHBoxLayout*>(bar_->layout())->insertWidget(0, buttons_);

    tree_ = new JSONTreeView(this);
    // Passes on the path and range as values of their own rather than the node, which lives in the
    // parse result.
    tree_->onSelectNode = [this](const ZephCore::JSONNode& node) {
        controller_.inspectors().selectJSONTreeNode(QString::fromStdString(node.path()),
            { static_cast<qsizetype>(node.range().location), static_cast<qsizetype>(node.range().length) });
    };
    stack_->addWidget(tree_);
    // The compact tree of decoded files comes with the format engine's view.
    // A decoded file's rows, built with its render.
    compact_ = new CompactJSONTreeView(this);
    connect(compact_, &CompactJSONTreeView::pathSelected, this,
        [this](const QString& path) { controller_.inspectors().selectCompactPath(path); });
    stack_->addWidget(compact_);

    seenExpansion_ = controller_.view().jsonTreeExpansionCommand;
    seenFocus_ = controller_.view().jsonTreeFocusCommand;
    controller_.inspectors().scheduleJSONTreeParse();
}

std::vector<PreviewTab> JSONPreview::jsonPreviewTabs(const QuorvaneDocumentState& document)
{
    if (document.isKorvidFile())
        return { PreviewTab::compact, PreviewTab::tree, PreviewTab::pretty };
    return { PreviewTab::tree, PreviewTab::pretty };
}

// Both trees get their data before the commands are looked at, since a command needs current rows
// to work on, and the page is switched last.
void JSONPreview::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const std::shared_ptr<const ZephCore::JSONParseResult>& result = controller_.jsonTreeCache().result();
    showSegments(jsonPreviewTabs(tab), tab.previewTab());
    // The pointer is tested first because there may be no result yet; a result can also hold a
    // parse error instead of a tree.
    const bool parsed = result && std::holds_alternative<ZephCore::JSONTree>(*result);
    buttons_->setVisible(parsed && tab.previewTab() != PreviewTab::pretty);
    tree_->setZoom(view.zoom);
    tree_->setInvitesTyping(!tab.isKorvidFile());
    tree_->setResult(result);
    compact_->setZoom(view.zoom);
    compact_->setNodes(tab.korvidCompactNodes());
    const bool compact = tab.isKorvidFile() && tab.previewTab() == PreviewTab::compact;
    // Replaces the answer above: the compact page draws its own nodes, so its buttons depend on
    // those and not on the parse. It must follow setNodes() to see the current list.
    if (compact)
        buttons_->setVisible(!compact_->model()->nodes().empty());
    // A new view counts the present commands as seen, so neither comparison below finds a change
    // and an old command is not run on it.
    if (showsNewView()) {
        tree_->model().startAfresh();
        seenExpansion_ = view.jsonTreeExpansionCommand;
        seenFocus_ = view.jsonTreeFocusCommand;
    }

    if (view.jsonTreeExpansionCommand != seenExpansion_) {
        seenExpansion_ = view.jsonTreeExpansionCommand;
        // A command going back to none is a change too, so seenExpansion_ is tested before it is
        // dereferenced.
        if (compact && seenExpansion_) {
            // The compact view obeys the same commands; each is consumed once.
            if (*seenExpansion_ == JSONTreeExpansionCommand::expandAll)
                compact_->expandAll();
            else
                compact_->collapseAll();
            // Both sides return to none, so pressing the same button twice works: none to
            // expandAll, run, none, then expandAll again. Were only this side reset, the next
            // render would run the command again.
            seenExpansion_.reset();
            controller_.inspectors().clearJSONTreeExpansionCommand();
        } else if (seenExpansion_ && tree_->performExpansion(*seenExpansion_)) {
            seenExpansion_.reset();
            controller_.inspectors().clearJSONTreeExpansionCommand();
        }
    }
    if (view.jsonTreeFocusCommand != seenFocus_) {
        seenFocus_ = view.jsonTreeFocusCommand;
        if (compact && seenFocus_) {
            compact_->focusPath(seenFocus_->path);
            seenFocus_.reset();
            controller_.inspectors().clearJSONTreeFocusCommand();
        } else if (seenFocus_ && tree_->focusPath(seenFocus_->path)) {
            seenFocus_.reset();
            controller_.inspectors().clearJSONTreeFocusCommand();
        }
    }

    switch (tab.previewTab()) {
    case PreviewTab::compact:
        stack_->setCurrentWidget(compact_);
        break;
    case PreviewTab::tree:
        stack_->setCurrentWidget(tree_);
        break;
    case PreviewTab::pretty:
        // The formatted text is made only while its page is chosen, unlike the two trees, which
        // are fed on every render.
        renderPretty(u"json.beautify"_s);
        stack_->setCurrentWidget(pretty_);
        break;
    }
}

} // namespace Quorvane
