/*
 * Draws the selected node's path as a row of clickable steps behind a fixed chip that calls the
 * supplied prompt callback. The constructor builds the chip and an empty segment container once,
 * then hands over to refresh(), which reads the mode and selected path from the controller and
 * fills the container. Clicks on a step go back to the controller as a navigation request. The row
 * doesn't watch the controller itself, so its owner must call refresh() after a change.
 */
#include "Quorvane/Panes/PathStatusRow.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Core/Inspectors/StructurePaths.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/CommandKeys.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QString rgba(QColor colour, double alpha)
{
    // Each arg() fills the lowest marker left, so the order here is red, green, blue, alpha. Alpha
    // is a fraction from 0 to 1: black at 0.22 gives "rgba(0,0,0,0.22)".
    return u"rgba(%1,%2,%3,%4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

} // namespace

PathStatusRow::PathStatusRow(
    DocumentWindowController& controller, std::function<void()> promptForPath, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , promptForPath_(std::move(promptForPath))
{
    setObjectName(u"pathStatusRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor accent = palette().color(QPalette::Highlight);
    chip_ = new QPushButton(u"Path:"_s, this);
    chip_->setObjectName(u"pathChip"_s);
    chip_->setFlat(true);
    chip_->setCursor(Qt::PointingHandCursor);
    QFont chipFont = chip_->font();
    chipFont.setPointSize(11);
    chipFont.setWeight(QFont::DemiBold);
    chip_->setFont(chipFont);
    chip_->setStyleSheet(u"QPushButton { padding: 2px 7px; border-radius: 4px; background: %1;"
                         " border: 0.5px solid %2; }"_s.arg(rgba(accent, 0.22), rgba(accent, 0.45)));
    connect(chip_, &QPushButton::clicked, this, [this] {
        if (promptForPath_)
            promptForPath_();
    });
    row->addWidget(chip_);
    segments_ = new QWidget(this);
    segmentLayout_ = new QHBoxLayout(segments_);
    segmentLayout_->setContentsMargins(0, 0, 0, 0);
    segmentLayout_->setSpacing(2);
    row->addWidget(segments_);
    // Nothing is recorded as shown yet, so this first call gets past the unchanged check even when
    // no node is selected.
    refresh();
}

QList<QPushButton*> PathStatusRow::segmentButtons() const
{
    // Child order is creation order, which matches the layout; the separators are labels, so the
    // type filter leaves them out.
    return segments_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

void PathStatusRow::refresh()
{
    const AppMode mode = controller_.view().effectiveMode();
    const std::optional<QString>& selected = controller_.view().activeDocument().selectedNodePath();
    const QString shortcut = commandKeysText(CommandId::openPathPrompt);
    chip_->setToolTip(mode == AppMode::json ? u"Click to enter a JSONPath expression ("_s + shortcut + u')'
                                            : u"Click to enter an XPath expression ("_s + shortcut + u')');
    // The outer optional means "never built", the inner one "no node selected". Mode counts too,
    // because it picks the parser for the same text.
    if (shownPath_ && *shownPath_ == selected && shownMode_ == mode)
        return;
    shownPath_ = selected;
    shownMode_ = mode;
    // A segment's own click rebuilds the row: its button goes only once the click is over.
    while (QLayoutItem* item = segmentLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detaching at once keeps segmentButtons() from returning old buttons that still await
            // deletion.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it leaves its widget alone.
        delete item;
    }
    if (!selected)
        return;
    const std::vector<PathSegment> segments = mode == AppMode::json
        ? StructurePaths::parseJSONPathSegments(*selected)
        : StructurePaths::parseXMLPathSegments(*selected);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    const QColor accent = palette().color(QPalette::Highlight);
    for (const PathSegment& segment : segments) {
        if (!segment.separator.isEmpty()) {
            auto* separator = new QLabel(segment.separator, segments_);
            separator->setFont(mono);
            separator->setForegroundRole(QPalette::PlaceholderText);
            segmentLayout_->addWidget(separator);
        }
        auto* button = new QPushButton(literalTitle(segment.label), segments_);
        button->setFont(mono);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(u"Jump to "_s + segment.partial);
        // The resting border is transparent but as wide as the hover one, so hovering changes
        // colours without shifting the text.
        button->setStyleSheet(
            u"QPushButton { padding: 1px 4px; border-radius: 3px; color: %1; background: %2;"
            " border: 0.5px solid %3; }"
            " QPushButton:hover { background: %4; border: 0.5px solid %5; }"_s.arg(
                accent.name(), rgba(accent, 0.06), rgba(accent, 0), rgba(accent, 0.18), rgba(accent, 0.5)));
        // The partial path is captured by copy because the segment list ends with this call, while
        // the button lives on.
        connect(button, &QPushButton::clicked, this,
            [this, partial = segment.partial] { controller_.inspectors().navigateToPath(partial); });
        segmentLayout_->addWidget(button);
    }
}

} // namespace Quorvane
