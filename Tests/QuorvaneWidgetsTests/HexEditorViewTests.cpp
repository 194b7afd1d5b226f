/*
 * Checks the hex grid on its own, then inside a real document window. The view tests feed bytes in
 * with setData and read back the text, colours, labels and signals the grid answers with. The view
 * reports a fitted or chosen width by signal, and the tests pass a fitted width back through
 * setWidthBytes. The pane tests build services, controller and window in turn, then call appear
 * and finishAppearance before looking at what the window shows.
 */
#include "Quorvane/Panes/HexEditorView.h"

#include "Quorvane/Core/Bytes/KorvidFormatEngine.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/HeldRunner.h"
#include "Quorvane/Panes/CompactJSONTreeView.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/HexPane.h"
#include "Quorvane/Panes/JSONPreview.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/StructurePreview.h"
#include "TemporaryFolder.h"
#include "WidgetTestServices.h"

#include "Platform/FileSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Values wrap at 256, so iota(4096) is the run 0 to 255 sixteen times over.
SharedBytes iota(int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

QString repeated(const QString& text, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

using QuorvaneFakes::HeldRunner;

} // namespace

TEST(HexEditorView, RowsPadTheLastRowAndGroupBytesInFours)
{
    HexEditorView view;
    view.setWidthBytes(16);
    view.setData(SharedBytes { 0x41 });
    EXPECT_EQ(view.rowCount(), 1);
    // An absent byte is two spaces, as wide as two hex digits, so a short row keeps its full
    // length: 16 cells of 2 plus 3 group gaps is 35 characters.
    const QString pad = u"  "_s;
    EXPECT_EQ(view.hexColumnText(0),
        u"41"_s + repeated(pad, 3) + u" "_s + repeated(pad, 4) + u" "_s + repeated(pad, 4) + u" "_s
            + repeated(pad, 4));
    EXPECT_EQ(view.asciiColumnText(0), u"A"_s + QString(15, u' '));
    const std::vector<HexCell> cells = view.hexColumn(0);
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[0], (HexCell { 0x41, 0, true }));
    // A padding cell still carries the offset it stands at; only the last field tells it from a
    // real zero byte.
    EXPECT_EQ(cells[1], (HexCell { 0, 1, false }));

    // 0x20 and 0x7E are the first and last printable ASCII codes and show as themselves; their
    // neighbours 0x1F and 0x7F turn into dots.
    view.setData(SharedBytes { 0x1F, 0x20, 0x7E, 0x7F });
    EXPECT_EQ(view.asciiColumnText(0).left(4), u". ~."_s);

    // A stored width that is not one of the four rows at 48, and the picker shows it.
    view.setWidthBytes(20);
    EXPECT_EQ(view.bytesPerRow(), 48);
    EXPECT_EQ(view.widthPicker()->currentText(), u"48 bytes"_s);
    QSignalSpy chosen(&view, &HexEditorView::widthChosen);
    // Emits the combo box's own signal, as a user's pick does; setting the index from code would
    // not emit it. Entry 0 is the 16-byte row.
    view.widthPicker()->activated(0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 16);
    EXPECT_EQ(
        view.widthPicker()->toolTip(), u"Bytes per row (Ctrl+H toggles hex view; Ctrl+T returns to text)"_s);
}

TEST(HexEditorView, HeaderStripesAndTintsFollowTheSelection)
{
    HexEditorView view;
    EXPECT_EQ(view.countLabel()->text(), u"Bytes: 0"_s);
    EXPECT_EQ(view.positionLabel()->text(), u"Offset: 0x00000000"_s);
    EXPECT_FALSE(view.placeholder()->isHidden());
    EXPECT_EQ(view.placeholder()->text(), u"No bytes \u2014 open a binary file to see them here."_s);

    view.setWidthBytes(16);
    view.setData(iota(40));
    EXPECT_EQ(view.countLabel()->text(), u"Bytes: 40"_s);
    const QColor accent = view.palette().color(QPalette::Highlight);
    // With no selection made, the caret rests on offset 0 and gets the weaker tint. The next check
    // can compare with the accent directly because QColor::rgb leaves the alpha out.
    EXPECT_NEAR(view.byteHighlight(0).alphaF(), 0.18, 0.01);
    EXPECT_EQ(view.byteHighlight(0).rgb(), accent.rgb());
    EXPECT_EQ(view.byteHighlight(1).alpha(), 0);

    // A selection is a start and a length. Start 5 with length 3 covers 5, 6 and 7, and the label
    // names the last byte inside, 5 + 3 - 1 = 7.
    view.setSelection({ 5, 3 });
    EXPECT_EQ(view.positionLabel()->text(), u"Sel: 0x00000005\u20130x00000007 (3 bytes)"_s);
    EXPECT_TRUE(view.positionUsesAccent());
    for (const qsizetype offset : { 5, 6, 7 })
        EXPECT_NEAR(view.byteHighlight(offset).alphaF(), 0.25, 0.01) << offset;
    EXPECT_EQ(view.byteHighlight(4).alpha(), 0);
    EXPECT_EQ(view.byteHighlight(8).alpha(), 0);

    // A caret at the end tints the first padding cell.
    view.setSelection({ 40, 0 });
    EXPECT_NEAR(view.byteHighlight(40).alphaF(), 0.18, 0.01);

    // Rows are named here by the offset of their first byte, not by their index. At 16 bytes a
    // row, offset 16 is the second row, which has the stripe, and 32 is the third, which has none.
    EXPECT_EQ(view.rowBackgroundColor(0).alpha(), 0);
    EXPECT_NEAR(view.rowBackgroundColor(16).alphaF(), 0.03, 0.01);
    EXPECT_EQ(view.rowBackgroundColor(32).alpha(), 0);
}

TEST(HexEditorView, ClicksSelectBytesAndTheFirstWidthFitsOnce)
{
    // 1000 pixels hold 142 characters of 7. A row of 48 needs 107 for its hex text and 48 for its
    // characters, already too many, so the answer drops to 32. The next call has room for only 14
    // characters and still gets 16, the lowest answer.
    EXPECT_EQ(HexEditorView::fittingWidthForCharacter(1000, 7), 32);
    EXPECT_EQ(HexEditorView::fittingWidthForCharacter(100, 7), 16);
    EXPECT_EQ(HexEditorView::fittingWidthForCharacter(1820, 7), 64);
    EXPECT_EQ(HexEditorView::gridFont(2.0).pixelSize(), 24);

    HexEditorView view;
    view.resize(900, 400);
    // Connected before the view shows, so that a fit made too early, while there are no bytes,
    // would be counted.
    QSignalSpy fitted(&view, &HexEditorView::widthFitted);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(fitted.size(), 0); // nothing to fit while empty
    view.setData(iota(40));
    ASSERT_EQ(fitted.size(), 1);
    view.setWidthBytes(fitted.at(0).at(0).toInt());
    view.setWidthBytes(16);
    // A resize after the first fit must leave the width alone. The short wait runs the event loop,
    // so a late second fit would still reach the spy.
    view.resize(1400, 400);
    QTest::qWait(10);
    EXPECT_EQ(fitted.size(), 1);

    QSignalSpy clicked(&view, &HexEditorView::byteClicked);
    // A scroll area takes its mouse events on the viewport, so the clicks go there and the cell
    // rectangles are used as viewport coordinates.
    QWidget* grid = view.body()->viewport();
    QTest::mouseClick(grid, Qt::LeftButton, {}, view.body()->characterRect(17).center().toPoint());
    QTest::mouseClick(grid, Qt::LeftButton, {}, view.body()->hexCellRect(3).center().toPoint());
    // Padding past the end, and the gap between the columns, select nothing.
    QTest::mouseClick(grid, Qt::LeftButton, {}, view.body()->hexCellRect(45).center().toPoint());
    QTest::mouseClick(grid, Qt::LeftButton, {}, view.body()->characterRect(45).center().toPoint());
    // Four clicks, two signals: 40 bytes end at offset 39, so both clicks at 45 land on padding.
    // The count is asserted first because the lines below index into the spy.
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toLongLong(), 17);
    EXPECT_EQ(clicked.at(1).at(0).toLongLong(), 3);
}

TEST(HexEditorView, TheFirstFitIsTheWidestRowThatShowsWhole)
{
    // At the larger zoom a row of 16, the narrowest there is, needs more than 640 pixels.
    const std::pair<double, std::vector<int>> cases[]
        = { { 1.0, { 640, 900, 1100, 1400, 1700, 1900 } }, { 1.5, { 900, 1400, 1900 } } };
    for (const auto& [zoom, widths] : cases) {
        for (const int width : widths) {
            // A view fits only once, so each width needs a new one.
            HexEditorView view;
            view.setZoom(zoom);
            view.resize(width, 300);
            QSignalSpy fitted(&view, &HexEditorView::widthFitted);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // Even at 64 bytes a row this makes 64 rows, far more than 300 pixels show, so the fit
            // is tried on a grid that has to scroll vertically.
            view.setData(iota(4096));
            ASSERT_EQ(fitted.size(), 1) << width;
            const int chosen = fitted.at(0).at(0).toInt();
            view.setWidthBytes(chosen);
            // Rows that fit need no horizontal scrolling: the character column shows whole.
            EXPECT_EQ(view.body()->horizontalScrollBar()->maximum(), 0)
                << width << " px at zoom " << zoom << ": " << chosen << " bytes a row";
            // Shows that the fit was not too cautious: the next width up (16 to 32, 32 to 48, 48
            // to 64) must overflow. 64 is the widest row, so there is nothing above it to try.
            if (chosen < 64) {
                view.setWidthBytes(chosen == 16 ? 32 : chosen + 16);
                EXPECT_GT(view.body()->horizontalScrollBar()->maximum(), 0)
                    << width << " px at zoom " << zoom << ": a wider row than " << chosen << " would fit";
            }
        }
    }
}

TEST(HexPane, LoadingLayerCoversTheGridWhileTheFileIsReadAndTheSwitchFollowsTheTab)
{
    const TestSupport::TemporaryFolder folder("quorvane-hex");
    const std::filesystem::path path = folder.path() / "blob.bin";
    // The length is given because the content starts with a NUL, at which a plain C string would
    // end.
    Platform::writeFileAtomically(path, std::string_view("\x00\x01\x02\x03", 4));
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(
        InvocationParser::parse(
            { u"quorvane"_s, u"--ephemeral-session"_s, u"--file"_s, QString::fromStdString(path.string()) },
            [] { return std::vector<std::uint8_t> {}; }),
        services.bus, services.settings, services.sessionStore, services.prompter, services.launcher);
    HeldRunner runner;
    // Must be in place before appear: the runner keeps the file read instead of running it, which
    // holds the window in its loading state long enough to be checked.
    controller.probe().setBackgroundRunner(runner);
    DocumentWindow window(controller);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    controller.appear();
    controller.probe().finishAppearance();
    ASSERT_EQ(runner.held.size(), 1u);
    HexPane* pane = window.hexPane();
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->loadingLayer()->isVisible());
    EXPECT_EQ(pane->hintLabel()->text(),
        u"Edit menu: Ctrl+Shift+E byte \u00b7 Meta+Alt+I insert \u00b7 Meta+Alt+Backspace delete"_s);

    // The entry is moved out and the list cleared before either half runs, so the clearing cannot
    // drop a task that those calls queue. The work comes first, then the completion that shows its
    // result.
    auto [work, done] = std::move(runner.held.front());
    runner.held.clear();
    work();
    done();
    EXPECT_FALSE(pane->loadingLayer()->isVisible());
    EXPECT_EQ(pane->grid()->countLabel()->text(), u"Bytes: 4"_s);
    EXPECT_EQ(pane->offsetLabel()->text(), u"Offset 0x00000000"_s);
    // The grid fitted its width once for the tab.
    EXPECT_TRUE(controller.view().activeDocument().hexWidthAutoset());

    auto* hexSwitch = window.findChild<QCheckBox*>(u"hexSwitch"_s);
    ASSERT_TRUE(hexSwitch);
    EXPECT_TRUE(hexSwitch->isChecked());
    // Turning the switch off changes the document's own flag, and the window then swaps the hex
    // pane for the source pane.
    hexSwitch->click();
    EXPECT_FALSE(controller.view().activeDocument().hexViewEnabled());
    EXPECT_FALSE(pane->isVisible());
    EXPECT_TRUE(window.sourcePane()->isVisible());
}

TEST(HexPane, APngShowsAsMetadataWithTheEnginesCompactRows)
{
    const TestSupport::TemporaryFolder folder("quorvane-png");
    const QString path = QString::fromStdString((folder.path() / "photo.png").string());
    // execute also answers a nonzero code when the program cannot be started, so a missing ffmpeg
    // skips the test just as a failed run does.
    if (QProcess::execute(u"ffmpeg"_s,
            { u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                u"testsrc=size=64x48:rate=1"_s, u"-frames:v"_s, u"1"_s, path })
        != 0)
        GTEST_SKIP() << "needs ffmpeg";
    // Services, controller and window are declared in this order so that they are destroyed in
    // reverse, each before what it was built on.
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(
        InvocationParser::parse({ u"quorvane"_s, u"--ephemeral-session"_s, u"--file"_s, path },
            [] { return std::vector<std::uint8_t> {}; }),
        services.bus, services.settings, services.sessionStore, services.prompter, services.launcher);
    DocumentWindow window(controller);
    window.resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    controller.appear();
    controller.probe().finishAppearance();
    // The rendering arrives some time after the appearance finishes, so the event loop runs for up
    // to ten seconds until the text is there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller.view().activeDocument().korvidRenderText().isEmpty(); }, 10'000));
    EXPECT_EQ(window.previewPane()->label()->text(), u"Metadata (JSON Tree)"_s);
    auto* preview = window.previewPane()->findChild<JSONPreview*>();
    ASSERT_TRUE(preview);
    QApplication::processEvents();
    // The expected rows come from a separate run of the engine on the same file, so the test holds
    // whatever metadata that engine reports.
    const QString json = KorvidFormatEngine().render(QUrl::fromLocalFile(path), OutputFormat::json, u"png"_s);
    const std::vector<CompactDisplayNode> expected = KorvidCompactTree::compact(json.toStdString());
    // Without this, two empty lists would compare equal and the test would pass with nothing
    // shown.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(preview->compactView()->model()->nodes(), expected);
    EXPECT_TRUE(preview->compactView()->isVisible());
}
