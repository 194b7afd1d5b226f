/*
 * Drives the JSON and XML tree views, first alone and then inside a whole document window. The
 * view tests hand a parse result straight to setResult and read the visible rows back from the
 * view's model, so a row number means a place among the rows open at that moment. The window tests
 * go through ShownWindow: a mode, segment or text set on the controller reaches the preview pane,
 * and a click in a tree travels back as a selected path and a source range. Results that arrive
 * later are waited for with qWaitFor or QTRY_VERIFY, each with a time limit.
 */
#include "Quorvane/Panes/JSONTreeView.h"
#include "TabBuilding.h"

#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "Quorvane/Panes/CompactJSONTreeView.h"
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/JSONPreview.h"
#include "Quorvane/Panes/PathStatusRow.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/Panes/SourceStatusRow.h"
#include "Quorvane/Panes/StructurePreview.h"
#include "Quorvane/Panes/XMLPreview.h"
#include "Quorvane/Panes/XMLTreeView.h"
#include "WidgetTestServices.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Failed parses are wrapped like good ones, because the error panel is drawn from the same kind of
// result. The tests pass the pointer as a temporary and read the rows afterwards, so the view has
// to hold a reference of its own.
std::shared_ptr<const ZephCore::JSONParseResult> json(const char* text)
{
    return std::make_shared<const ZephCore::JSONParseResult>(ZephCore::JSONStructuredParser::parse(text));
}

std::shared_ptr<const ZephCore::XMLParseResult> xml(const char* text)
{
    return std::make_shared<const ZephCore::XMLParseResult>(ZephCore::XMLStructuredParser::parse(text));
}

// Walks the model's rows, which are the open ones only: children of a collapsed node are missing
// from the list. That is why the same JSON gives lists of different lengths in the expansion
// tests.
QStringList rowTexts(const StructureTreeView& view)
{
    QStringList texts;
    for (int row = 0; row < view.model().rowCount(); ++row)
        texts.push_back(view.model().data(view.model().index(row)).toString());
    return texts;
}

// Goes from the row to its node and from there to the label's runs, giving one colour per run in
// reading order. A member such as n: 1.5 yields two entries, key and number.
std::vector<TreeTextColor> rowColors(const StructureTreeView& view, int row)
{
    std::vector<TreeTextColor> colors;
    for (const TreeLabelRun& run : view.model().label(view.model().row(row).node))
        colors.push_back(run.color);
    return colors;
}

} // namespace

TEST(JSONTreeView, PlaceholderErrorPanelAndRows)
{
    JSONTreeView view;
    view.setResult(nullptr);
    EXPECT_EQ(view.shownTexts(), QStringList { u"Type or paste JSON to see its structure."_s });
    // A decoded file's JSON comes from its render, never from typing: its empty tree asks for none.
    view.setInvitesTyping(false);
    EXPECT_FALSE(view.shownTexts().join(u'\n').contains(u"Type or paste"_s));
    view.setInvitesTyping(true);
    // The second of the two commas is the error. Counting from 0, the bracket is at 9, the digit 2
    // at 13, its comma at 14 and the stray one at 15, which is the offset the panel must name.
    view.setResult(json("{\"list\": [1, 2,, 3]}"));
    const QStringList error = view.shownTexts();
    ASSERT_EQ(error.size(), 3);
    EXPECT_EQ(error[0], u"Parse error"_s);
    EXPECT_FALSE(error[1].isEmpty());
    EXPECT_EQ(error[2], u"at offset 15"_s);

    // Going from a failed result to a good one must replace the panel by rows. The root opens by
    // itself, so its six members follow it, and containers show their child count: {0} for the
    // empty object, [2] for the array.
    view.setResult(json("{\"s\": \"x\", \"n\": 1.5, \"b\": true, \"z\": null, \"o\": {}, \"a\": [1, 2]}"));
    EXPECT_TRUE(view.showsTree());
    EXPECT_EQ(rowTexts(view),
        (QStringList {
            u"{6}"_s, u"s: \"x\""_s, u"n: 1.5"_s, u"b: true"_s, u"z: null"_s, u"o: {0}"_s, u"a: [2]"_s }));
    using C = TreeTextColor;
    EXPECT_EQ(rowColors(view, 1), (std::vector<C> { C::key, C::string }));
    EXPECT_EQ(rowColors(view, 2), (std::vector<C> { C::key, C::number }));
    EXPECT_EQ(rowColors(view, 3), (std::vector<C> { C::key, C::literal }));
    EXPECT_EQ(rowColors(view, 4), (std::vector<C> { C::key, C::literal }));
    // A closed container has no value to colour, so its count is drawn in the secondary colour
    // after the key.
    EXPECT_EQ(rowColors(view, 6), (std::vector<C> { C::key, C::secondary }));
    EXPECT_FALSE(view.model().hasChildren(5)); // an empty object has no chevron
    // Each kind keeps its own colour.
    const QPalette palette;
    EXPECT_NE(StructureTreeView::color(C::string, palette), StructureTreeView::color(C::number, palette));
    EXPECT_NE(StructureTreeView::color(C::number, palette), StructureTreeView::color(C::literal, palette));
    EXPECT_NE(StructureTreeView::color(C::key, palette), StructureTreeView::color(C::literal, palette));
}

TEST(JSONTreeView, ExpansionAndHighlightOutliveEdits)
{
    JSONTreeView view;
    // With no tree yet, both calls report false so that a caller can tell the command was not
    // carried out. The window tests further down rely on this: a focus command without a tree
    // stays pending.
    EXPECT_FALSE(view.performExpansion(JSONTreeExpansionCommand::expandAll));
    EXPECT_FALSE(view.focusPath(u"$.a"_s));

    view.setResult(json("{\"a\": {\"b\": [1]}, \"c\": 2}"));
    EXPECT_EQ(rowTexts(view), (QStringList { u"{2}"_s, u"a: {1}"_s, u"c: 2"_s })); // the root seeded once

    // Collapse all survives an edit, root included.
    view.performExpansion(JSONTreeExpansionCommand::collapseAll);
    // Only the value of c differs here. A view that opened the root on every new result would show
    // three rows instead of one.
    view.setResult(json("{\"a\": {\"b\": [1]}, \"c\": 3}"));
    EXPECT_EQ(rowTexts(view), QStringList { u"{2}"_s });

    // Expand all keeps every unchanged path expanded; a new container stays collapsed.
    view.performExpansion(JSONTreeExpansionCommand::expandAll);
    // All five nodes are open rows now: the root, a, b, the 1 inside b, and c.
    EXPECT_EQ(view.model().rowCount(), 5);
    view.setResult(json("{\"a\": {\"b\": [1]}, \"c\": 3, \"d\": [4]}"));
    EXPECT_EQ(
        rowTexts(view), (QStringList { u"{3}"_s, u"a: {1}"_s, u"b: [1]"_s, u"1"_s, u"c: 3"_s, u"d: [1]"_s }));

    // A focus request expands the prefixes and highlights the node.
    view.performExpansion(JSONTreeExpansionCommand::collapseAll);
    EXPECT_TRUE(view.focusPath(u"$.a.b"_s));
    // Six rows mean that the target opens as well as its prefixes: the root, a, b, the 1 inside b,
    // c and d. Had b stayed closed there would be five.
    EXPECT_EQ(view.model().rowCount(), 6);
    const std::optional<int> row = view.model().rowOfPath("$.a.b");
    ASSERT_TRUE(row);
    EXPECT_TRUE(view.model().isHighlighted(*row));
    // The return value says that a tree was there to act on, not that the path was found. An
    // unknown path still clears the old highlight, so no row may keep it.
    EXPECT_TRUE(view.focusPath(u"$.nowhere"_s));
    for (int i = 0; i < view.model().rowCount(); ++i)
        EXPECT_FALSE(view.model().isHighlighted(i));
}

TEST(JSONTreeView, ChevronAndRowClicks)
{
    JSONTreeView view;
    view.resize(400, 300);
    view.show();
    std::vector<std::string> selected;
    view.onSelectNode = [&](const ZephCore::JSONNode& node) { selected.push_back(node.path()); };
    view.setResult(json("[[1], 2]"));
    ASSERT_EQ(view.model().rowCount(), 3);
    QListView* list = view.list();
    // Item rectangles exist only after a layout, which Qt would otherwise put off. Without this
    // call visualRect could give an empty rectangle and the hits below would miss.
    list->doItemsLayout();

    // The chevron of row 1 (depth 1) toggles it and nothing else.
    const QRect rowRect = list->visualRect(view.model().index(1));
    // x is 28 here, which lies on the chevron of a row at depth 1, while 200 further down lies on
    // the rest of the row. The second member of the hit tells the two apart, and click takes it as
    // its second argument.
    const auto chevron = view.hit({ 8 + 14 + 6, rowRect.center().y() });
    ASSERT_TRUE(chevron);
    EXPECT_EQ(*chevron, (std::pair { 1, true }));
    view.click(chevron->first, chevron->second);
    EXPECT_EQ(view.model().rowCount(), 4);
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(view.model().highlightedPath());

    // Elsewhere on the row: highlight, tell the window, toggle.
    const auto label = view.hit({ 200, rowRect.center().y() });
    ASSERT_TRUE(label);
    EXPECT_EQ(*label, (std::pair { 1, false }));
    // The earlier chevron click left [1] open, so this toggle closes it and the count falls from 4
    // back to 3. The callback gets the node itself, whose path is $[0].
    view.click(label->first, label->second);
    EXPECT_EQ(selected, std::vector<std::string> { "$[0]" });
    EXPECT_EQ(view.model().highlightedPath(), "$[0]");
    EXPECT_EQ(view.model().rowCount(), 3);

    // A bare scalar: selected, nothing toggled.
    view.setResult(json("42"));
    EXPECT_EQ(rowTexts(view), QStringList { u"42"_s });
    // A lone scalar is the root, so its path is just $. It has no children, and the click must
    // report it without changing the row count.
    view.click(0, false);
    EXPECT_EQ(selected.back(), "$");
    EXPECT_EQ(view.model().rowCount(), 1);
}

TEST(XMLTreeView, TopLevelElementsAttributesAndText)
{
    XMLTreeView view;
    EXPECT_EQ(view.shownTexts(), QStringList { u"Type or paste XML to see its structure."_s });
    // The input sits on the limits of a label. Three attributes fit, and the fourth on e turns
    // into an ellipsis. A value of 24 characters is shown whole, while one of 25 is cut to 23 plus
    // the ellipsis, so a shortened value is again 24 long.
    view.setResult(xml("<r a=\"1\" b=\"2\" c=\"3\"><e a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>"
                       "<f v=\"123456789012345678901234\"/><g v=\"1234567890123456789012345\"/>\n"
                       "  <t>two\n  lines </t></r>"));
    EXPECT_EQ(rowTexts(view),
        (QStringList { u"<r> a= \"1\" b= \"2\" c= \"3\""_s, u"<e> a= \"1\" b= \"2\" c= \"3\" \u2026"_s,
            u"<f> v= \"123456789012345678901234\""_s, u"<g> v= \"12345678901234567890123\u2026\""_s,
            u"<t>"_s }));
    EXPECT_FALSE(view.model().hasChildren(2));
    // Opening t adds its text as a row of its own. The blank at the end of the text is trimmed,
    // the line break and spaces inside it stay, and the whitespace between g and t made no row.
    view.click(4, false);
    EXPECT_EQ(view.model().rowCount(), 6);
    EXPECT_EQ(view.model().data(view.model().index(5)).toString(), u"\u201ctwo\n  lines\u201d"_s);
    using C = TreeTextColor;
    EXPECT_EQ(rowColors(view, 2), (std::vector<C> { C::tag, C::attributeName, C::attributeValue }));

    // A comment after the root element gets no row; only the elements a and its child b do.
    view.setResult(xml("<a><b/></a><!-- tail -->"));
    EXPECT_EQ(rowTexts(view), (QStringList { u"<a>"_s, u"<b>"_s }));
    view.setResult(xml("<a x=\"1\"/>"));
    EXPECT_EQ(view.model().rowCount(), 1);
    // The end tag does not match the open b, so the rows of the previous result give way to the
    // error panel.
    view.setResult(xml("<a><b></a>"));
    EXPECT_EQ(view.shownTexts().value(0), u"Parse error"_s);
}

TEST(XMLTreeView, ChildrenInsideARunOfClosedSiblingsOpenAndCloseInPlace)
{
    XMLTreeView view;
    view.setResult(xml("<r><a><x/></a><b><y><z/></y></b><c/><d><w/></d></r>"));
    // Each row is written with one dot per level of depth, so a child inserted at the right place
    // but with the wrong depth fails the comparison too.
    const auto shown = [&view] {
        QStringList rows;
        for (int row = 0; row < view.model().rowCount(); ++row)
            rows.push_back(QString(view.model().row(row).depth, u'.')
                + view.model().data(view.model().index(row)).toString());
        return rows;
    };
    // The spies are set up after setResult and before the first click, so they count only the
    // changes that opening and closing make.
    QSignalSpy inserted(&view.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&view.model(), &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(shown(), (QStringList { u"<r>"_s, u".<a>"_s, u".<b>"_s, u".<c>"_s, u".<d>"_s }));
    view.click(2, true);
    EXPECT_EQ(shown(), (QStringList { u"<r>"_s, u".<a>"_s, u".<b>"_s, u"..<y>"_s, u".<c>"_s, u".<d>"_s }));
    // Opening y puts z at row 4 and pushes c to 5 and d to 6, which is why the next click goes to
    // row 6. Its child w then lands on row 7.
    view.click(3, true);
    view.click(6, true);
    EXPECT_EQ(shown(),
        (QStringList {
            u"<r>"_s, u".<a>"_s, u".<b>"_s, u"..<y>"_s, u"...<z>"_s, u".<c>"_s, u".<d>"_s, u"..<w>"_s }));
    EXPECT_EQ(view.model().rowOfPath("/r/d[1]/w[1]"), 7);
    EXPECT_TRUE(view.model().isExpanded(3));
    // Closing b takes away y and also z, which was open below it. Both rows must go in a single
    // removal, rows 3 to 4, as the spy checks below.
    view.click(2, true);
    EXPECT_EQ(shown(), (QStringList { u"<r>"_s, u".<a>"_s, u".<b>"_s, u".<c>"_s, u".<d>"_s, u"..<w>"_s }));
    view.click(1, true);
    EXPECT_EQ(shown(),
        (QStringList { u"<r>"_s, u".<a>"_s, u"..<x>"_s, u".<b>"_s, u".<c>"_s, u".<d>"_s, u"..<w>"_s }));
    EXPECT_EQ(view.model().rowOfPath("/r/d[1]"), 5);
    // The four insertions come from opening b, y, d and a. Each is a separate change in place; a
    // model reset would leave the counts short and lose the view's scroll position.
    EXPECT_EQ(inserted.size(), 4);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.front().value(1).toInt(), 3);
    EXPECT_EQ(removed.front().value(2).toInt(), 4);
    // A closed node's path was kept open below it: opening it again shows its open child.
    view.click(3, true);
    EXPECT_EQ(shown().mid(3, 4), (QStringList { u".<b>"_s, u"..<y>"_s, u"...<z>"_s, u".<c>"_s }));
    // Closing the root hides the rest but forgets nothing. Opening it again brings back nine rows:
    // r, a, x, b, y, z, c, d and w.
    view.click(0, true);
    EXPECT_EQ(shown(), (QStringList { u"<r>"_s }));
    view.click(0, true);
    EXPECT_EQ(view.model().rowCount(), 9);
}

TEST(XMLTreeView, AListOfManyRowsIsLaidOutInStepsAndStillScrollsToAnyRow)
{
    XMLTreeView view;
    view.resize(400, 300);
    view.show();
    std::string text = "<r>";
    for (int i = 0; i < 60'000; ++i)
        text += "<a/>";
    view.setResult(xml((text + "</r>").c_str()));
    // The root is open from the start, so its 60,000 children and the root itself are rows at
    // once.
    ASSERT_EQ(view.model().rowCount(), 60'001);
    EXPECT_EQ(view.list()->layoutMode(), QListView::Batched);
    view.centreRow(59'990);
    // In batched mode the list lays out its items a portion at a time from the event loop, so the
    // last rows have no position yet when centreRow returns. The check is repeated while events
    // run until the middle of the viewport shows a row close to the target.
    QTRY_VERIFY(view.list()->indexAt(view.list()->viewport()->rect().center()).row() > 59'900);
    EXPECT_EQ(view.list()->layoutMode(), QListView::Batched);
    // The layout mode follows the size of the current result: a small tree goes back to being laid
    // out in one pass, where item positions need no waiting.
    view.setResult(xml("<r><a/></r>"));
    EXPECT_EQ(view.list()->layoutMode(), QListView::SinglePass);
}

namespace {

// A document window on test services, opened with the given text in the given mode. The mode is
// set before the window is shown, and appear is called last, once there is a window on screen.
struct ShownWindow : QuorvaneWidgetTesting::WindowServices {
    ShownWindow(QString text, AppMode mode)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text)), bus, settings, sessionStore,
            prompter, launcher)
        , window(controller)
    {
        controller.setMode(mode);
        window.resize(900, 700);
        window.show();
        controller.appear();
    }

    // Looks the preview up anew on each call, as the pane may swap its content with the mode. The
    // pane must exist already: previewPane() is null until a mode that renders has been set, and
    // this dereferences it without a check.
    template <typename Body> Body* body() const { return window.previewPane()->findChild<Body*>(); }
    // Follows the active tab, so the same call means another document after a tab was opened,
    // closed or selected.
    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }

    // The order of these two matters: the window is built on the controller and is destroyed
    // before it. The services in the base class are ready before both and outlive both.
    DocumentWindowController controller;
    DocumentWindow window;
};

} // namespace

TEST(StructurePreview, ThePaneIsBuiltWhenFirstShownAndDrawsTheTextAsItIsThen)
{
    ShownWindow shown(u"early words"_s, AppMode::plain);
    EXPECT_EQ(shown.window.previewPane(), nullptr);
    // Edited while there is no pane: the pane made later draws the text as it is now.
    QPlainTextEdit* editor = shown.window.sourcePane()->editor();
    // The text is replaced through the editor widget as typing would do it, not through the
    // controller. The tab's stored text may follow later, hence the wait for it.
    editor->selectAll();
    editor->insertPlainText(u"{\"late\": 2}"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.tab().editor() == u"{\"late\": 2}"_s; }, 30'000));
    EXPECT_EQ(shown.window.previewPane(), nullptr);

    shown.controller.setMode(AppMode::json);
    ASSERT_NE(shown.window.previewPane(), nullptr);
    EXPECT_TRUE(shown.window.previewPane()->isVisible());
    JSONPreview* preview = shown.body<JSONPreview>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->tree()->showsTree(); }, 30'000));
    EXPECT_EQ(rowTexts(*preview->tree()), (QStringList { u"{1}"_s, u"late: 2"_s }));
    // The pane stays, hidden, for the next tab that renders.
    shown.controller.setMode(AppMode::plain);
    ASSERT_NE(shown.window.previewPane(), nullptr);
    EXPECT_FALSE(shown.window.previewPane()->isVisible());
    EXPECT_TRUE(shown.window.sourcePane()->isVisible());
}

TEST(StructurePreview, JSONSegmentsButtonsSelectionsAndThePathBar)
{
    ShownWindow shown(u"{\"a\": [1, {\"b\": true}]}"_s, AppMode::json);
    JSONPreview* preview = shown.body<JSONPreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->segmentLabels(), (QStringList { u"Tree"_s, u"Pretty"_s }));
    EXPECT_TRUE(preview->expandCollapseButtons()->isVisibleTo(preview));
    JSONTreeView* tree = preview->tree();
    EXPECT_EQ(tree->model().rowCount(), 2);

    // The expand button's command is performed and consumed.
    preview->findChild<QAbstractButton*>(u"expandAllButton"_s)->click();
    // The five rows are the root, a, the 1, the object in second place and its b. Only the root
    // and a were visible before.
    EXPECT_EQ(tree->model().rowCount(), 5);
    EXPECT_FALSE(shown.controller.view().jsonTreeExpansionCommand);

    // A row click selects the node's text and shows its path as segments that navigate.
    const std::optional<int> row = tree->model().rowOfPath("$.a[1].b");
    ASSERT_TRUE(row);
    tree->click(*row, false);
    EXPECT_EQ(shown.tab().selectedNodePath(), u"$.a[1].b"_s);
    // The selection covers the value and not its key: the word true starts at unit 16 and is 4
    // units long.
    EXPECT_EQ(shown.controller.editorSelection().range(), (IndexRange { 16, 4 }));
    PathStatusRow* bar = shown.window.statusRow()->pathBar();
    ASSERT_TRUE(bar->isVisibleTo(&shown.window));
    QStringList labels;
    for (QPushButton* button : bar->segmentButtons())
        labels.push_back(button->text());
    EXPECT_EQ(labels, (QStringList { u"$"_s, u"a"_s, u"[1]"_s, u"b"_s }));
    // A segment leads to the path up to and including itself, so the third button stands for
    // $.a[1] and the second, clicked next, for $.a.
    EXPECT_EQ(bar->segmentButtons()[2]->toolTip(), u"Jump to $.a[1]"_s);
    EXPECT_EQ(bar->chip()->toolTip(), u"Click to enter a JSONPath expression (Ctrl+Alt+F)"_s);
    bar->segmentButtons()[1]->click();
    // The path is followed on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.tab().selectedNodePath() == u"$.a"_s; }, 20'000));
    // The array opens at unit 6 and its closing bracket is at 21, which makes 16 units with both
    // brackets.
    EXPECT_EQ(shown.controller.editorSelection().range(), (IndexRange { 6, 16 }));

    // Another segment makes a new tree view: back on Tree, only the root is expanded.
    preview->segments()->button(static_cast<int>(PreviewTab::pretty))->click();
    preview->segments()->button(static_cast<int>(PreviewTab::tree))->click();
    EXPECT_EQ(tree->model().rowCount(), 2);
    EXPECT_FALSE(tree->model().highlightedPath());

    // Pretty: formatted text, no whole-tree buttons; invalid JSON shows the failure.
    preview->segments()->button(static_cast<int>(PreviewTab::pretty))->click();
    EXPECT_EQ(shown.tab().previewTab(), PreviewTab::pretty);
    EXPECT_FALSE(preview->expandCollapseButtons()->isVisibleTo(preview));
    EXPECT_TRUE(preview->prettyView()->toPlainText().startsWith(u"{\n  \"a\" : [\n"_s));
    // The text stops after the colon and no longer parses. The pretty view then shows a message
    // that starts with two slashes instead of old formatted text.
    shown.controller.setEditorText(u"{\"a\": "_s);
    EXPECT_TRUE(preview->prettyView()->toPlainText().startsWith(u"// "_s));
    preview->segments()->button(static_cast<int>(PreviewTab::tree))->click();
    EXPECT_EQ(tree->shownTexts().value(0), u"Parse error"_s);
    EXPECT_FALSE(preview->expandCollapseButtons()->isVisibleTo(preview));
}

TEST(StructurePreview, FocusCommandsWaitForATreeAndActOnChange)
{
    // Starting with empty text gives JSON mode without a tree, the state in which a focus command
    // cannot be carried out.
    ShownWindow shown(QString(), AppMode::json);
    JSONPreview* preview = shown.body<JSONPreview>();
    ASSERT_NE(preview, nullptr);
    // No tree: the command is neither performed nor cleared.
    shown.controller.inspectors().selectCompactPath(u"$.a.b"_s);
    EXPECT_TRUE(shown.controller.view().jsonTreeFocusCommand);
    // A tree now exists, yet the command stays pending and nothing is highlighted: a tree's
    // arrival alone does not set the old command off, only a change of the command does.
    shown.controller.setEditorText(u"{\"a\": {\"b\": 1}}"_s);
    EXPECT_TRUE(shown.controller.view().jsonTreeFocusCommand);
    EXPECT_FALSE(preview->tree()->model().highlightedPath());
    // A later change is acted on, and consumed.
    shown.controller.inspectors().selectCompactPath(u"$.a"_s);
    EXPECT_FALSE(shown.controller.view().jsonTreeFocusCommand);
    EXPECT_EQ(preview->tree()->model().highlightedPath(), "$.a");
    // The focused object a opens along with the root, so its member b is the third row.
    EXPECT_EQ(preview->tree()->model().rowCount(), 3);
}

TEST(StructurePreview, ATreeClickSelectsTheSourceButTheKeysStayInTheTree)
{
    struct Case {
        const char16_t* text;
        AppMode mode;
        int row;
        IndexRange selected;
    };
    // Row 2 is the second child in both texts. In the JSON the array spans units 11 to 15, so 5
    // units without the key. In the XML the element a starts at 7, after the 3 units of the root
    // tag and the 4 of b, and takes 8 with both of its tags.
    const Case cases[] = {
        { u"{\"b\":1,\"a\":[1,2]}", AppMode::json, 2, { 11, 5 } },
        { u"<r><b/><a>x</a></r>", AppMode::xml, 2, { 7, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        const QString text = QString::fromUtf16(c.text);
        ShownWindow shown(text, c.mode);
        shown.window.activateWindow();
        // Keyboard focus is reported only in an active window, so without this wait the hasFocus
        // check below could fail for a reason that has nothing to do with the click.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
        StructureTreeView* tree = c.mode == AppMode::json
            ? static_cast<StructureTreeView*>(shown.body<JSONPreview>()->tree())
            : static_cast<StructureTreeView*>(shown.body<XMLPreview>()->tree());
        ASSERT_TRUE(tree->isVisible());
        // The editor gets the focus first, so that finding it in the tree afterwards proves the
        // click moved it and that selecting the source did not pull it back.
        shown.window.sourcePane()->editor()->setFocus();
        QListView* rows = tree->list();
        const QRect rowRect = rows->visualRect(rows->model()->index(c.row, 0));
        // The click goes through the viewport as a real mouse event, because handing over the
        // focus is part of what is tested. Calling the view's click method would skip that. The
        // point lies right of the row's middle, away from the chevron.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rowRect.center() + QPoint(60, 0));
        EXPECT_EQ(shown.controller.editorSelection().range(), c.selected);
        EXPECT_TRUE(rows->hasFocus());
        EXPECT_FALSE(shown.controller.editorSelection().editor().isFocused());

        // Typed keys never reach the text; Return presses Paste Back with the text as it was.
        QTest::keyClicks(rows, u"zz "_s);
        QTest::keyClick(rows, Qt::Key_Backspace);
        EXPECT_EQ(shown.tab().editor(), text);
        std::optional<QuorvaneResult> result;
        // The result is stored by reference and looked at right after the Return key. QTest
        // delivers the key directly, so no wait is needed in between.
        QObject::connect(&shown.controller, &DocumentWindowController::finished,
            [&result](const QuorvaneResult& finished) { result = finished; });
        QTest::keyClick(rows, Qt::Key_Return);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (QuorvaneResult { QuorvaneResult::PasteBack { text } }));
    }
}

TEST(StructurePreview, ACompactTreeClickSetsThePathAndTheFocusCommand)
{
    const QString render
        = uR"({"name":"file","children":[{"name":"Box [moov]","fields":[{"name":"size","value":8}],)"
          uR"("children":[{"name":"Box [trak]","fields":[{"name":"id","value":1}]}]}]})"_s;
    ShownWindow shown(render, AppMode::json);
    // The tab is only reachable as const through the view. The test writes into it to stand in for
    // a rendered file: the flag, the render text and the compact nodes are set together, as the
    // compact segment needs them all to fit the same text.
    auto& tab = const_cast<QuorvaneDocumentState&>(shown.controller.view().activeDocument());
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.isKorvidFile = true;
        f.korvidRenderText = render;
        f.korvidCompactNodes = std::make_shared<const std::vector<CompactDisplayNode>>(
            KorvidCompactTree::compact(render.toStdString()));
    });
    shown.controller.inspectors().setPreviewTab(PreviewTab::compact);
    CompactJSONTreeView* compact = shown.body<JSONPreview>()->compactView();
    // Checks first that the view's model took the nodes from the tab, since the references below
    // point into the tab's vector and are then looked up in that model.
    ASSERT_EQ(compact->model()->nodes().size(), tab.korvidCompactNodes()->size());
    ASSERT_FALSE(tab.korvidCompactNodes()->empty());
    const CompactDisplayNode& moov = tab.korvidCompactNodes()->front();
    ASSERT_FALSE(moov.children.empty());
    const CompactDisplayNode& inner = moov.children.back();
    // The click itself highlights nothing: the focus command it sets does, and is cleared.
    EXPECT_FALSE(compact->highlightedPath());
    // Two names for one node are involved: the selected path of the tab is its jsonPath, while the
    // compact view marks the highlighted node by its id. The two expectations below compare with
    // one each.
    compact->handleTap(compact->model()->indexOf(&inner));
    const QString path = QString::fromStdString(inner.jsonPath);
    EXPECT_EQ(shown.tab().selectedNodePath(), path);
    EXPECT_FALSE(shown.controller.view().jsonTreeFocusCommand);
    EXPECT_EQ(compact->highlightedPath(), QString::fromStdString(inner.id));
    EXPECT_EQ(shown.tab().editor(), render);
}

TEST(StructurePreview, XMLTreeSelectionAndSegments)
{
    ShownWindow shown(u"<catalog><book id=\"1\"/><book><title>T</title></book></catalog>"_s, AppMode::xml);
    XMLPreview* preview = shown.body<XMLPreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->segmentLabels(), (QStringList { u"Tree"_s, u"Pretty"_s }));
    shown.controller.inspectors().setPreviewTab(PreviewTab::compact); // shows the tree
    EXPECT_TRUE(preview->tree()->isVisibleTo(preview));
    XMLTreeView* tree = preview->tree();
    ASSERT_EQ(tree->model().rowCount(), 3);
    // This closed book holds a title, so the click both selects it and opens it, which brings the
    // count from 3 to 4.
    tree->click(2, false);
    EXPECT_EQ(shown.tab().selectedNodePath(), u"/catalog/book[2]"_s);
    // The root tag takes 9 units and the first book 14, so the second starts at 23. Its 29 units
    // run from its start tag through its end tag.
    EXPECT_EQ(shown.controller.editorSelection().range(), (IndexRange { 23, 29 }));
    EXPECT_EQ(tree->model().rowCount(), 4);
    PathStatusRow* bar = shown.window.statusRow()->pathBar();
    EXPECT_EQ(bar->segmentButtons().size(), 2);
    EXPECT_EQ(bar->chip()->toolTip(), u"Click to enter an XPath expression (Ctrl+Alt+F)"_s);
    shown.controller.inspectors().setPreviewTab(PreviewTab::pretty);
    EXPECT_TRUE(preview->prettyView()->toPlainText().contains(u"\n  <book"_s));
}

TEST(StructurePreview, LongJSONShowsTheBuildingOverlayThenTheTree)
{
    // Each object adds 14 units, so the loop stops after 21,429 of them. With the closing 0 and
    // the root that gives 21,431 rows, as the objects stay closed, which is what the bound of
    // 20,000 at the end leans on.
    QString text = u"["_s;
    while (text.size() < 300'000)
        text += u"{\"n\": 12345}, "_s;
    text += u"0]"_s;
    ShownWindow shown(text, AppMode::json);
    PreviewPane* pane = shown.window.previewPane();
    JSONPreview* preview = shown.body<JSONPreview>();
    ASSERT_NE(preview, nullptr);
    // The parse starts only after the window drew its pending state.
    EXPECT_TRUE(pane->busyOverlay()->isVisibleTo(pane));
    EXPECT_EQ(pane->busyLabel()->text(), u"Building JSON tree\u2026"_s);
    // Expand and collapse act on a whole tree, so their buttons stay hidden until there is one.
    EXPECT_FALSE(preview->expandCollapseButtons()->isVisibleTo(preview));
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->tree()->showsTree(); }, 20'000));
    EXPECT_FALSE(pane->busyOverlay()->isVisibleTo(pane));
    EXPECT_TRUE(preview->expandCollapseButtons()->isVisibleTo(preview));
    EXPECT_GT(preview->tree()->model().rowCount(), 20'000);
}

TEST(StructurePreview, ALongXMLTabComesBackWithItsTreeAtOnce)
{
    QString text = u"<r>"_s;
    while (text.size() < 300'000)
        text += u"<a k=\"v\">x</a>"_s;
    text += u"</r>"_s;
    ShownWindow shown(text, AppMode::xml);
    ASSERT_NE(shown.body<XMLPreview>(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.body<XMLPreview>()->tree()->showsTree(); }, 20'000));
    // The id is kept rather than an index, since tabs are opened and closed around this one below.
    const QUuid xmlTab = shown.tab().id();

    // A plain tab shows no XML preview; the one made on the return takes the kept tree, with no
    // parse to wait for.
    shown.controller.tabs().newDocument();
    shown.controller.setMode(AppMode::plain);
    shown.controller.tabs().selectDocument(xmlTab);
    // The preview is fetched again here instead of reusing an earlier pointer, and the tree is
    // checked without any wait: running the event loop first would hide a second parse.
    XMLPreview* preview = shown.body<XMLPreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->tree()->showsTree());
    EXPECT_GT(preview->tree()->model().rowCount(), 20'000);

    // A tab of the same units in a buffer of its own takes that tree from a worker's compare,
    // not from a parse of its own.
    shown.controller.tabs().newDocument();
    // Going through a view forces a deep copy. A plain QString copy would share the buffer, and
    // the equality of the two texts could then be seen from the pointer alone. The assertion below
    // makes sure the buffers do differ.
    shown.controller.setEditorText(QStringView(text).toString());
    shown.controller.setMode(AppMode::xml);
    ASSERT_NE(shown.tab().editor().constData(), text.constData());
    std::shared_ptr<const ZephCore::XMLParseResult> shared;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shared = shown.controller.inspectors().keptXMLTree(shown.tab().editor())) != nullptr; },
        20'000));
    // Compares the pointers, not the content: both texts must lead to one and the same parse
    // result, so the long tree is held in memory once.
    EXPECT_EQ(shared, shown.controller.inspectors().keptXMLTree(text));
    // Closes the copy and returns to the first tab. The tree must survive this, because that tab
    // still shows the text.
    shown.controller.tabs().closeDocument();
    shown.controller.tabs().selectDocument(xmlTab);

    // A tree of a text no tab shows (a parse that ended after an edit) is not kept.
    shown.controller.inspectors().keepXMLTree(text + u"<late/>"_s,
        std::make_shared<const ZephCore::XMLParseResult>(ZephCore::XMLStructuredParser::parse("<late/>")));
    EXPECT_EQ(shown.controller.inspectors().keptXMLTree(text + u"<late/>"_s), nullptr);
    EXPECT_NE(shown.controller.inspectors().keptXMLTree(text), nullptr);

    // Once its tab closed, a text's tree is not kept.
    shown.controller.tabs().closeDocument();
    EXPECT_EQ(shown.controller.inspectors().keptXMLTree(text), nullptr);
}

// The pretty text of a long JSON text is made on a worker: the view says so, and shows the text
// once it is made; the other segments answer meanwhile.
TEST(StructurePreview, LongJSONPrettyTextSaysItIsFormattingThenShowsIt)
{
    // Forty thousand ones with their commas and brackets make 80,001 units on a single line, and
    // the pretty form puts each on a line of its own.
    const QString text = u'[' + QStringList(40'000, u"1"_s).join(u',') + u']';
    ShownWindow shown(text, AppMode::json);
    JSONPreview* preview = shown.body<JSONPreview>();
    ASSERT_NE(preview, nullptr);
    shown.controller.inspectors().setPreviewTab(PreviewTab::pretty);
    // No events have run since the segment was set, so the worker's text cannot have been
    // delivered yet. The view must be empty with the notice as its placeholder, which leaves the
    // real content of the document untouched.
    EXPECT_TRUE(preview->prettyView()->toPlainText().isEmpty());
    EXPECT_EQ(preview->prettyView()->placeholderText(), u"Formatting\u2026"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->prettyView()->toPlainText().isEmpty(); }, 20'000));
    EXPECT_TRUE(preview->prettyView()->toPlainText().startsWith(u"[\n  1,\n  1,"_s));
    EXPECT_TRUE(preview->prettyView()->placeholderText().isEmpty());
}
