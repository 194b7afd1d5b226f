#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <vector>

namespace Quorvane {

// The source pane's text widget: a plain-text editor with a line-number ruler on its left, whose
// pastes and drops go to the pane so that their line breaks reach the exact text unchanged.
class SourceTextEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    using Insert = std::function<void(const QString&)>;

    // One number of the ruler: where its visual line starts (viewport y) and the 1-based line.
    struct LineLabel {
        int top = 0;
        qsizetype number = 0;

        bool operator==(const LineLabel&) const = default;
    };

    static constexpr int minimumRulerWidth = 44;

    // `hasLineSeparators` tells whether the text holds a U+2028, so that the ruler looks for them
    // only in texts that have some.
    SourceTextEdit(QWidget* parent, Insert insert, std::function<bool()> hasLineSeparators);

    // The line of the exact text a paragraph belongs to (0-based), when paragraphs are not lines
    // one for one: a long line is shown in several.
    void setLineOfParagraph(std::function<qsizetype(qsizetype)> lineOfParagraph)
    {
        lineOfParagraph_ = std::move(lineOfParagraph);
    }
    // The exact text of the selection, which copies and drags carry instead of the shown one.
    void setSelectedExactText(std::function<QString()> selectedExactText)
    {
        selectedExactText_ = std::move(selectedExactText);
    }
    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const { return lineNumbersShown_; }
    int rulerWidth() const { return rulerWidth_; }
    // A number at every visible visual line, a wrapped line's at each of its parts. LF, CR, CR LF
    // and U+2029 end a paragraph of the editor; U+2028 ends a line inside one.
    std::vector<LineLabel> visibleLineLabels() const;
    // The ruler's width for the largest number it shows.
    static int rulerWidthFor(qsizetype largestNumber);
    // Paints the ruler and widens or narrows it to the largest number painted.
    void paintRuler(QWidget& ruler);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRuler();

    Insert insert_;
    std::function<bool()> hasLineSeparators_;
    std::function<qsizetype(qsizetype)> lineOfParagraph_;
    std::function<QString()> selectedExactText_;
    QWidget* ruler_;
    bool lineNumbersShown_ = false;
    mutable bool lineSeparatorsKnown_ = false;
    mutable bool textHasLineSeparators_ = false;
    int rulerWidth_ = minimumRulerWidth;
};

} // namespace Quorvane
