/*
 * Shows a file's path as a row of flat buttons parted by chevrons, and acts on clicks. Setting a
 * URL rebuilds the row, and middle segments are then hidden, as on each resize, until the rest
 * fits. A click on the last segment copies the path; one on another segment or the ellipsis opens
 * a menu to open, reveal or copy. The clipboard, launcher and revealer may each be null, and the
 * action that needs one then does nothing or falls back.
 */
#include "Quorvane/Panes/PathControlView.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Platform/Clipboard.h"
#include "Platform/ItemRevealer.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Inspectors/PathBreadcrumb.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QToolButton* flatButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont small = button->font();
    // Scales the button's own size: 13 points become 11.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    button->setFont(small);
    return button;
}

} // namespace

PathControlView::PathControlView(Services services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(u"pathControl"_s);
    // Shrinks and grows with the header row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch stays last, as setUrl inserts before it, so the segments are packed at the row's
    // start.
    row->addStretch(1);
}

QSize PathControlView::minimumSizeHint() const
{
    // Zero width lets the layout squeeze the view below what its buttons need; elide() then hides
    // some.
    return { 0, QWidget::minimumSizeHint().height() };
}

void PathControlView::setUrl(const std::optional<QUrl>& url)
{
    if (url == url_)
        return;
    url_ = url;
    setToolTip(PathBreadcrumb::toolTip(url_));
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Deleting a widget also takes it out of the layout, so only the stretch is left and positions
    // count from 0 again.
    for (QWidget* widget : std::vector<QWidget*>(segments_.begin(), segments_.end()))
        delete widget;
    for (QWidget* widget : separators_)
        delete widget;
    delete ellipsis_;
    segments_.clear();
    separators_.clear();
    ellipsis_ = nullptr;
    if (!url_)
        return;
    const std::vector<PathBreadcrumb::Segment> parts = PathBreadcrumb::segments(*url_);
    int position = 0;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            auto* chevron = new QLabel(u"\u203A"_s, this);
            chevron->setForegroundRole(QPalette::PlaceholderText);
            separators_.push_back(chevron);
            row->insertWidget(position++, chevron);
        }
        QToolButton* button = flatButton(literalTitle(parts[index].title), this);
        button->setObjectName(index + 1 == parts.size() ? u"pathFileSegment"_s : u"pathFolderSegment"_s);
        // The captured index stays valid because the buttons are rebuilt whenever the URL changes.
        connect(button, &QToolButton::clicked, this, [this, index] { pathClicked(index); });
        segments_.push_back(button);
        row->insertWidget(position++, button);
        // With two segments or fewer there is no middle to hide. For three, the row is segment,
        // ellipsis, chevron, segment, chevron, segment.
        if (index == 0 && parts.size() > 2) {
            ellipsis_ = flatButton(u"\u2026"_s, this);
            ellipsis_->setObjectName(u"pathEllipsis"_s);
            connect(ellipsis_, &QToolButton::clicked, this, [this] { pathClicked(0); });
            ellipsis_->hide();
            row->insertWidget(position++, ellipsis_);
        }
    }
    elide();
}

void PathControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

// Hides folders from the second on until the row fits; the root and the file always show.
void PathControlView::elide()
{
    if (segments_.empty())
        return;
    // Everything is shown first, so that a view grown wider gets back the segments hidden while it
    // was narrow.
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        segments_[index]->setVisible(true);
        if (index > 0)
            separators_[index - 1]->setVisible(true);
    }
    if (ellipsis_)
        ellipsis_->setVisible(false);
    const auto needed = [this] {
        int total = 0;
        for (QWidget* widget : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Asks isHidden() rather than isVisible(), which is false for every child while the
            // view itself is not shown yet.
            if (!widget->isHidden())
                total += widget->sizeHint().width();
        }
        return total;
    };
    // Of five segments, 1, 2 and 3 can go, in that order, each with the chevron before it; 0 and 4
    // are never hidden. The width is summed anew at each step, with the ellipsis included once it
    // shows.
    for (std::size_t index = 1; index + 1 < segments_.size() && needed() > width(); ++index) {
        segments_[index]->setVisible(false);
        separators_[index - 1]->setVisible(false);
        if (ellipsis_)
            ellipsis_->setVisible(true);
    }
}

void PathControlView::pathClicked(std::size_t index)
{
    if (!url_)
        return;
    // Tested before the menu is made, so a path of a single segment copies too.
    if (index + 1 == segments_.size()) {
        copy(url_->toLocalFile());
        return;
    }
    std::unique_ptr<QMenu> menu = makeMenu();
    QWidget* anchor = this;
    if (index < segments_.size() && segments_[index]->isVisible())
        anchor = segments_[index];
    // exec() returns once the menu is closed, so the chosen action has run before the menu is
    // deleted.
    menu->exec(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
}

std::unique_ptr<QMenu> PathControlView::makeMenu()
{
    if (!url_)
        return {};
    auto menu = std::make_unique<QMenu>(u"File Path"_s, this);
    menu->setObjectName(u"filePathMenu"_s);
    using Action = PathBreadcrumb::MenuEntry::Action;
    for (const PathBreadcrumb::MenuEntry& entry :
        PathBreadcrumb::menuEntries(*url_, services_.home, services_.currentDirectory)) {
        switch (entry.action) {
        case Action::separator:
            menu->addSeparator();
            break;
        case Action::openFile:
            connect(menu->addAction(entry.title), &QAction::triggered, this, &PathControlView::openFile);
            break;
        case Action::reveal:
            connect(menu->addAction(entry.title), &QAction::triggered, this, &PathControlView::reveal);
            break;
        case Action::copy:
            // The text is copied into the handler, which runs after this loop's entry is gone.
            connect(menu->addAction(entry.title), &QAction::triggered, this,
                [this, text = entry.text] { copy(text); });
            break;
        }
    }
    return menu;
}

void PathControlView::copy(const QString& text)
{
    if (!services_.clipboard)
        return;
    try {
        services_.clipboard->setText(text.toStdString());
    } catch (const Platform::ClipboardError&) {
        // Nothing to report to: the breadcrumb has no message line, as before.
    }
}

void PathControlView::openFile()
{
    if (url_ && services_.launcher)
        services_.launcher->startDetached(u"xdg-open"_s, { url_->toLocalFile() });
}

void PathControlView::reveal()
{
    if (!url_)
        return;
    bool shown = false;
    if (services_.revealer) {
        try {
            // Only a returned true counts as shown; false and an exception both lead to opening
            // the parent folder, so /tmp/a/b.txt opens /tmp/a.
            shown = services_.revealer->showItems({ url_->toString(QUrl::FullyEncoded).toStdString() });
        } catch (const std::exception&) {
            shown = false;
        }
    }
    // Without a file manager service, the folder opens in whatever handles folders.
    if (!shown && services_.launcher)
        services_.launcher->startDetached(u"xdg-open"_s, { QFileInfo(url_->toLocalFile()).path() });
}

} // namespace Quorvane
