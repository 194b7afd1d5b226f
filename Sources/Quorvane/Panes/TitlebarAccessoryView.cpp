/*
 * Builds the row of title bar buttons and keeps the pin in step with the stored stay-on-top
 * preference. Four buttons only post a command name on the bus; the pin alone writes a setting.
 * Its look is set in one place, setPinned, reached from the constructor, a click, a bus
 * announcement and each showing of the view. The bus and the settings store are held by reference,
 * so both must outlive the view.
 */
#include "Quorvane/Panes/TitlebarAccessoryView.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Panes/CommandKeys.h"

#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// One of the symbols drawn at build time. Read as PNG and nothing else: a reader left to guess, or
// even one told the format, would load every image plugin to ask whether it knows the file better.
QImage symbolImage(const QString& name, int side)
{
    QImageReader reader(u":/quorvane/symbols/%1-%2.png"_s.arg(name).arg(side), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QIcon TitlebarAccessoryView::symbol(const QString& name, const QColor& colour)
{
    QIcon icon;
    // One, two and three times the 16-pixel icon size the buttons use, so that scaled displays
    // have a sharp image to pick.
    for (const int side : { 16, 32, 48 }) {
        const QImage mask = symbolImage(name, side);
        // One missing size gives up the whole icon; the null icon is what makes a button show its
        // fallback text instead.
        if (mask.isNull())
            return {};
        QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tinted);
        // SourceIn keeps the image's alpha and takes the colour from the fill: a pixel with alpha
        // 128 ends as `colour` at about half strength, whatever its own colour was.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colour);
        // Ended here so that the drawing is finished before the image is read into a pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(tinted));
    }
    return icon;
}

QIcon TitlebarAccessoryView::picture(const QString& name)
{
    QIcon icon;
    for (const int side : { 16, 32, 48 }) {
        const QImage image = symbolImage(name, side);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

TitlebarAccessoryView::TitlebarAccessoryView(CommandBus& bus, SettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , bus_(bus)
    , settings_(settings)
{
    setObjectName(u"titlebarAccessory"_s);
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    const auto button = [this, row](const QString& objectName, const QIcon& icon, const QString& fallback,
                            const QString& toolTip) {
        auto* tool = new QToolButton(this);
        tool->setObjectName(objectName);
        tool->setAutoRaise(true);
        // A click must not take the keyboard focus from whatever the user is typing in.
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setIconSize(QSize(16, 16));
        if (icon.isNull())
            tool->setText(fallback);
        else
            tool->setIcon(icon);
        tool->setToolTip(toolTip);
        row->addWidget(tool, 0, Qt::AlignVCenter);
        return tool;
    };
    // Made bare, since its icon and tooltip depend on the state; setPinned fills them in at the
    // end of the constructor, so pin_ must be set before that.
    pin_ = button(u"pinButton"_s, {}, {}, {});
    connect(pin_, &QToolButton::clicked, this, &TitlebarAccessoryView::togglePin);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const std::tuple<QString, QIcon, QString, QString, QStringView> posting[] = {
        { u"findButton"_s, symbol(u"magnifyingglass"_s, secondary), u"Find"_s,
            u"Find (%1)"_s.arg(commandKeysText(CommandId::findShortcut)), QuorvaneMenuAction::findShortcut },
        // Drawn, not themed: the theme's zoom icons read as disabled squares in the title bar.
        { u"zoomOutButton"_s, symbol(u"textformat.size.smaller"_s, secondary), u"\u2212"_s,
            u"Zoom out (%1)"_s.arg(commandKeysText(CommandId::zoomOut)), QuorvaneMenuAction::zoomOut },
        { u"zoomInButton"_s, symbol(u"textformat.size.larger"_s, secondary), u"+"_s,
            u"Zoom in (%1)"_s.arg(commandKeysText(CommandId::zoomInPlus)), QuorvaneMenuAction::zoomIn },
        { u"pathQueryButton"_s, symbol(u"function"_s, secondary), u"fx"_s,
            u"JSONPath / XPath jump (%1)"_s.arg(commandKeysText(CommandId::openPathPrompt)),
            QuorvaneMenuAction::openPathPrompt },
    };
    for (const auto& [objectName, icon, fallback, toolTip, command] : posting) {
        QToolButton* tool = button(objectName, icon, fallback, toolTip);
        // The command is only a view and the table goes with the constructor, so the handler keeps
        // its own copy of the name.
        connect(tool, &QToolButton::clicked, this, [this, name = command.toString()] { bus_.post(name); });
    }
    bus_.observe(QuorvaneMenuAction::stayOnTopChanged, this, [this](const CommandNotification& notification) {
        // The announced value counts only when it is really a bool; anything else, an empty value
        // included, means the stored preference is read again.
        setPinned(notification.object.typeId() == QMetaType::Bool
                ? notification.object.toBool()
                : WindowSettings(settings_, bus_).alwaysOnTop());
    });
    pinned_ = !WindowSettings(settings_, bus_).alwaysOnTop();
    // Draws the pin for the first time, with the stored value: when true is stored, pinned_ is
    // false just before and setPinned gets true.
    setPinned(!pinned_);
}

void TitlebarAccessoryView::showEvent(QShowEvent* event)
{
    // Read again at each showing, so the pin is right even if the preference changed without an
    // announcement reaching this view.
    setPinned(WindowSettings(settings_, bus_).alwaysOnTop());
    QWidget::showEvent(event);
}

// Changes the button and pinned_ only and never writes the setting, so the bus handler can call it
// without setting off another announcement.
void TitlebarAccessoryView::setPinned(bool pinned)
{
    pinned_ = pinned;
    const QColor colour = palette().color(pinned ? QPalette::Highlight : QPalette::PlaceholderText);
    pin_->setIcon(symbol(pinned ? u"pin.fill"_s : u"pin"_s, colour));
    pin_->setProperty("symbol", pinned ? u"pin.fill"_s : u"pin"_s);
    const QString shortcut = menuKeysText(CommandId::stayOnTop);
    pin_->setToolTip(pinned ? u"Unpin (window will not stay on top) %1"_s.arg(shortcut)
                            : u"Pin (keep window on top) %1"_s.arg(shortcut));
}

void TitlebarAccessoryView::togglePin()
{
    WindowSettings settings(settings_, bus_);
    // Negates the stored preference rather than pinned_, so a pin that lags behind the store still
    // flips the real value.
    const bool onTop = !settings.alwaysOnTop();
    // The pin changes before the value is stored; an announcement that follows only sets the same
    // state again.
    setPinned(onTop);
    settings.setAlwaysOnTop(onTop);
}

} // namespace Quorvane
