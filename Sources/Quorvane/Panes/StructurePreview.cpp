/*
 * Builds the frame that its subclasses draw in: a centred bar of exclusive segments above a stack
 * of pages, the first a read-only text view. A click on a segment hands the tab to the controller.
 * What is drawn comes back from the controller's state: showSegments sets the bar and renderPretty
 * fills the text view. Two remembered values, the view last drawn and the text last set, let a
 * repeated drawing tell what has changed.
 */
#include "Quorvane/Panes/StructurePreview.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"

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
    case PreviewTab::compact:
        return u"Compact"_s;
    case PreviewTab::tree:
        return u"Tree"_s;
    case PreviewTab::pretty:
        return u"Pretty"_s;
    }
    // The switch has no default, so a compiler can warn when a new tab lacks a label; a value
    // outside the enum gets an empty one.
    return {};
}

} // namespace

StructurePreview::StructurePreview(
    DocumentWindowController& controller, const QString& barTooltip, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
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
    for (const PreviewTab tab : { PreviewTab::compact, PreviewTab::tree, PreviewTab::pretty }) {
        auto* segment = new QToolButton(picker);
        segment->setText(segmentLabel(tab));
        segment->setCheckable(true);
        segment->setMinimumWidth(64);
        // The button's id is the tab's own value: the click handler and showSegments both cast it
        // back.
        segments_->addButton(segment, static_cast<int>(tab));
        pickerRow->addWidget(segment);
    }
    // idClicked answers a click, not setChecked, so showSegments can check a button without
    // calling the controller again.
    connect(segments_, &QButtonGroup::idClicked, this,
        [this](int id) { controller_.inspectors().setPreviewTab(static_cast<PreviewTab>(id)); });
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
        // In an exclusive group the checked button ignores setChecked(false). It gives way when
        // the selected one is checked, so the order of the buttons does not matter.
        button->setChecked(tab == selected);
    }
}

// Each call records the view it saw, so a second call in the same drawing answers false. The first
// call of all answers false too, as there is no earlier view to differ from.
bool StructurePreview::showsNewView()
{
    const std::pair shown { controller_.view().selectedDocumentID(),
        controller_.view().activeDocument().previewTab() };
    const bool changed = shownView_ && *shownView_ != shown;
    shownView_ = shown;
    return changed;
}

void StructurePreview::renderPretty(const QString& transformId)
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(13 * controller_.view().zoom);
    // Setting a font lays the whole text out again, so it is done only when the zoom or the system
    // font has changed.
    if (pretty_->font() != mono)
        pretty_->setFont(mono);
    const std::optional<QString> text = controller_.inspectors().previewPrettyText(transformId);
    if (!text) {
        // A worker makes the text; the window redraws when it is done.
        if (shownPretty_ || pretty_->placeholderText().isEmpty()) {
            // Runs once per wait: afterwards no text is held and the placeholder is set, so
            // further drawings leave the view alone.
            shownPretty_.reset();
            pretty_->clear();
            pretty_->setPlaceholderText(u"Formatting\u2026"_s);
        }
        return;
    }
    // The same text as shown, shared with the controller's: nothing to lay out again.
    if (shownPretty_ && shownPretty_->constData() == text->constData()
        && shownPretty_->size() == text->size())
        return;
    // Holding this copy keeps its buffer alive, so an equal address in a later call means the same
    // text and not a freed buffer used again.
    shownPretty_ = *text;
    pretty_->setPlaceholderText({});
    pretty_->setPlainText(*text);
}

} // namespace Quorvane
