#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/SharedBytes.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QStackedWidget;

namespace Quorvane {

// Bytes per row; any other stored width counts as 48.
enum class HexWidth { w16 = 16, w32 = 32, w48 = 48, w64 = 64 };
constexpr std::array<HexWidth, 4> allHexWidths { HexWidth::w16, HexWidth::w32, HexWidth::w48, HexWidth::w64 };

// One cell of the hex column; cells past the end pad the last row.
struct HexCell {
    std::uint8_t byte = 0;
    qsizetype offset = 0;
    bool present = false;

    bool operator==(const HexCell&) const = default;
};

class HexGridBody;

// A tab's bytes as a hex dump: a header with the count, the caret or selection and the width
// picker, above rows painted straight from the shared buffer (only the visible ones, with no
// widget or string per row). It never changes the bytes: it reports clicks, the picker and its
// one width fit, and the host writes them into the tab.
class HexEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit HexEditorView(QWidget* parent = nullptr);

    // The host's inputs; each redraws only what changed.
    void setData(const SharedBytes& data);
    void setSelection(IndexRange selection);
    void setWidthBytes(int widthBytes);
    void setZoom(double zoom);
    void setWidthHasBeenAutoset(bool autoset);

    const SharedBytes& data() const { return data_; }
    IndexRange selection() const { return selection_; }
    double zoom() const { return zoom_; }
    // W: the stored width when it is one of the four, else 48.
    int bytesPerRow() const;
    static int effectiveWidth(int widthBytes);
    // The regular monospaced font at 12 × zoom logical pixels.
    static QFont gridFont(double zoom);
    // The widest W of 64, 48, 32 whose row fits `available`, else 16.
    static int fittingWidth(double available, double zoom);
    // The same rule for a given character width.
    static int fittingWidthForCharacter(double available, double characterWidth);

    qsizetype rowCount() const;
    std::vector<HexCell> hexColumn(qsizetype rowOffset) const;
    // The row's text as drawn: hex cells with the group blanks, "|", then the characters.
    QString hexColumnText(qsizetype rowOffset) const;
    QString asciiColumnText(qsizetype rowOffset) const;
    QColor rowBackgroundColor(qsizetype rowOffset) const;
    QColor byteHighlight(qsizetype offset) const;
    // The header's texts.
    QString countText() const;
    QString positionText() const;
    bool positionUsesAccent() const { return selection_.length >= 1; }

    QLabel* countLabel() const { return countLabel_; }
    QLabel* positionLabel() const { return positionLabel_; }
    QComboBox* widthPicker() const { return widthPicker_; }
    QLabel* placeholder() const { return placeholder_; }
    HexGridBody* body() const { return body_; }

signals:
    // A byte was clicked (hex cell or character); padding cells report nothing.
    void byteClicked(qsizetype offset);
    // The picker chose a width; the fit flag is left alone.
    void widthChosen(int widthBytes);
    // The first fit for this tab: store the width and set the flag.
    void widthFitted(int widthBytes);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class HexGridBody;
    void renderHeader();
    void fitIfNeeded(double width);

    SharedBytes data_;
    IndexRange selection_;
    int widthBytes_ = 48;
    double zoom_ = 1.0;
    bool autoset_ = false;
    QLabel* countLabel_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QComboBox* widthPicker_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* placeholder_ = nullptr;
    HexGridBody* body_ = nullptr;
    bool rendering_ = false;
};

// The painted rows: a scroll area that lays out a row from its offset alone, so it needs neither
// a list of rows nor a scan of the data.
class HexGridBody final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit HexGridBody(HexEditorView& view);

    // The byte under a point of the viewport; none over padding, gaps or outside the data.
    std::optional<qsizetype> offsetAt(QPoint viewportPoint) const;
    // Where a byte's hex cell and character are drawn, in viewport coordinates.
    QRectF hexCellRect(qsizetype offset) const;
    QRectF characterRect(qsizetype offset) const;
    // The layout for the current font and width; called when either changes.
    void relayout();
    // Scrolls so the byte's row is in view.
    void ensureVisible(qsizetype offset);
    // The scroll ranges for the current bytes, width and size.
    void updateScrollBars();

signals:
    void widthMeasured(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double cellX(int column) const;
    double characterX(int column) const;

    HexEditorView& view_;
    QFont font_;
    double characterWidth_ = 7;
    int lineHeight_ = 14;
    int ascent_ = 11;
    int rowPitch_ = 17;
    double hexStart_ = 0;
    double barX_ = 0;
    double asciiStart_ = 0;
    double rowWidth_ = 0;
    std::array<QStaticText, 256> cellTexts_;
    std::array<QStaticText, 256> characterTexts_;
};

} // namespace Quorvane
