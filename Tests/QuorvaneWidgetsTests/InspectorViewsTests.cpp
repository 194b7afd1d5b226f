/*
 * Drives two inspector views through their public controls and reads the results from their
 * models. The string extraction view works in the background, so each change of source, options or
 * search is followed by waitForResults before the rows are read. The JSON tree view is tested
 * synchronously on a small fixed tree, whose nodes the tests find in the model by address and in
 * the view by id or JSON path.
 */
#include "Quorvane/Panes/AsciiRenderView.h"
#include "Quorvane/Panes/CompactJSONTreeView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Waits for the view's background extraction to hand its list over.
void waitForResults(AsciiRenderView& view)
{
    // The spy has to exist before the state is asked for, or a result shown in between would be
    // missed. When nothing is being extracted the list is already final, and waiting would only
    // run into the timeout. A failed ASSERT here leaves this helper, not the calling test.
    QSignalSpy shown(&view, &AsciiRenderView::resultsShown);
    if (view.isExtracting()) {
        ASSERT_TRUE(shown.wait(5000));
    }
}

QStringList texts(const AsciiRenderView& view)
{
    QStringList out;
    for (const auto& result : view.model()->results())
        out << QString::fromStdString(result.text);
    return out;
}

std::shared_ptr<const std::vector<CompactDisplayNode>> sampleRows()
{
    // The root object gives no row of its own; its two boxes become the top-level rows. A box's
    // fields come before its child boxes, so the "moov" row has "size" at 0 and "trak" at 1. The
    // 80-character note is long enough to be shortened for display.
    const std::string json = R"({"name":"root","children":[
        {"name":"Box [moov]","type":"box","length":90,"fields":[{"name":"size","value":"90"}],"children":[
            {"name":"Box [trak]","type":"box","length":40,"fields":[{"name":"note","value":")"
        + std::string(80, 'x') + R"("}],"children":[]}]},
        {"name":"Box [mdat]","type":"box","length":8,"fields":[],"children":[]}]})";
    return std::make_shared<const std::vector<CompactDisplayNode>>(KorvidCompactTree::compact(json));
}

} // namespace

TEST(AsciiRenderView, ControlsScopeAndResultsFollowTheOptions)
{
    AsciiRenderView view;
    EXPECT_EQ(view.minLengthStepper()->minimum(), 1);
    EXPECT_EQ(view.minLengthStepper()->maximum(), 64);
    EXPECT_EQ(view.alphaStepper()->minimum(), 0);
    EXPECT_EQ(view.alphaStepper()->maximum(), 100);
    // The steppers cannot leave their ranges.
    view.minLengthStepper()->setValue(0);
    EXPECT_EQ(view.minLengthStepper()->value(), 1);
    view.alphaStepper()->setValue(101);
    EXPECT_EQ(view.alphaStepper()->value(), 100);

    // With no bytes given, the view scans the editor text instead, here an empty one, which still
    // ends in a finished, empty result.
    view.setSource({}, QString());
    waitForResults(view);
    EXPECT_EQ(view.scopeLabel()->text(), u"Scanning editor text (0 bytes UTF-8)"_s);
    EXPECT_EQ(view.emptyLabel()->text(), u"No strings matched the current parameters."_s);
    EXPECT_TRUE(view.emptyLabel()->isVisibleTo(&view));

    // The 255 zero bytes put the text at offset 255, which the row must show as 000000FF.
    std::vector<std::uint8_t> bytes(255, 0);
    for (const char c : std::string("printable text here"))
        bytes.push_back(static_cast<std::uint8_t>(c));
    // Unprintable bytes that keep the plain string apart from the wide one. They follow 255 + 19
    // bytes, so the wide string begins at 290, an even offset.
    bytes.insert(bytes.end(), 16, 0xFF);
    // "wide one" as NUL-terminated UTF-16LE.
    for (const char c : std::string("wide one")) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    ZephCore::AsciiExtractOptions options;
    options.utf16 = true;
    options.showOffset = true;
    view.setOptions(options);
    // Bytes win over editor text when both are given: the label counts 255 + 19 + 16 + 18 = 308
    // bytes, and the text adds no row.
    view.setSource(SharedBytes(bytes), u"ignored editor text"_s);
    waitForResults(view);
    EXPECT_EQ(view.scopeLabel()->text(), u"Scanning %1 bytes"_s.arg(bytes.size()));
    ASSERT_EQ(texts(view), (QStringList { u"printable text here"_s, u"wide one"_s }));
    const QModelIndex first = view.model()->index(0);
    EXPECT_EQ(first.data(AsciiResultsModel::offsetRole).toString(), u"000000FF"_s);
    EXPECT_FALSE(first.data(AsciiResultsModel::utf16Role).toBool());
    EXPECT_TRUE(view.model()->index(1).data(AsciiResultsModel::utf16Role).toBool());
    EXPECT_TRUE(view.delegate()->showOffset);

    // Typing into Search filters; its pieces are trimmed and empty ones dropped.
    QSignalSpy edited(&view, &AsciiRenderView::optionsEdited);
    // Both pieces occur in the first string and neither in "wide one", so one row is left.
    view.searchField()->setText(u" text , ,here "_s);
    ASSERT_GE(edited.size(), 1);
    EXPECT_EQ(view.options().search, (std::vector<std::string> { "text", "here" }));
    waitForResults(view);
    EXPECT_EQ(texts(view), QStringList { u"printable text here"_s });

    // Selected rows copy one per line.
    view.searchField()->clear();
    // The unfiltered list has to be back before selectAll, or only the single filtered row would
    // be selected and copied.
    waitForResults(view);
    view.list()->selectAll();
    EXPECT_EQ(view.selectedText(), u"printable text here\nwide one"_s);
}

TEST(AsciiRenderView, FreshFieldsAreBlankWhileTheTabsListsStillFilter)
{
    AsciiRenderView view;
    ZephCore::AsciiExtractOptions options;
    options.search = { "bar" };
    options.ignoreChars = "<>";
    view.setOptions(options);
    view.setSource(SharedBytes {}, u"foo-string-one\u0001bar-string-two"_s);
    waitForResults(view);
    // The search from the options is in force though its field stays blank; the ignored
    // characters, by contrast, are shown in theirs.
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_EQ(view.suppressField()->text(), QString());
    EXPECT_EQ(view.ignoreField()->text(), u"<>"_s);
    EXPECT_EQ(texts(view), QStringList { u"bar-string-two"_s });
}

TEST(CompactJSONTreeView, ExpansionValuesFocusAndZoom)
{
    CompactJSONTreeView view;
    EXPECT_EQ(view.emptyLabel()->text(), u"No compact tree available."_s);
    EXPECT_TRUE(view.emptyLabel()->isVisibleTo(&view));

    // Held for the whole test: the references below point into this vector, and indexOf looks
    // nodes up by address, so copies of them would not do.
    const auto rows = sampleRows();
    view.setNodes(rows);
    ASSERT_EQ(rows->size(), 2u);
    const CompactDisplayNode& moov = rows->at(0);
    ASSERT_EQ(moov.children.size(), 2u);
    const CompactDisplayNode& trak = moov.children.at(1);
    const CompactDisplayNode& note = trak.children.at(0);
    ASSERT_TRUE(note.isTruncated);
    ASSERT_TRUE(note.fullValue);
    // Top-level rows open, everything below closed.
    QTreeView* tree = view.tree();
    CompactTreeModel* model = view.model();
    EXPECT_TRUE(tree->isExpanded(model->indexOf(&moov)));
    EXPECT_FALSE(tree->isExpanded(model->indexOf(&trak)));

    // A click on a truncated value reports its path and shows it whole, a second click closes it.
    QSignalSpy selected(&view, &CompactJSONTreeView::pathSelected);
    // A plain QModelIndex is good only while the model keeps its structure. It is reused to the
    // end of the test, so taps, collapsing, focusing and zooming must not reset the model.
    const QModelIndex noteIndex = model->indexOf(&note);
    EXPECT_EQ(noteIndex.data().toString(), QString::fromStdString(note.displayLabel));
    view.handleTap(noteIndex);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), QString::fromStdString(note.jsonPath));
    // The opened value stands alone, without the field's name.
    EXPECT_EQ(noteIndex.data().toString(), QString::fromStdString(*note.fullValue));
    EXPECT_FALSE(noteIndex.data().toString().startsWith(u"note: "_s));
    view.handleTap(noteIndex);
    EXPECT_EQ(noteIndex.data().toString(), QString::fromStdString(note.displayLabel));

    // A click on a row with children toggles it.
    view.handleTap(model->indexOf(&trak));
    EXPECT_TRUE(tree->isExpanded(model->indexOf(&trak)));

    // Opened once more so that collapseAll has a value to close as well as rows; the label check
    // below shows that it closes both.
    view.handleTap(noteIndex);
    view.collapseAll();
    EXPECT_FALSE(tree->isExpanded(model->indexOf(&moov)));
    EXPECT_EQ(noteIndex.data().toString(), QString::fromStdString(note.displayLabel));
    view.expandAll();
    EXPECT_TRUE(view.isExpanded(QString::fromStdString(moov.id)));
    EXPECT_TRUE(view.isExpanded(QString::fromStdString(trak.id)));
    // expandAll opens rows that have children; a truncated value is a leaf and keeps its short
    // label.
    EXPECT_FALSE(view.isExpanded(QString::fromStdString(note.id)));

    // Focus on a deep row opens its ancestors only and highlights it; an unknown path is ignored.
    view.collapseAll();
    view.focusPath(QString::fromStdString(note.jsonPath));
    EXPECT_TRUE(tree->isExpanded(model->indexOf(&moov)));
    EXPECT_TRUE(tree->isExpanded(model->indexOf(&trak)));
    // Focus is asked for by JSON path, but the highlight is answered as the node's id.
    EXPECT_EQ(view.highlightedPath(), QString::fromStdString(note.id));
    EXPECT_TRUE(noteIndex.data(Qt::BackgroundRole).value<QColor>().isValid());
    view.focusPath(u"$.nowhere"_s);
    EXPECT_EQ(view.highlightedPath(), QString::fromStdString(note.id));

    view.setZoom(2.0);
    // The zoomed font is read from the model through FontRole, so no row has to be painted; the
    // indentation belongs to the tree widget itself.
    EXPECT_EQ(noteIndex.data(Qt::FontRole).value<QFont>().pixelSize(), 24);
    EXPECT_EQ(tree->indentation(), 14);
}
