#include "Quorvane/Panes/StructurePreview.h"

#include "Quorvane/Panes/CompactJSONTreeView.h"

#include "Quorvane/Core/DocumentWindowController.h"
#include "Quorvane/Panes/JSONTreeView.h"
#include "Quorvane/Panes/XMLTreeView.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QString segmentLabel(PreviewTab tab)
{
    switch (tab) {
    case PreviewTab::compact: return u"Compact"_s;
    case PreviewTab::tree: return u"Tree"_s;
    case PreviewTab::pretty: return u"Pretty"_s;
    }
    return {};
}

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

StructurePreview::StructurePreview(DocumentWindowController& controller, const QString& barTooltip, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QWidget(this);
    bar_->setObjectName(u"previewTabBar"_s);
    bar_->setToolTip(barTooltip);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 4, 8, 2);
    row->setSpacing(8);
    auto* picker = new QWidget(bar_);
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    for (const PreviewTab tab : {PreviewTab::compact, PreviewTab::tree, PreviewTab::pretty}) {
        auto* segment = new QToolButton(picker);
        segment->setText(segmentLabel(tab));
        segment->setCheckable(true);
        segment->setMinimumWidth(64);
        segments_->addButton(segment, static_cast<int>(tab));
        pickerRow->addWidget(segment);
    }
    connect(segments_, &QButtonGroup::idClicked, this,
            [this](int id) { controller_.setPreviewTab(static_cast<PreviewTab>(id)); });
    row->addWidget(picker);
    column->addWidget(bar_, 0, Qt::AlignHCenter);

    stack_ = new QStackedLayout;
    column->addLayout(stack_, 1);
    pretty_ = new QPlainTextEdit(this);
    pretty_->setObjectName(u"jsonOrXmlPretty"_s);
    pretty_->setReadOnly(true);
    pretty_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pretty_->setFrameShape(QFrame::NoFrame);
    pretty_->document()->setDocumentMargin(8);
    stack_->addWidget(pretty_);
}

QStringList StructurePreview::segmentLabels() const
{
    QStringList labels;
    for (QAbstractButton* button : segments_->buttons())
        if (!button->isHidden())
            labels.push_back(button->text());
    return labels;
}

void StructurePreview::showSegments(const std::vector<PreviewTab>& offered, PreviewTab selected)
{
    for (QAbstractButton* button : segments_->buttons()) {
        const auto tab = static_cast<PreviewTab>(segments_->id(button));
        button->setHidden(std::find(offered.begin(), offered.end(), tab) == offered.end());
        button->setChecked(tab == selected);
    }
}

void StructurePreview::renderPretty(const QString& transformId)
{
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    const QString& source = ContentView::previewText(tab);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(13 * controller_.view().zoom);
    if (pretty_->font() != mono)
        pretty_->setFont(mono);
    if (prettySource_ == source && prettyFromRendering_ == tab.isKorvidFile)
        return;
    prettySource_ = source;
    prettyFromRendering_ = tab.isKorvidFile;
    pretty_->setPlainText(DocumentWindowController::previewPrettyText(tab, transformId));
}

JSONPreview::JSONPreview(DocumentWindowController& controller, QWidget* parent)
    : StructurePreview(controller, u"Compact: Korvid summary \u00b7 Tree: full JSON \u00b7 Pretty: formatted text"_s,
                       parent)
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
    connect(expand, &QToolButton::clicked, this,
            [this] { controller_.setJSONTreeExpansionCommand(JSONTreeExpansionCommand::expandAll); });
    connect(collapse, &QToolButton::clicked, this,
            [this] { controller_.setJSONTreeExpansionCommand(JSONTreeExpansionCommand::collapseAll); });
    pair->addWidget(expand);
    pair->addWidget(collapse);
    static_cast<QHBoxLayout*>(bar_->layout())->insertWidget(0, buttons_);

    tree_ = new JSONTreeView(this);
    tree_->onSelectNode = [this](const ZephCore::JSONNode& node) {
        controller_.selectJSONTreeNode(QString::fromStdString(node.path()),
                                       {static_cast<qsizetype>(node.range().location),
                                        static_cast<qsizetype>(node.range().length)});
    };
    stack_->addWidget(tree_);
    // A decoded file's rows, built with its render.
    compact_ = new CompactJSONTreeView(this);
    connect(compact_, &CompactJSONTreeView::pathSelected, this,
            [this](const QString& path) { controller_.setSelectedNodePath(path); });
    stack_->addWidget(compact_);

    seenExpansion_ = controller_.view().jsonTreeExpansionCommand;
    seenFocus_ = controller_.view().jsonTreeFocusCommand;
    controller_.scheduleJSONTreeParse();
}

std::vector<PreviewTab> JSONPreview::jsonPreviewTabs(const QuorvaneDocumentState& document)
{
    if (document.isKorvidFile)
        return {PreviewTab::compact, PreviewTab::tree, PreviewTab::pretty};
    return {PreviewTab::tree, PreviewTab::pretty};
}

void JSONPreview::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const std::shared_ptr<const ZephCore::JSONParseResult>& result = controller_.jsonTreeCache().result();
    showSegments(jsonPreviewTabs(tab), tab.previewTab);
    const bool parsed = result && std::holds_alternative<ZephCore::JSONTree>(*result);
    buttons_->setVisible(parsed && tab.previewTab != PreviewTab::pretty);
    tree_->setZoom(view.zoom);
    tree_->setResult(result);
    compact_->setZoom(view.zoom);
    compact_->setNodes(tab.korvidCompactNodes);
    const bool compact = tab.isKorvidFile && tab.previewTab == PreviewTab::compact;
    if (compact)
        buttons_->setVisible(!compact_->model()->nodes().empty());

    if (view.jsonTreeExpansionCommand != seenExpansion_) {
        seenExpansion_ = view.jsonTreeExpansionCommand;
        if (compact && seenExpansion_) {
            // The compact view obeys the same commands; each is consumed once.
            if (*seenExpansion_ == JSONTreeExpansionCommand::expandAll)
                compact_->expandAll();
            else
                compact_->collapseAll();
            seenExpansion_.reset();
            controller_.clearJSONTreeExpansionCommand();
        } else if (seenExpansion_ && tree_->performExpansion(*seenExpansion_)) {
            seenExpansion_.reset();
            controller_.clearJSONTreeExpansionCommand();
        }
    }
    if (view.jsonTreeFocusCommand != seenFocus_) {
        seenFocus_ = view.jsonTreeFocusCommand;
        if (compact && seenFocus_) {
            compact_->focusPath(seenFocus_->path);
            seenFocus_.reset();
            controller_.clearJSONTreeFocusCommand();
        } else if (seenFocus_ && tree_->focusPath(seenFocus_->path)) {
            seenFocus_.reset();
            controller_.clearJSONTreeFocusCommand();
        }
    }

    switch (tab.previewTab) {
    case PreviewTab::compact: stack_->setCurrentWidget(compact_); break;
    case PreviewTab::tree: stack_->setCurrentWidget(tree_); break;
    case PreviewTab::pretty:
        renderPretty(u"json.beautify"_s);
        stack_->setCurrentWidget(pretty_);
        break;
    }
}

XMLPreview::XMLPreview(DocumentWindowController& controller, QWidget* parent)
    : StructurePreview(controller,
                       u"Tree: collapsible structure \u00b7 Query: JSONPath/XPath search (%1) \u00b7 Pretty: formatted text"_s
                           .arg(QKeySequence(u"Ctrl+Alt+F"_s).toString(QKeySequence::NativeText)),
                       parent)
{
    setObjectName(u"xmlPreview"_s);
    tree_ = new XMLTreeView(this);
    tree_->onSelectNode = [this](const ZephCore::XMLStructuredNode& node) {
        controller_.selectXMLTreeNode(QString::fromStdString(node.path),
                                      {static_cast<qsizetype>(node.range.location),
                                       static_cast<qsizetype>(node.range.length)});
    };
    stack_->addWidget(tree_);
}

void XMLPreview::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    showSegments({PreviewTab::tree, PreviewTab::pretty}, tab.previewTab == PreviewTab::pretty ? PreviewTab::pretty
                                                                                                : PreviewTab::tree);
    tree_->setZoom(view.zoom);
    const QString& text = ContentView::previewText(tab);
    if (parsedText_ != text) {
        parsedText_ = text;
        tree_->setResult(text.isEmpty() ? nullptr
                                        : std::make_shared<const ZephCore::XMLParseResult>(
                                              ZephCore::XMLStructuredParser::parse(text.toStdString())));
    }
    if (tab.previewTab == PreviewTab::pretty) {
        renderPretty(u"xml.beautify"_s);
        stack_->setCurrentWidget(pretty_);
    } else {
        stack_->setCurrentWidget(tree_);
    }
}

} // namespace Quorvane
