#include "Quorvane/Panes/LongLineLayout.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace Quorvane {

namespace {

// A continuing paragraph once placed has its first line above its own top, on the row before.
bool isPlaced(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    return layout && layout->lineCount() > 0 && layout->lineAt(0).y() < 0;
}

constexpr QChar lineSeparator(0x2028);

} // namespace

// What a paragraph's text measures in the document's font, remembered on the paragraph until its
// text or the font changes: the text before its first line separator and after its last; and
// how many line separators it holds, until its text changes.
class ParagraphWidths final : public QTextBlockUserData {
public:
    qreal head = 0;
    qreal tail = 0;
    bool broken = false;
    int generation = -1;
    // Its U+2028s, or -1 when not counted yet.
    int separators = -1;
    // Whether `head` is what laying the text out gives (see FontWidths::exactWidth).
    bool exact = false;
    // Where it starts on its row and the row's top in its own coordinates, known without laying
    // it out while `startGeneration` is the layout's (see LongLineLayout::positionUnplaced).
    qreal start = 0;
    qreal rowTop = 0;
    int startGeneration = -1;
};

namespace {

// Four units to a word: a 50 MB line is looked over at every turn of wrapping off.
bool printableAscii(QStringView text)
{
    constexpr std::uint64_t ones = 0x0001000100010001;
    constexpr std::uint64_t highs = 0x8000800080008000;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype index = 0;
    for (; size - index >= 4; index += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + index, sizeof word);
        // A unit below 0x20 borrows into its top bit; one of 0x7F or more has it set after the add.
        const std::uint64_t below = (word - 0x20 * ones) & ~word;
        const std::uint64_t above = word | (word + (0x8000 - 0x7F) * ones);
        if ((below | above) & highs)
            return false;
    }
    for (; index < size; ++index) {
        if (units[index] < 0x20 || units[index] >= 0x7f)
            return false;
    }
    return true;
}

} // namespace

// Widths from the font without laying the text out. A fixed-pitch font draws printable ASCII at
// one advance a character, and most other letters one glyph each at their own advance; text
// whose characters combine, join or reorder is measured (tabs at the font's own stops: near
// enough).
class FontWidths {
public:
    explicit FontWidths(const QFont& font)
        : font_(font)
        , metrics_(font)
    {
        const qreal x = metrics_.horizontalAdvance(u'x');
        if (x > 0 && metrics_.horizontalAdvance(u'i') == x && metrics_.horizontalAdvance(u'W') == x)
            fixedAdvance_ = x;
    }

    const QFont& font() const { return font_; }

    qreal width(QStringView text) const
    {
        if (const std::optional<qreal> exact = exactWidth(text))
            return *exact;
        return metrics_.horizontalAdvance(text.toString());
    }

    // What laying `text` out gives, when the font tells it a character at a time.
    std::optional<qreal> exactWidth(QStringView text) const
    {
        if (fixedAdvance_ <= 0)
            return std::nullopt;
        if (printableAscii(text))
            return fixedAdvance_ * static_cast<qreal>(text.size());
        if (advances_.empty())
            advances_.assign(0x10000, std::numeric_limits<float>::quiet_NaN());
        qreal width = 0;
        for (const QChar character : text) {
            const char16_t unit = character.unicode();
            float& advance = advances_[unit];
            if (std::isnan(advance))
                advance
                    = standsAlone(unit) ? static_cast<float>(metrics_.horizontalAdvance(QChar(unit))) : -1.f;
            if (advance < 0)
                return std::nullopt;
            width += advance;
        }
        return width;
    }

    const ParagraphWidths& of(QTextBlock block, int generation) const
    {
        auto* widths = dynamic_cast<ParagraphWidths*>(block.userData());
        if (!widths && !block.userData()) {
            widths = new ParagraphWidths;
            block.setUserData(widths);
        }
        ParagraphWidths& measured = widths ? *widths : scratch_;
        if (!widths || widths->generation != generation) {
            const QString text = block.text();
            // Text measured a character at a time holds no line separator: one look does.
            if (const std::optional<qreal> exact = exactWidth(text)) {
                measured.broken = false;
                measured.exact = true;
                measured.head = measured.tail = *exact;
                measured.generation = generation;
                return measured;
            }
            const qsizetype first = text.indexOf(lineSeparator);
            measured.broken = first >= 0;
            measured.exact = first < 0 && shapedAlone(text);
            measured.head = width(QStringView(text).first(first >= 0 ? first : text.size()));
            measured.tail = first >= 0 ? width(QStringView(text).sliced(text.lastIndexOf(lineSeparator) + 1))
                                       : measured.head;
            measured.generation = generation;
        }
        return measured;
    }

    // What `of` answers for a paragraph whose user data is another's: nothing is kept on it.
    const ParagraphWidths& scratch() const { return scratch_; }

private:
    // Whether a paragraph's text, shaped on its own as the font measures it, is as wide as it is
    // when laid out on its row: in a fixed-pitch font, unless a tab takes its width from where on
    // the row it falls, or a right-to-left run turns the paragraph around.
    bool shapedAlone(QStringView text) const
    {
        if (fixedAdvance_ <= 0)
            return false;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar unit = text[at];
            if (unit == u'\t')
                return false;
            char32_t character = unit.unicode();
            if (character < 0x0590)
                continue;
            // Scripts past the first plane run right to left too (Adlam, Kharoshthi).
            if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
                character = QChar::surrogateToUcs4(unit, text[++at]);
            switch (QChar::direction(character)) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return false;
            default:
                break;
            }
        }
        return true;
    }

    // Whether a character is drawn as a glyph of its own at the advance the font gives it,
    // whatever is around it: not a tab, a break, a mark, a joiner, half of a pair or a letter of
    // a script that shapes or runs right to left. Other controls are drawn as boxes, one each;
    // measured together they would each search the fallback fonts again.
    static bool standsAlone(char16_t unit)
    {
        const QChar character(unit);
        if ((unit >= 0x09 && unit <= 0x0d) || character.isSurrogate() || unit == 0xfffc)
            return false;
        if (unit < 0x20 || (unit >= 0x7f && unit < 0xa0))
            return true;
        switch (character.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
            return false;
        default:
            break;
        }
        switch (character.script()) {
        case QChar::Script_Common:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
        case QChar::Script_Armenian:
        case QChar::Script_Georgian:
        case QChar::Script_Han:
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Bopomofo:
            return true;
        case QChar::Script_Hangul:
            // Syllables, not the jamo that make them up.
            return unit >= 0xac00 && unit <= 0xd7a3;
        default:
            return false;
        }
    }

    QFont font_;
    QFontMetricsF metrics_;
    qreal fixedAdvance_ = 0;
    // Each UTF-16 unit's advance once asked, or -1 when it does not stand alone.
    mutable std::vector<float> advances_;
    mutable ParagraphWidths scratch_;
};

namespace {

// Forgets the remembered widths of the paragraphs from `from` to `to`.
void forgetWidths(const QTextDocument& document, int from, int to)
{
    const QTextBlock last = document.findBlock(to);
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        if (auto* widths = dynamic_cast<ParagraphWidths*>(block.userData())) {
            widths->generation = -1;
            widths->separators = -1;
        }
        if (block == last)
            break;
    }
}

} // namespace

namespace {

// What a full relayout announces (a new width, font or wrap mode): every paragraph is laid out
// afresh then.
const QRectF everything(0., 0., 1000000000., 1000000000.);
// What a change of a row announces, told apart from that.
const QRectF changedRows(0., -1., 1000000000., 1000000000.);

} // namespace

namespace {

// Texts up to this long have their rows estimated at once; a longer one a row at a turn of the
// event loop (a few milliseconds).
constexpr int estimatedAtOnce = 8 * LongLineLayout::rowLength;
constexpr qint64 estimatedPerTurn = LongLineLayout::rowLength;
// How long one turn may measure text the font shapes; what is measured is remembered, so the
// next turn goes on from there.
constexpr int measuredPerTurnMs = 20;
constexpr int touchedPerTurnMs = 4;

} // namespace

LongLineLayout::LongLineLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
    , passTimer_(new QTimer(this))
    , touchTimer_(new QTimer(this))
{
    touchTimer_->setSingleShot(true);
    touchTimer_->setInterval(0);
    connect(touchTimer_, &QTimer::timeout, this, [this] {
        // By number: an edit since the last turn may have taken the paragraph it stopped at.
        QTextBlock block = this->document()->findBlockByNumber(touchNext_);
        const QDeadlineTimer deadline(touchedPerTurnMs);
        for (int read = 1; block.isValid(); ++read) {
            block = block.next();
            if (read % 4096 == 0 && deadline.hasExpired())
                break;
        }
        touchNext_ = block.isValid() ? block.blockNumber() : -1;
        if (touchNext_ >= 0)
            touchTimer_->start();
    });
    passTimer_->setSingleShot(true);
    passTimer_->setInterval(0);
    connect(passTimer_, &QTimer::timeout, this, [this] {
        const qreal before = estimatedWidest_;
        estimateSome(estimatedPerTurn);
        if (estimatedWidest_ != before)
            emit documentSizeChanged(documentSize());
    });
    connect(this, &QAbstractTextDocumentLayout::update, this, [this](const QRectF& rect) {
        if (rect == everything) {
            staleFrom_ = 0;
            staleTo_ = this->document()->characterCount();
            ++estimateGeneration_;
            ++startsGeneration_;
        }
    });
}

LongLineLayout::~LongLineLayout() = default;

void LongLineLayout::touchParagraphsSoon()
{
    touchNext_ = 0;
    touchTimer_->start();
}

void LongLineLayout::setContinuesLine(
    ContinuesLine continuesLine, std::function<bool()> hasParts, ParagraphsOfLine paragraphsOfLine)
{
    continuesLine_ = std::move(continuesLine);
    hasParts_ = std::move(hasParts);
    paragraphsOfLine_ = std::move(paragraphsOfLine);
}

bool LongLineLayout::joinsRow(const QTextBlock& block) const
{
    if (!block.isValid() || !continuesLine_ || (hasParts_ && !hasParts_())
        || document()->defaultTextOption().wrapMode() != QTextOption::NoWrap)
        return false;
    // Kept on the paragraph until the paragraphs may have changed: paint and the measures ask
    // part after part of a long row, and a paragraph's number is a walk up the document's tree.
    const int kept = block.userState();
    if (kept >= 0 && kept >> 1 == joinsGeneration_)
        return (kept & 1) != 0;
    const bool joins = continuesLine_(block.blockNumber());
    partsSeen_ = partsSeen_ || joins;
    QTextBlock(block).setUserState(joinsGeneration_ << 1 | (joins ? 1 : 0));
    return joins;
}

void LongLineLayout::forgetJoins()
{
    joinsGeneration_ = (joinsGeneration_ + 1) % (1 << 29);
}

QTextBlock LongLineLayout::rowStart(QTextBlock block) const
{
    if (!joinsRow(block))
        return block;
    // A row of a long line has thousands of parts: its start is looked up, and walked to only
    // while the paragraphs and the text disagree, in the middle of a change.
    if (paragraphsOfLine_) {
        const QTextBlock first = document()->findBlockByNumber(paragraphsOfLine_(block.blockNumber()).first);
        if (first.isValid() && first.position() < block.position() && !joinsRow(first)
            && joinsRow(first.next()))
            return first;
    }
    while (joinsRow(block) && block.previous().isValid())
        block = block.previous();
    return block;
}

QTextBlock LongLineLayout::rowEnd(QTextBlock block) const
{
    if (!block.isValid() || !joinsRow(block.next()))
        return block;
    if (paragraphsOfLine_) {
        const QTextBlock last = document()->findBlockByNumber(paragraphsOfLine_(block.blockNumber()).second);
        if (last.isValid() && last.position() > block.position() && joinsRow(last) && !joinsRow(last.next()))
            return last;
    }
    while (block.isValid() && joinsRow(block.next()))
        block = block.next();
    return block;
}

QTextBlock LongLineLayout::nextRowOfLine(const QTextBlock& part, int linePosition) const
{
    // Asked row after row of one line: its end is looked up once.
    if (lineEndFor_ != linePosition || lineEndGeneration_ != joinsGeneration_ || !lineEnd_.isValid()
        || lineEnd_.position() < part.position()) {
        lineEnd_ = rowEnd(part);
        lineEndFor_ = linePosition;
        lineEndGeneration_ = joinsGeneration_;
    }
    const QTextBlock last = lineEnd_;
    const qint64 boundary
        = (qint64(part.position() - linePosition) / rowLength + 1) * rowLength + linePosition;
    if (boundary >= qint64(last.position()) + last.length())
        return last.next();
    // The part holding the boundary ends the row before, unless it begins right there.
    const QTextBlock holding = document()->findBlock(static_cast<int>(boundary));
    return holding.position() < boundary ? holding.next() : holding;
}

namespace {

// Where the last line of a laid-out paragraph ends.
qreal endOf(const QTextBlock& part)
{
    const QTextLine line = part.layout()->lineAt(part.layout()->lineCount() - 1);
    return line.x() + line.naturalTextWidth();
}

} // namespace

QTextBlock LongLineLayout::lastPlacedWhere(
    const QTextBlock& rowFirst, int linePosition, const std::function<bool(const QTextBlock&)>& holds) const
{
    // The placed parts are the row's first, left to right: halved, not walked.
    const QTextBlock after = nextRowOfLine(rowFirst, linePosition);
    const QTextDocument& text = *document();
    int low = rowFirst.blockNumber();
    int high = after.isValid() ? after.blockNumber() - 1 : text.blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        const QTextBlock part = text.findBlockByNumber(middle);
        if ((isPlaced(part) || unplacedStart(part)) && holds(part))
            low = middle;
        else
            high = middle - 1;
    }
    return text.findBlockByNumber(low);
}

QTextBlock LongLineLayout::lastPlacedWithin(const QTextBlock& rowFirst, int linePosition, qreal right) const
{
    return lastPlacedWhere(
        rowFirst, linePosition, [this, right](const QTextBlock& part) { return *startOnRow(part) < right; });
}

std::pair<QTextBlock, QTextBlock> LongLineLayout::shownOfRow(
    const QTextBlock& rowFirst, int linePosition, qreal left, qreal right) const
{
    const QTextBlock after = nextRowOfLine(rowFirst, linePosition);
    // The parts left of the view are passed over by their widths, not laid out.
    positionUpTo(rowFirst, linePosition, left);
    QTextBlock first = lastPlacedWhere(
        rowFirst, linePosition, [this, left](const QTextBlock& part) { return *endOnRow(part) < left; });
    if (first != rowFirst || endOnRow(first).value_or(left) < left) {
        if (first.next().isValid() && first.next() != after)
            first = first.next();
    }
    QTextBlock last = lastPlacedWithin(rowFirst, linePosition, right);
    // After the placed parts, the widths from the font tell how many more reach into the view.
    const qreal margin = document()->documentMargin();
    const std::optional<qreal> placedEnd = endOnRow(last);
    qreal end = placedEnd ? *placedEnd : estimatedWidth(last, last, last) - margin;
    for (QTextBlock part = last.next(); part.isValid() && part != after && end < right; part = part.next()) {
        last = part;
        end += estimatedWidth(part, part, part) - 2 * margin;
    }
    if (last.position() < first.position())
        first = last;
    return { first, last };
}

bool LongLineLayout::startsOwnRow(const QTextBlock& block, int rowPosition)
{
    return (block.position() - rowPosition) / rowLength
        > (block.previous().position() - rowPosition) / rowLength;
}

void LongLineLayout::placeAfterPrevious(const QTextBlock& block, int rowPosition) const
{
    QPlainTextDocumentLayout::blockBoundingRect(block);
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const qreal margin = document()->documentMargin();
    if (startsOwnRow(block, rowPosition)) {
        qreal y = 0;
        for (int index = 0; index < layout->lineCount(); ++index) {
            QTextLine line = layout->lineAt(index);
            line.setPosition(QPointF(margin, y));
            y += line.height();
            if (line.leading() < 0)
                y += std::ceil(line.leading());
        }
        const_cast<QTextBlock&>(block).setLineCount(layout->lineCount());
        return;
    }
    const auto [start, top] = rowAfter(block.previous());
    if (std::isnan(start))
        return;
    qreal y = top;
    for (int index = 0; index < layout->lineCount(); ++index) {
        QTextLine line = layout->lineAt(index);
        line.setPosition(QPointF(index == 0 ? start : margin, y));
        y += line.height();
        if (line.leading() < 0)
            y += std::ceil(line.leading());
        widestRow_ = std::max(widestRow_, line.x() + line.naturalTextWidth() + margin);
    }
    // Only the lines below the row count for the vertical scroll.
    const_cast<QTextBlock&>(block).setLineCount(layout->lineCount() - 1);
}

void LongLineLayout::place(const QTextBlock& block) const
{
    if (!block.isValid() || !joinsRow(block) || isPlaced(block))
        return;
    const int row = rowPosition(block);
    // The part itself, and the parts before it back to one whose place is known.
    std::vector<QTextBlock> unplaced;
    QTextBlock earlier = block;
    for (;;) {
        unplaced.push_back(earlier);
        // A row of its own needs nothing before it.
        if (startsOwnRow(earlier, row))
            break;
        earlier = earlier.previous();
        if (!joinsRow(earlier) || isPlaced(earlier) || unplacedStart(earlier))
            break;
    }
    const QSizeF size = documentSize();
    const int lines = document()->lineCount();
    const qreal widest = widestRow_;
    {
        // Laying a part out may tell of a new size, and the editor then measures its scroll
        // range over every paragraph: once per part, the end of a long line took seconds.
        // The size is told once, after the last part.
        const QSignalBlocker quiet(const_cast<LongLineLayout*>(this));
        if (!unplacedStart(earlier))
            QPlainTextDocumentLayout::blockBoundingRect(earlier);
        // The parts before this one take their places from their widths while those are
        // exact: shaping the million characters of a row before its end takes seconds.
        auto part = unplaced.rbegin();
        for (const FontWidths& font = fontWidths(); part + 1 != unplaced.rend(); ++part) {
            if (startsOwnRow(*part, row))
                placeAfterPrevious(*part, row);
            else if (!positionUnplaced(*part, font))
                break;
        }
        for (; part != unplaced.rend(); ++part)
            placeAfterPrevious(*part, row);
    }
    if (lines != document()->lineCount() || widest != widestRow_ || size != documentSize())
        tellSize();
}

QRectF LongLineLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The editor hides the parts of a row it does not paint; they need no layout then.
    if (!block.isValid() || !block.isVisible())
        return {};
    if (!joinsRow(block))
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    ++partsMeasured_;
    if (!isPlaced(block) && (measuring_ > 0 || (walking_ > 0 && !linesRead(block)))) {
        // Nothing is laid out or placed while measuring: a part still being placed answers as
        // it stands.
        if (block.layout()->lineCount() > 0)
            return QPlainTextDocumentLayout::blockBoundingRect(block);
        return unplacedRect(block);
    }
    place(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

QRectF LongLineLayout::unplacedRect(const QTextBlock& block) const
{
    const int row = rowPosition(block);
    // The lines it will take once placed: the row's first line is the paragraph's before it.
    const int separators = separatorFree_ && separatorFree_() ? 0 : separatorsOf(block);
    // As startsOwnRow, without looking either paragraph's position up.
    const int position = positionOf(block);
    const int previousPosition = position - block.previous().length();
    const bool ownRow = (position - row) / rowLength > (previousPosition - row) / rowLength;
    const int lines = separators + (ownRow ? 1 : 0);
    // A count that changed once placed would change the scroll range: one that brings in or
    // takes away a scroll bar would lay the text out again.
    if (block.lineCount() != lines)
        const_cast<QTextBlock&>(block).setLineCount(lines);
    if (lineSpacing_ < 0 || spacedFont_ != document()->defaultFont()) {
        spacedFont_ = document()->defaultFont();
        lineSpacing_ = QFontMetricsF(spacedFont_).lineSpacing();
    }
    const qreal height = lines > 0 ? lines * lineSpacing_ : 0.;
    return { 0., 0., 0., height + (block.next().isValid() ? 0. : document()->documentMargin()) };
}

int LongLineLayout::positionOf(const QTextBlock& block) const
{
    // The scroll range's measure asks every part from the last one up: the one asked before
    // gives this one's position, where looking it up climbs the document's tree.
    if (positioned_.isValid()) {
        if (block == positioned_)
            return positionedAt_;
        if (block.next() == positioned_) {
            positioned_ = block;
            positionedAt_ -= block.length();
            return positionedAt_;
        }
        if (block.previous() == positioned_) {
            positionedAt_ += positioned_.length();
            positioned_ = block;
            return positionedAt_;
        }
    }
    positioned_ = block;
    positionedAt_ = block.position();
    return positionedAt_;
}

int LongLineLayout::separatorsOf(const QTextBlock& block) const
{
    auto* remembered = dynamic_cast<ParagraphWidths*>(block.userData());
    if (!remembered && !block.userData()) {
        remembered = new ParagraphWidths;
        QTextBlock(block).setUserData(remembered);
    }
    int separators = remembered ? remembered->separators : -1;
    if (separators < 0) {
        // Most texts have none: looking for one is several times faster than counting.
        const QString text = block.text();
        separators = text.contains(lineSeparator) ? static_cast<int>(text.count(lineSeparator)) : 0;
        if (remembered) {
            remembered->separators = separators;
            widthsRemembered_ = true;
        }
    }
    return separators;
}

bool LongLineLayout::measuresAlone(const QTextBlock& block) const
{
    if (!joinsRow(block))
        return true;
    return (isPlaced(block) || unplacedStart(block)) && block.position() - rowPosition(block) < rowLength;
}

const QFont& LongLineLayout::estimatedFont() const
{
    // Widths remembered in another font (a zoom) are measured again.
    if (document()->defaultFont() != estimatedFont_) {
        estimatedFont_ = document()->defaultFont();
        ++estimateGeneration_;
    }
    return estimatedFont_;
}

const FontWidths& LongLineLayout::fontWidths() const
{
    const QFont& font = estimatedFont();
    if (!fontWidths_ || fontWidths_->font() != font)
        fontWidths_ = std::make_unique<FontWidths>(font);
    return *fontWidths_;
}

const ParagraphWidths* LongLineLayout::unplacedStart(const QTextBlock& part) const
{
    const auto* widths = dynamic_cast<const ParagraphWidths*>(part.userData());
    if (!widths || widths->startGeneration != startsGeneration_ || widths->generation != estimateGeneration_
        || !part.layout() || part.layout()->lineCount() > 0)
        return nullptr;
    return widths;
}

std::pair<qreal, qreal> LongLineLayout::rowAfter(const QTextBlock& previous) const
{
    if (const ParagraphWidths* at = unplacedStart(previous))
        return { at->start + at->head, at->rowTop };
    const QTextLayout* before = previous.layout();
    if (!before || before->lineCount() == 0)
        return { std::numeric_limits<qreal>::quiet_NaN(), 0. };
    // The previous paragraph's height is where the next one's top lies in its coordinates.
    const QTextLine last = before->lineAt(before->lineCount() - 1);
    const qreal previousHeight = QPlainTextDocumentLayout::blockBoundingRect(previous).height();
    return { last.x() + last.naturalTextWidth(), last.y() - previousHeight };
}

bool LongLineLayout::positionUnplaced(const QTextBlock& part, const FontWidths& font) const
{
    const auto [start, top] = rowAfter(part.previous());
    auto& widths = const_cast<ParagraphWidths&>(font.of(part, estimateGeneration_));
    widthsRemembered_ = true;
    if (std::isnan(start) || !widths.exact || &widths == &font.scratch()) {
        widths.startGeneration = -1;
        return false;
    }
    widths.start = start;
    widths.rowTop = top;
    widths.startGeneration = startsGeneration_;
    if (part.lineCount() != 0)
        QTextBlock(part).setLineCount(0);
    widestRow_ = std::max(widestRow_, start + widths.head + document()->documentMargin());
    return true;
}

std::optional<qreal> LongLineLayout::startOnRow(const QTextBlock& part) const
{
    if (const ParagraphWidths* at = unplacedStart(part))
        return at->start;
    if (isPlaced(part))
        return part.layout()->lineAt(0).x();
    return std::nullopt;
}

std::optional<qreal> LongLineLayout::endOnRow(const QTextBlock& part) const
{
    if (const ParagraphWidths* at = unplacedStart(part))
        return at->start + at->head;
    if (part.layout() && part.layout()->lineCount() > 0)
        return endOf(part);
    return std::nullopt;
}

int LongLineLayout::rowPosition(const QTextBlock& part) const
{
    // Paint and measures ask part after part, down or up: a part next to the one asked before
    // is on its row.
    const QTextBlock previous = part.previous();
    if (lastAsked_.isValid() && (part == lastAsked_ || part.next() == lastAsked_ || previous == lastAsked_)) {
        // the same row
    } else if (!joinsRow(previous)) {
        lastAskedRow_ = previous.position();
    } else {
        lastAskedRow_ = rowStart(part).position();
    }
    lastAsked_ = part;
    return lastAskedRow_;
}

void LongLineLayout::tellSize() const
{
    if (sizeHeld_ > 0)
        sizeChangedMeanwhile_ = true;
    else
        emit const_cast<LongLineLayout*>(this)->documentSizeChanged(documentSize());
}

void LongLineLayout::holdSize() const
{
    ++sizeHeld_;
}

void LongLineLayout::releaseSize() const
{
    if (--sizeHeld_ == 0 && std::exchange(sizeChangedMeanwhile_, false))
        tellSize();
}

void LongLineLayout::beginMeasuring() const
{
    // Positions are only trusted from one paragraph to the next within one measure: the text
    // may change between measures before the layout hears of it.
    if (measuring_++ == 0)
        positioned_ = QTextBlock();
}

void LongLineLayout::endMeasuring() const
{
    --measuring_;
}

void LongLineLayout::beginWalk(std::function<int()> caret) const
{
    if (walking_++ == 0)
        positioned_ = QTextBlock();
    caret_ = std::move(caret);
}

void LongLineLayout::endWalk() const
{
    if (--walking_ == 0)
        caret_ = {};
}

bool LongLineLayout::linesRead(const QTextBlock& part) const
{
    if (!caret_)
        return true;
    // A walk asks part after part: positions follow from the one before, not the document's tree.
    const int position = positionOf(part);
    const int caret = caret_();
    if (caret >= position && caret < position + part.length())
        return true;
    const int row = rowPosition(part);
    return (position - row) / rowLength > (position - part.previous().length() - row) / rowLength;
}

void LongLineLayout::positionUpTo(const QTextBlock& rowFirst, int linePosition, qreal x) const
{
    const QTextBlock after = nextRowOfLine(rowFirst, linePosition);
    QTextBlock part = lastPlacedWhere(rowFirst, linePosition, [](const QTextBlock&) { return true; });
    std::optional<qreal> end = endOnRow(part);
    if (!end || *end >= x)
        return;
    const FontWidths& font = fontWidths();
    for (part = part.next(); part.isValid() && part != after && joinsRow(part) && *end < x;
         part = part.next()) {
        if (part.layout()->lineCount() > 0 || !positionUnplaced(part, font))
            return;
        end = endOnRow(part);
    }
}

QSizeF LongLineLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    if (document()->defaultTextOption().wrapMode() == QTextOption::NoWrap)
        size.setWidth(std::max({ size.width(), widestRow_, estimatedWidest_ }));
    return size;
}

qreal LongLineLayout::estimatedWidth(const QTextBlock& first, QTextBlock from, const QTextBlock& to) const
{
    return *estimatedWidth(first, from, to, QDeadlineTimer(QDeadlineTimer::Forever));
}

std::optional<qreal> LongLineLayout::estimatedWidth(
    const QTextBlock& first, QTextBlock from, const QTextBlock& to, const QDeadlineTimer& deadline) const
{
    const FontWidths& font = fontWidths();
    widthsRemembered_ = true;
    const qreal margin = document()->documentMargin();
    const int rowPosition = first.position();
    qreal widest = 0;
    qreal running = 0;
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        const ParagraphWidths& widths = font.of(block, estimateGeneration_);
        // A row of its own starts at the left margin, as a line separator's next line does.
        if (block == from || block == first || startsOwnRow(block, rowPosition)) {
            widest = std::max(widest, running);
            running = margin + widths.head;
        } else {
            running += widths.head;
        }
        if (widths.broken) {
            widest = std::max(widest, running);
            running = margin + widths.tail;
        }
        if (block == to)
            break;
        if (deadline.hasExpired())
            return std::nullopt;
    }
    return std::max(widest, running) + margin;
}

std::pair<qreal, QTextBlock> LongLineLayout::widestLongRow(QTextBlock block, int end) const
{
    return *widestLongRow(block, end, QDeadlineTimer(QDeadlineTimer::Forever));
}

std::optional<std::pair<qreal, QTextBlock>> LongLineLayout::widestLongRow(
    QTextBlock block, int end, const QDeadlineTimer& deadline) const
{
    qreal widest = 0;
    QTextBlock widestRow;
    for (; block.isValid() && block.position() < end; block = block.next()) {
        if (joinsRow(block) || !joinsRow(block.next()))
            continue;
        const QTextBlock rowLast = rowEnd(block);
        const std::optional<qreal> width = estimatedWidth(block, block, rowLast, deadline);
        if (!width)
            return std::nullopt;
        if (*width > widest) {
            widest = *width;
            widestRow = block;
        }
        block = rowLast;
    }
    return std::pair { widest, widestRow };
}

void LongLineLayout::estimateAllRows(bool measureNow)
{
    if (measureNow && document()->characterCount() <= estimatedAtOnce) {
        if (const auto widest = widestLongRow(document()->firstBlock(), std::numeric_limits<int>::max(),
                QDeadlineTimer(measuredPerTurnMs))) {
            passNext_ = QTextBlock();
            passTimer_->stop();
            std::tie(estimatedWidest_, estimatedWidestRow_) = *widest;
            return;
        }
        // This turn's measuring is spent.
        measureNow = false;
    }
    // Every part's text is looked over (a 50 MB line takes tens of milliseconds): the rows in
    // view first, the rest on later turns. Until then the range is at least as wide as before.
    passNext_ = document()->firstBlock();
    passLine_ = QTextBlock();
    passWidest_ = 0;
    passWidestRow_ = QTextBlock();
    // No row is known to be the widest meanwhile: a change to any estimates them all again.
    estimatedWidestRow_ = QTextBlock();
    if (measureNow)
        estimateSome(estimatedPerTurn);
    else
        passTimer_->start();
}

void LongLineLayout::estimateSome(qint64 units)
{
    if (!passNext_.isValid())
        return;
    // Which paragraphs are parts is known only once a change is through; without wrapping none is.
    settle();
    if (!passNext_.isValid() || !continuesLine_
        || document()->defaultTextOption().wrapMode() != QTextOption::NoWrap) {
        passNext_ = QTextBlock();
        return;
    }
    const QDeadlineTimer deadline(measuredPerTurnMs);
    QTextBlock block = passNext_;
    while (block.isValid() && units > 0) {
        if (!passLine_.isValid()) {
            // Between lines: on to the next one that has parts.
            if (joinsRow(block) || !joinsRow(block.next())) {
                block = block.next();
                --units;
                continue;
            }
            passLine_ = block;
        }
        // One row of the line at a time: a row starts afresh at the left margin.
        const QTextBlock after = nextRowOfLine(block, passLine_.position());
        const QTextBlock last = after.isValid() ? after.previous() : document()->lastBlock();
        const std::optional<qreal> width = estimatedWidth(passLine_, block, last, deadline);
        if (!width)
            break; // this row again on the next turn, its measured parts remembered
        if (*width > passWidest_) {
            passWidest_ = *width;
            passWidestRow_ = passLine_;
        }
        units -= qint64(last.position()) + last.length() - block.position();
        block = after;
        if (!joinsRow(block))
            passLine_ = QTextBlock();
    }
    passNext_ = block;
    if (passNext_.isValid()) {
        estimatedWidest_ = std::max(estimatedWidest_, passWidest_);
        passTimer_->start();
    } else {
        estimatedWidest_ = passWidest_;
        estimatedWidestRow_ = passWidestRow_;
    }
}

void LongLineLayout::estimateRows(const QTextBlock& first, const QTextBlock& last)
{
    const qreal before = estimatedWidest_;
    const int end = last.position() + last.length();
    const bool whole = first == document()->firstBlock() && !last.next().isValid();
    // Changed rows only widen the estimate, unless the widest row itself changed: it may have
    // narrowed or been split. (A text without long lines is not walked at each change.)
    const bool widestChanged = estimatedWidest_ > 0
        && (!estimatedWidestRow_.isValid()
            || (estimatedWidestRow_.position() >= first.position() && estimatedWidestRow_.position() < end));
    if (whole || widestChanged) {
        estimateAllRows();
    } else if (const auto widest = widestLongRow(first, end, QDeadlineTimer(measuredPerTurnMs)); !widest) {
        estimateAllRows(false);
    } else if (widest->first > estimatedWidest_) {
        std::tie(estimatedWidest_, estimatedWidestRow_) = *widest;
    }
    if (estimatedWidest_ != before)
        tellSize();
}

void LongLineLayout::replaceRowFrom(QTextBlock block) const
{
    const int row = rowStart(block).position();
    const FontWidths& font = fontWidths();
    for (block = block.next(); joinsRow(block); block = block.next()) {
        if (block.layout()->lineCount() > 0)
            placeAfterPrevious(block, row);
        else if (!unplacedStart(block) || !positionUnplaced(block, font))
            break;
    }
}

void LongLineLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    lastAsked_ = QTextBlock();
    positioned_ = QTextBlock();
    lineEndFor_ = -1;
    const int blocks = document()->blockCount();
    const QTextBlock changed = document()->findBlock(from);
    const bool withinOne = changed.isValid() && from + charsAdded < changed.position() + changed.length();
    // Typing within a paragraph renumbers none and makes no part of another; a paragraph
    // break taken away within one does.
    const bool renumbered = std::exchange(knownBlocks_, blocks) != blocks;
    if (!withinOne || renumbered)
        forgetJoins();
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    // Also while wrapping, for the rows of a later unwrapped view. (A text never estimated, as a
    // new one, has nothing to forget: no walk over its paragraphs.)
    if (widthsRemembered_)
        forgetWidths(*document(), from, from + charsAdded);
    // A pass over the rows starts again when the change reaches what it has looked at: the
    // widths it kept for the rest make that quick.
    if (passNext_.isValid() && from < passNext_.position() + passNext_.length()) {
        passNext_ = document()->firstBlock();
        passLine_ = QTextBlock();
        passWidest_ = 0;
        passWidestRow_ = QTextBlock();
        passTimer_->start();
    }
    if (!continuesLine_ || document()->defaultTextOption().wrapMode() != QTextOption::NoWrap)
        return;
    if (withinOne && blocks == document()->blockCount()) {
        // Typing within a paragraph: the paragraphs after it on its row move along. They take no
        // height, so the editor would repaint none of them by itself.
        if (joinsRow(changed) || joinsRow(changed.next())) {
            replaceRowFrom(changed);
            widenToRowOf(changed);
            emit update(changedRows);
        }
        return;
    }
    // The paragraphs are renumbered; which of them continue a line is known once the change is
    // through.
    staleFrom_ = staleFrom_ < 0 ? from : std::min(staleFrom_, from);
    staleTo_ = std::max(staleTo_, from + charsAdded);
}

void LongLineLayout::settle()
{
    if (staleFrom_ < 0)
        return;
    // Which paragraphs continue a line is known only now that the change is through.
    forgetJoins();
    const int end = std::min(staleTo_, document()->characterCount() - 1);
    const QTextBlock first = rowStart(document()->findBlock(std::min(staleFrom_, end)));
    const QTextBlock last = rowEnd(document()->findBlock(end));
    staleFrom_ = staleTo_ = -1;
    if (!first.isValid())
        return;
    const int lines = document()->lineCount();
    if (hasParts_ && !hasParts_()) {
        // Every paragraph is a line of its own: only one that was a part needs its line back.
        // A long text filled piece by piece may have millions of new ones to look over.
        for (QTextBlock block = first; partsSeen_ && block.isValid(); block = block.next()) {
            if (block.isVisible() && block.lineCount() == 0) {
                block.clearLayout();
                block.setLineCount(1);
            }
            if (block == last)
                break;
        }
        if (lines != document()->lineCount() || estimatedWidest_ > 0) {
            estimatedWidest_ = 0;
            estimatedWidestRow_ = QTextBlock();
            emit documentSizeChanged(documentSize());
        }
        return;
    }
    int row = first.position();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // Places taken from widths are found again when next asked.
        if (auto* widths = dynamic_cast<ParagraphWidths*>(block.userData()))
            widths->startGeneration = -1;
        if (!joinsRow(block))
            row = block.position();
        if (joinsRow(block)) {
            if (block.layout()->lineCount() > 0 && block.previous().layout()->lineCount() > 0) {
                placeAfterPrevious(block, row);
            } else {
                // Laid out when first shown; until then it takes the lines it will once placed,
                // as a measure counts them: a part that begins a row takes its line. (None for it
                // moved the view's top up by a line for each row above it.)
                block.clearLayout();
                unplacedRect(block);
            }
        } else if (block.isVisible() && block.lineCount() == 0) {
            // Once part of a row, now a line of its own. (Asking other paragraphs for their
            // layout would make one for each.)
            block.clearLayout();
            block.setLineCount(1);
        }
        if (block == last)
            break;
    }
    if (lines != document()->lineCount())
        tellSize();
    estimateRows(first, last);
}

void LongLineLayout::widenToRowOf(const QTextBlock& block)
{
    // Only the row the paragraph is on changed; a row narrowed by typing keeps its width until
    // the rows are estimated again.
    const QTextBlock first = rowStart(block);
    const int rowPosition = first.position();
    QTextBlock from = block;
    while (from != first && !startsOwnRow(from, rowPosition))
        from = from.previous();
    QTextBlock to = block;
    while (joinsRow(to.next()) && !startsOwnRow(to.next(), rowPosition))
        to = to.next();
    const std::optional<qreal> width = estimatedWidth(first, from, to, QDeadlineTimer(measuredPerTurnMs));
    if (!width) {
        // A row not measured yet: the pass measures it between events.
        if (!passNext_.isValid())
            estimateAllRows(false);
    } else if (*width > estimatedWidest_) {
        estimatedWidest_ = *width;
        estimatedWidestRow_ = first;
        emit documentSizeChanged(documentSize());
    }
}

} // namespace Quorvane
