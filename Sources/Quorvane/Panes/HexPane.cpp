/*
 * Builds a title row above a byte grid and copies the active tab's state into both. The
 * constructor makes the widgets once and sends the grid's signals to the controller's hex
 * commands; render() carries state the other way, from document to widgets. The loading veil
 * shares the grid's area but sits in no layout, so both render() and the resize handler place it
 * by hand. The constructor ends by calling render(), so the widgets it touches must exist by then.
 */
#include "Quorvane/Panes/HexPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/FlowRowLayout.h"
#include "Quorvane/Panes/HexEditorView.h"
#include "Quorvane/Panes/LoadingOverlay.h"
#include "Quorvane/Panes/PathStatusRow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QLabel* secondaryText(const QString& text, bool monospaced, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A palette role rather than a fixed colour, so the text follows the palette in use.
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

} // namespace

HexPane::HexPane(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setObjectName(u"hexPane"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget(this);
    title->setObjectName(u"hexTitleRow"_s);
    // The path and the key hint go on to a new line rather than being cut in a narrow window.
    auto* row = new FlowRowLayout(6, title);
    row->setContentsMargins(12, 8, 12, 0);
    row->addWidget(secondaryText(u"Source / Raw Bytes"_s, false, title));
    row->addWidget(secondaryText(u"\u00b7"_s, false, title));
    offsetLabel_ = secondaryText(QString(), true, title);
    offsetLabel_->setObjectName(u"hexOffset"_s);
    row->addWidget(offsetLabel_);
    // The JSON tree's path row of a format-engine file goes here while its source shows.
    pathRowSlot_ = new QWidget(title);
    pathRowSlot_->setObjectName(u"hexPathRowSlot"_s);
    auto* slotRow = new QHBoxLayout(pathRowSlot_);
    slotRow->setContentsMargins(0, 0, 0, 0);
    // The dot lives inside the slot with the path bar, so hiding the slot takes both away and
    // leaves no stray separator.
    slotRow->addWidget(secondaryText(u"\u00b7"_s, false, pathRowSlot_));
    // The callback reads pathPrompt_ when it runs, not now: setPathPrompt() can only be called
    // after construction, and calling an empty std::function would throw.
    pathBar_ = new PathStatusRow(
        controller_,
        [this] {
            if (pathPrompt_)
                pathPrompt_();
        },
        pathRowSlot_);
    slotRow->addWidget(pathBar_);
    row->addWidget(pathRowSlot_);
    // The keys the Edit menu shows for the byte commands.
    hintLabel_ = secondaryText(
        u"Edit menu: %1 byte \u00b7 %2 insert \u00b7 %3 delete"_s.arg(menuKeysText(CommandId::editByte),
            menuKeysText(CommandId::insertByte), menuKeysText(CommandId::deleteByte)),
        false, title);
    hintLabel_->setObjectName(u"hexHint"_s);
    hintLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hintLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(hintLabel_);
    column->addWidget(title);

    gridArea_ = new QWidget(this);
    gridArea_->setMinimumHeight(120);
    auto* gridLayout = new QVBoxLayout(gridArea_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    grid_ = new HexEditorView(gridArea_);
    gridLayout->addWidget(grid_);
    // The stretch of 1 gives the grid area the spare height, while the title row keeps what it
    // needs.
    column->addWidget(gridArea_, 1);

    loadingLayer_ = new LoadingOverlay(u"Loading file\u2026"_s, gridArea_);
    loadingLayer_->setObjectName(u"hexLoadingLayer"_s);

    // A click selects a single byte: clicking offset 16 stores location 16 with length 1.
    connect(grid_, &HexEditorView::byteClicked, this, [this](qsizetype offset) {
        controller_.hex().setBinarySelection({ offset, 1 });
    });
    connect(grid_, &HexEditorView::widthChosen, this,
        [this](int width) { controller_.hex().setHexWidth(width); });
    connect(grid_, &HexEditorView::widthFitted, this,
        [this](int width) { controller_.hex().fitHexWidth(width); });
    render();
}

void HexPane::render()
{
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const QString id = tab.id().toString();
    if (id != shownTab_) {
        // Each tab gets a fresh grid: its own scroll position and fit.
        shownTab_ = id;
        grid_->setData({});
        grid_->setSelection({});
        // Holds only while the zoom and width below are set; the tab's own flag then replaces it.
        grid_->setWidthHasBeenAutoset(true);
    }
    grid_->setZoom(view.zoom);
    grid_->setWidthBytes(tab.hexWidth());
    grid_->setWidthHasBeenAutoset(tab.hexWidthAutoset());
    grid_->setSelection(tab.binarySelection());
    grid_->setData(tab.binary());
    // %X takes an unsigned int, hence the casts. A selection at 255 reads "Offset 0x000000FF".
    offsetLabel_->setText(QString::asprintf(
        "Offset 0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(tab.binarySelection().location))));
    // Until a node of the tree is chosen the row would be a lone "Path:" chip: the prompt stays on
    // its key and on the title bar's button.
    pathRowSlot_->setVisible(tab.isKorvidFile() && view.effectiveMode() == AppMode::json && !tab.hideRaw()
        && tab.selectedNodePath().has_value());
    // isHidden() tells what setVisible() just asked for. isVisible() would also be false while a
    // parent is not on screen, as during the constructor's render, and the bar would miss its
    // refresh.
    if (!pathRowSlot_->isHidden())
        pathBar_->refresh();
    loadingLayer_->setVisible(tab.sourceFileLoading());
    loadingLayer_->setGeometry(gridArea_->rect());
    loadingLayer_->raise();
}

// Qt hands a resize to the widget's layout before this handler, so gridArea_ already has its new
// size here. Without this the veil would keep its old size until the next render().
void HexPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    loadingLayer_->setGeometry(gridArea_->rect());
}

} // namespace Quorvane
