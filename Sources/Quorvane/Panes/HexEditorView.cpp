/*
 * Shows a byte buffer as rows of offset, hex cells and characters, under a header with count,
 * position and width picker. HexEditorView holds the inputs (bytes, selection, width, zoom) and
 * HexGridBody reads them back through its reference to compute geometry, paint and map clicks to
 * offsets. Setters push changes down by calling relayout(), updateScrollBars() or a repaint.
 * Clicks, picked widths and the automatic fit go out as signals, and the view changes its own
 * width or selection just when a setter is called.
 */
#include "Quorvane/Panes/HexEditorView.h"

#include "Quorvane/Panes/CommandKeys.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Sizes are logical pixels, the unit the layout below is written in.
constexpr int bodyPadding = 8;
constexpr int rowPadding = 8;
constexpr int gap = 12;
constexpr int cellPadding = 2;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QFont pixelFont(double pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size must be above zero, hence the floor of 1. Sizes are rounded: 12 at zoom 1.3 is
    // 15.6 and becomes 16.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

QChar shownCharacter(std::uint8_t byte)
{
    // Printable ASCII is shown as itself and the rest as a dot: 0x41 gives A, 0x0A gives a dot.
    return byte >= 0x20 && byte <= 0x7E ? QChar(char16_t { byte }) : QChar(u'.');
}

} // namespace

HexEditorView::HexEditorView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"hexEditorView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* header = new QWidget(this);
    header->setObjectName(u"hexHeader"_s);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 0);
    row->setSpacing(12);
    countLabel_ = new QLabel(header);
    countLabel_->setObjectName(u"hexByteCount"_s);
    countLabel_->setFont(pixelFont(11));
    countLabel_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(countLabel_);
    positionLabel_ = new QLabel(header);
    positionLabel_->setObjectName(u"hexPosition"_s);
    positionLabel_->setFont(pixelFont(11));
    row->addWidget(positionLabel_);
    row->addStretch(1);
    widthPicker_ = new QComboBox(header);
    widthPicker_->setObjectName(u"hexWidthPicker"_s);
    widthPicker_->setAccessibleName(u"Width"_s);
    widthPicker_->setFixedWidth(110);
    widthPicker_->setFocusPolicy(Qt::NoFocus);
    for (const HexWidth width : allHexWidths)
        widthPicker_->addItem(u"%1 bytes"_s.arg(static_cast<int>(width)), static_cast<int>(width));
    widthPicker_->setToolTip(u"Bytes per row (%1 toggles hex view; %2 returns to text)"_s.arg(
        commandKeysText(CommandId::enterHex), commandKeysText(CommandId::exitHex)));
    // The rendering_ flag keeps updates made by renderHeader() from being reported as a choice.
    connect(widthPicker_, &QComboBox::activated, this, [this](int index) {
        if (!rendering_)
            emit widthChosen(widthPicker_->itemData(index).toInt());
    });
    row->addWidget(widthPicker_);
    column->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    stack_ = new QStackedWidget(this);
    placeholder_ = new QLabel(u"No bytes \u2014 open a binary file to see them here."_s, stack_);
    placeholder_->setObjectName(u"hexPlaceholder"_s);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setFont(pixelFont(12));
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->setAutoFillBackground(true);
    placeholder_->setBackgroundRole(QPalette::Base);
    stack_->addWidget(placeholder_);
    // The body lays itself out in its constructor from this view's width, zoom and still empty
    // data, while body_ is not yet assigned. Code reached from there must not use body_.
    body_ = new HexGridBody(*this);
    stack_->addWidget(body_);
    connect(body_, &HexGridBody::widthMeasured, this, &HexEditorView::fitIfNeeded);
    column->addWidget(stack_, 1);
    // It holds the keys of the hex view: without a focus of its own they would reach the header's
    // controls, where a letter picks a mode.
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because it writes to both labels and the picker.
    renderHeader();
}

void HexEditorView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // With the placeholder showing, the focus stays here, as there is no grid to scroll.
    if (stack_->currentWidget() == body_)
        body_->setFocus(event->reason());
}

int HexEditorView::effectiveWidth(int widthBytes)
{
    for (const HexWidth width : allHexWidths) {
        if (static_cast<int>(width) == widthBytes)
            return widthBytes;
    }
    return static_cast<int>(HexWidth::w48);
}

int HexEditorView::bytesPerRow() const
{
    return effectiveWidth(widthBytes_);
}

QFont HexEditorView::gridFont(double zoom)
{
    return pixelFont(12 * zoom);
}

// The sum is the row width that HexGridBody::relayout() builds, solved for the character width, so
// the two must change together. At 7 pixels a character, 64 bytes need 1820, 48 need 1392 and 32
// need 964, so 1400 available gives 48.
int HexEditorView::fittingWidthForCharacter(double available, double characterWidth)
{
    for (const int width : { 64, 48, 32 }) {
        const double need = characterWidth * (3.25 * width + 8) + 4.0 * width + 52;
        if (need <= available)
            return width;
    }
    return 16;
}

int HexEditorView::fittingWidth(double available, double zoom)
{
    // The grid lays its characters out by the advance of a digit, which some fonts make wider
    // than their reported maximum.
    const QFontMetricsF metrics(gridFont(zoom));
    return fittingWidthForCharacter(available, std::max(metrics.maxWidth(), metrics.horizontalAdvance(u'0')));
}

void HexEditorView::setData(const SharedBytes& data)
{
    // Must be compared before data_ is replaced, or it would be true every time.
    const bool same = data.sharesStorageWith(data_);
    data_ = data;
    // The keys stay with the view while there are no rows to scroll, and go on to them after.
    const bool focused = hasFocus() || body_->hasFocus();
    if (data_.empty() && focused)
        setFocus();
    stack_->setCurrentWidget(data_.empty() ? static_cast<QWidget*>(placeholder_) : body_);
    if (!data_.empty() && focused)
        body_->setFocus();
    renderHeader();
    // The same storage needs no new scroll range, repaint or fit. The fit has to follow the page
    // switch above, since it does nothing while the body is hidden.
    if (!same) {
        body_->updateScrollBars();
        body_->viewport()->update();
        fitIfNeeded(body_->width());
    }
}

void HexEditorView::setSelection(IndexRange selection)
{
    // Returning early on an unchanged selection also keeps a repeated call from scrolling the user
    // back to it.
    if (selection == selection_)
        return;
    selection_ = selection;
    renderHeader();
    body_->ensureVisible(selection_.location);
    body_->viewport()->update();
}

void HexEditorView::setWidthBytes(int widthBytes)
{
    if (widthBytes == widthBytes_)
        return;
    const int before = bytesPerRow();
    widthBytes_ = widthBytes;
    renderHeader();
    // Compares effective widths: going from 48 to an unsupported 24 still shows 48, so the layout
    // stands.
    if (bytesPerRow() != before)
        body_->relayout();
}

void HexEditorView::setZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    body_->relayout();
}

void HexEditorView::setWidthHasBeenAutoset(bool autoset)
{
    // Records the flag without fitting. A fit is tried on the next setData() with other storage or
    // the next resize, so for an already fitted tab set this before handing over its bytes.
    autoset_ = autoset;
}

void HexEditorView::fitIfNeeded(double width)
{
    // Each tab is fitted once, the first time its grid has bytes and a width; later widths and
    // zooms leave W to the picker.
    if (autoset_ || data_.empty() || width <= 0 || !body_->isVisible())
        return;
    // Set before the signal, so that a resize caused by the receiver's reaction cannot start a
    // second fit.
    autoset_ = true;
    // The rows must fit inside the body's frame, its padding and its vertical scroller, not the
    // whole scroll area: otherwise the character column is cut behind a horizontal scroller.
    const double available
        = width - 2 * body_->frameWidth() - 2 * bodyPadding - body_->verticalScrollBar()->sizeHint().width();
    // For a body 1400 wide with a 14 pixel scroller, 1400 - 16 - 14 leaves 1370. At 7 pixels a
    // character that misses the 1392 for 48 bytes, so 32 is reported.
    emit widthFitted(fittingWidth(available, zoom_));
}

qsizetype HexEditorView::rowCount() const
{
    const auto count = static_cast<qsizetype>(data_.size());
    const int width = bytesPerRow();
    // Rounds up so a partial last row counts: 100 bytes at 48 give 147 / 48 = 3 rows, and no bytes
    // give 0.
    return (count + width - 1) / width;
}

std::vector<HexCell> HexEditorView::hexColumn(qsizetype rowOffset) const
{
    const int width = bytesPerRow();
    const auto count = static_cast<qsizetype>(data_.size());
    std::vector<HexCell> cells(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        const qsizetype offset = rowOffset + i;
        const bool present = offset >= 0 && offset < count;
        // A cell past the end carries byte 0, which is also a real value, so callers must test
        // present.
        cells[static_cast<std::size_t>(i)]
            = { present ? data_[static_cast<std::size_t>(offset)] : std::uint8_t { 0 }, offset, present };
    }
    return cells;
}

QString HexEditorView::hexColumnText(qsizetype rowOffset) const
{
    const int width = bytesPerRow();
    QString text;
    const std::vector<HexCell> cells = hexColumn(rowOffset);
    for (int i = 0; i < width; ++i) {
        const HexCell& cell = cells[static_cast<std::size_t>(i)];
        text += cell.present ? QString::asprintf("%02X", cell.byte) : u"  "_s;
        // A blank follows each group of four except the last, and missing cells become two blanks,
        // so rows of one width have equal length: 35 characters at 16 bytes.
        if ((i + 1) % 4 == 0 && i + 1 < width)
            text += u' ';
    }
    return text;
}

QString HexEditorView::asciiColumnText(qsizetype rowOffset) const
{
    QString text;
    for (const HexCell& cell : hexColumn(rowOffset))
        text += cell.present ? shownCharacter(cell.byte) : QChar(u' ');
    return text;
}

QColor HexEditorView::rowBackgroundColor(qsizetype rowOffset) const
{
    // Takes a byte offset, not a row number: at 16 bytes a row, offset 16 is row 1 and gets the
    // stripe. paintEvent() has its own copy of the 0.03, so change both.
    if ((rowOffset / bytesPerRow()) % 2 == 1)
        return withAlpha(palette().color(QPalette::Text), 0.03);
    return Qt::transparent;
}

QColor HexEditorView::byteHighlight(qsizetype offset) const
{
    const QColor accent = palette().color(QPalette::Highlight);
    // An empty selection is a caret and tints its one byte more faintly. Otherwise the range is
    // half-open: location 16 with length 4 tints 16 to 19.
    if (selection_.length < 1)
        return offset == selection_.location ? withAlpha(accent, 0.18) : QColor(Qt::transparent);
    if (offset >= selection_.location && offset < selection_.location + selection_.length)
        return withAlpha(accent, 0.25);
    return Qt::transparent;
}

QString HexEditorView::countText() const
{
    return u"Bytes: %1"_s.arg(data_.size());
}

QString HexEditorView::positionText() const
{
    // Cuts the offset to 32 bits to match %X, so the header keeps to eight digits.
    const auto low32
        = [](qsizetype value) { return static_cast<unsigned>(static_cast<std::uint32_t>(value)); };
    if (selection_.length < 1)
        return QString::asprintf("Offset: 0x%08X", low32(selection_.location));
    // The end shown is the last selected byte, hence the -1: location 16 with length 4 reads
    // 0x00000010 to 0x00000013 (4 bytes).
    return QString::asprintf("Sel: 0x%08X\u2013", low32(selection_.location))
        + QString::asprintf("0x%08X (%lld %s)", low32(selection_.location + selection_.length - 1),
            static_cast<long long>(selection_.length), selection_.length == 1 ? "byte" : "bytes");
}

void HexEditorView::renderHeader()
{
    rendering_ = true;
    countLabel_->setText(countText());
    positionLabel_->setText(positionText());
    positionLabel_->setForegroundRole(positionUsesAccent() ? QPalette::Highlight : QPalette::PlaceholderText);
    // findData() finds an entry because bytesPerRow() returns one of the four widths the picker
    // was filled with.
    widthPicker_->setCurrentIndex(widthPicker_->findData(bytesPerRow()));
    rendering_ = false;
}

HexGridBody::HexGridBody(HexEditorView& view)
    : QAbstractScrollArea(&view)
    , view_(view)
{
    setObjectName(u"hexGrid"_s);
    setFrameShape(QFrame::NoFrame);
    // A scroller that is permanently there keeps the viewport width independent of the number of
    // rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    relayout();
}

// Recomputes all cached geometry from the view's zoom and width. Painting, hit testing and
// scrolling read these fields, so it must run after either changes.
void HexGridBody::relayout()
{
    font_ = HexEditorView::gridFont(view_.zoom());
    const QFontMetricsF metrics(font_);
    characterWidth_ = metrics.horizontalAdvance(u'0');
    lineHeight_ = static_cast<int>(std::ceil(metrics.height()));
    ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
    // The 2 is one pixel above and below the text; the 1 is a gap between rows, which is why fills
    // are rowPitch_ - 1 high.
    rowPitch_ = lineHeight_ + 2 + 1;
    const int width = view_.bytesPerRow();
    const double c = characterWidth_;
    // The x positions are relative to the row's left edge. With 7 pixel characters and 16 bytes:
    // hexStart_ 76, hexEnd 385, barX_ 397, asciiStart_ 416 and rowWidth_ 536.
    hexStart_ = rowPadding + 8 * c + gap;
    const double hexEnd = hexStart_ + width * (2 * c + 2 * cellPadding) + (width / 4 - 1) * c;
    barX_ = hexEnd + gap;
    asciiStart_ = barX_ + c + gap;
    rowWidth_ = asciiStart_ + width * c + rowPadding;
    // Prepares the hex and character text of each byte value once per font, so painting just
    // indexes by byte. They hold the old font's layout until this runs again.
    for (int byte = 0; byte < 256; ++byte) {
        cellTexts_[static_cast<std::size_t>(byte)] = QStaticText(QString::asprintf("%02X", byte));
        cellTexts_[static_cast<std::size_t>(byte)].prepare(QTransform(), font_);
        characterTexts_[static_cast<std::size_t>(byte)]
            = QStaticText(QString(shownCharacter(static_cast<std::uint8_t>(byte))));
        characterTexts_[static_cast<std::size_t>(byte)].prepare(QTransform(), font_);
    }
    // Needs the new rowPitch_ and rowWidth_, so it follows them.
    updateScrollBars();
    viewport()->update();
}

void HexGridBody::updateScrollBars()
{
    const qsizetype rows = view_.rowCount();
    // At most 256 MiB in rows of 16 at zoom 3: well inside an int of pixels.
    const qint64 contentHeight = 2 * bodyPadding + rows * rowPitch_;
    const auto contentWidth = static_cast<int>(std::ceil(rowWidth_)) + 2 * bodyPadding;
    // 100 rows at a pitch of 17 are 1716 high with padding; in a 500 pixel viewport the bar runs
    // to 1216. Content shorter than the viewport gives 0.
    verticalScrollBar()->setRange(
        0, static_cast<int>(std::clamp<qint64>(contentHeight - viewport()->height(), 0, INT32_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowPitch_);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(static_cast<int>(characterWidth_));
}

double HexGridBody::cellX(int column) const
{
    // The integer division adds one character of space per completed group of four. With the
    // numbers in relayout(), column 5 is at 76 + 5 * 18 + 7 = 173.
    return hexStart_ + column * (2 * characterWidth_ + 2 * cellPadding) + (column / 4) * characterWidth_;
}

double HexGridBody::characterX(int column) const
{
    return asciiStart_ + column * characterWidth_;
}

QRectF HexGridBody::hexCellRect(qsizetype offset) const
{
    // Repeats the position arithmetic of paintEvent(), scroll included, so the two must stay in
    // step.
    const int width = view_.bytesPerRow();
    const qsizetype row = offset / width;
    const double left
        = bodyPadding - horizontalScrollBar()->value() + cellX(static_cast<int>(offset % width));
    const double top = static_cast<double>(bodyPadding + row * rowPitch_ - verticalScrollBar()->value());
    return { left, top, 2 * characterWidth_ + 2 * cellPadding, static_cast<double>(rowPitch_ - 1) };
}

QRectF HexGridBody::characterRect(qsizetype offset) const
{
    const int width = view_.bytesPerRow();
    const qsizetype row = offset / width;
    const double left
        = bodyPadding - horizontalScrollBar()->value() + characterX(static_cast<int>(offset % width));
    const double top = static_cast<double>(bodyPadding + row * rowPitch_ - verticalScrollBar()->value());
    return { left, top, characterWidth_, static_cast<double>(rowPitch_ - 1) };
}

// The inverse of cellX() and characterX(): undoes scroll and padding, then finds the row and the
// column.
std::optional<qsizetype> HexGridBody::offsetAt(QPoint viewportPoint) const
{
    const int width = view_.bytesPerRow();
    const double x = viewportPoint.x() + horizontalScrollBar()->value() - bodyPadding;
    const qint64 y = viewportPoint.y() + qint64 { verticalScrollBar()->value() } - bodyPadding;
    // Integer division rounds toward zero, so without this check a point in the top padding would
    // count as row 0.
    if (y < 0 || x < 0)
        return std::nullopt;
    const qsizetype row = y / rowPitch_;
    std::optional<int> column;
    const double cellWidth = 2 * characterWidth_ + 2 * cellPadding;
    const double groupWidth = 4 * cellWidth + characterWidth_;
    // Finds the group, then the cell in it. With 18 pixel cells and 79 pixel groups, x = 173 is 97
    // in: group 1, cell 1, column 5. The blank after a group comes out as cell 4 and is rejected.
    if (x >= hexStart_ && x < cellX(width - 1) + cellWidth) {
        const double within = x - hexStart_;
        const auto group = static_cast<int>(within / groupWidth);
        const auto cell = static_cast<int>((within - group * groupWidth) / cellWidth);
        if (cell < 4)
            column = group * 4 + cell;
    } else if (x >= asciiStart_ && x < characterX(width)) {
        column = static_cast<int>((x - asciiStart_) / characterWidth_);
    }
    if (!column || *column >= width)
        return std::nullopt;
    const qsizetype offset = row * width + *column;
    // Rejects the padding cells of a partial last row and the space below it.
    if (offset >= static_cast<qsizetype>(view_.data().size()))
        return std::nullopt;
    return offset;
}

void HexGridBody::ensureVisible(qsizetype offset)
{
    if (view_.data().empty())
        return;
    const qsizetype row = offset / view_.bytesPerRow();
    const qint64 top = bodyPadding + row * rowPitch_;
    QScrollBar* bar = verticalScrollBar();
    // Scrolls as little as needed: a row above goes to the top edge, one below to the bottom edge.
    // With a pitch of 17 and a 500 pixel viewport at 0, row 40 ends at 705, so the bar moves to
    // 705 + 8 - 500 = 213. The horizontal position is left alone.
    if (top < bar->value())
        bar->setValue(static_cast<int>(top - bodyPadding));
    else if (top + rowPitch_ > bar->value() + viewport()->height())
        bar->setValue(static_cast<int>(top + rowPitch_ + bodyPadding - viewport()->height()));
}

void HexGridBody::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setFont(font_);
    const SharedBytes& bytes = view_.data();
    if (bytes.empty())
        return;
    const int width = view_.bytesPerRow();
    const auto count = static_cast<qsizetype>(bytes.size());
    const qsizetype rows = view_.rowCount();
    const int scrollY = verticalScrollBar()->value();
    const double left = bodyPadding - horizontalScrollBar()->value();
    // Just the rows that can meet the viewport are drawn, so the cost follows the window and not
    // the data. Scrolled to 1000 with pitch 17 and height 500, that is rows 58 to 88, cut to the
    // last row.
    const qsizetype first = std::max<qsizetype>(0, (scrollY - bodyPadding) / rowPitch_);
    const qsizetype last = std::min<qsizetype>(rows - 1, (scrollY + viewport()->height()) / rowPitch_);
    const QColor primary = palette().color(QPalette::Text);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor stripe = withAlpha(primary, 0.03);
    for (qsizetype row = first; row <= last; ++row) {
        const qsizetype rowOffset = row * width;
        const double top = static_cast<double>(bodyPadding + row * rowPitch_ - scrollY);
        if (row % 2 == 1)
            painter.fillRect(QRectF(left, top, rowWidth_, rowPitch_ - 1), stripe);
        const double textTop = top + 1;
        painter.setPen(secondary);
        // drawText() takes the baseline, so the ascent is added; drawStaticText() below takes the
        // top left corner and needs none.
        painter.drawText(QPointF(left + rowPadding, textTop + ascent_),
            QString::asprintf("%08llX", static_cast<unsigned long long>(rowOffset)));
        painter.drawText(QPointF(left + barX_, textTop + ascent_), u"|"_s);
        painter.setPen(primary);
        for (int column = 0; column < width; ++column) {
            const qsizetype offset = rowOffset + column;
            const QColor tint = view_.byteHighlight(offset);
            const double x = left + cellX(column);
            // Drawn before the end check, so a caret just past the data still shows: with 20 bytes
            // in rows of 16, offset 20 tints the empty fifth cell of row 1. Fills come before text
            // so they do not cover it.
            if (tint.alpha() > 0)
                painter.fillRect(QRectF(x, top, 2 * characterWidth_ + 2 * cellPadding, rowPitch_ - 1), tint);
            if (offset >= count)
                continue;
            const std::uint8_t byte = bytes[static_cast<std::size_t>(offset)];
            painter.drawStaticText(QPointF(x + cellPadding, textTop), cellTexts_[byte]);
            const double characterLeft = left + characterX(column);
            if (tint.alpha() > 0)
                painter.fillRect(QRectF(characterLeft, top, characterWidth_, rowPitch_ - 1), tint);
            painter.drawStaticText(QPointF(characterLeft, textTop), characterTexts_[byte]);
        }
    }
}

void HexGridBody::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Ranges depend on the viewport size. The width sent next is that of the whole widget, from
    // which fitIfNeeded() takes off the scroller and padding.
    updateScrollBars();
    emit widthMeasured(width());
}

void HexGridBody::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Reports the byte without selecting it; the highlight moves when setSelection() is called.
    if (const std::optional<qsizetype> offset = offsetAt(event->position().toPoint()))
        emit view_.byteClicked(*offset);
}

void HexGridBody::scrollContentsBy(int, int)
{
    // paintEvent() works out positions from the scroll bar values, so a repaint is all that
    // scrolling needs.
    viewport()->update();
}

} // namespace Quorvane
