/*
 * Asks the user for a colour, a path expression, an SVG transform or a file, and gives back the
 * answer as an optional value. Each prompt builds its controls, blocks in exec() until the user
 * answers, and turns anything but acceptance into std::nullopt, so a caller has no dialog to keep
 * or close. The alerts wrap their control with makeAccessoryAlert and take the result while the
 * dialog is still alive. The colour prompt also opens a second window, whose changes go into a
 * local variable of the waiting call.
 */
#include "Quorvane/Panes/SourcePrompts.h"

#include "Quorvane/Core/Preview/SVGTransformPickerTarget.h"
#include "Quorvane/Panes/AccessoryAlert.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvane::SourcePrompts {

namespace {

QColor toQColor(const RGBColor& color)
{
    return QColor::fromRgbF(
        static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue));
}

// The border keeps the swatch visible when its colour matches the dialog's background.
// QColor::name() gives #rrggbb, so an alpha value would not show.
void paintSwatch(QPushButton& swatch, const QColor& color)
{
    swatch.setStyleSheet(u"background-color: %1; border: 1px solid palette(mid);"_s.arg(color.name()));
}

} // namespace

// Tries the four sides in order and takes the first where the picker fits whole. For a prompt at x
// 100 to 499 and a picker 500 wide, the framed width is 540: the right side starts at 511 and
// needs a screen reaching past 1050, while the left side would start at -452 and fails on a screen
// that begins at 0.
QPoint besidePosition(const QRect& prompt, const QSize& size, const QScreen* screen)
{
    // Room for the window frame the desktop adds around the picker.
    constexpr int gap = 12;
    constexpr int frame = 40;
    const QSize framed = size + QSize(frame, frame);
    const QPoint candidates[] = {
        { prompt.right() + gap, prompt.top() },
        { prompt.left() - gap - framed.width(), prompt.top() },
        { prompt.left(), prompt.bottom() + gap },
        { prompt.left(), prompt.top() - gap - framed.height() },
    };
    // With no screen to measure against, the right side is taken unchecked.
    if (!screen)
        return candidates[0];
    const QRect room = screen->availableGeometry();
    for (const QPoint& candidate : candidates) {
        if (room.contains(QRect(candidate, framed)))
            return candidate;
    }
    // No side has room: the picker keeps to the screen's trailing edge.
    return { std::max(room.left(), room.right() - framed.width()), std::max(room.top(), prompt.top()) };
}

// The picker reports through currentColorChanged into `chosen`, which its handler holds by
// reference. `chosen` is therefore declared before `alert`: locals are destroyed in reverse order,
// so the picker, a child of the alert, goes first.
std::optional<RGBColor> chooseColor(QWidget* parent, const RGBColor& initial)
{
    auto* swatch = new QPushButton;
    swatch->setObjectName(u"colorSwatch"_s);
    swatch->setFixedSize(220, 32);
    QColor chosen = toQColor(initial);
    paintSwatch(*swatch, chosen);
    const std::unique_ptr<QDialog> alert
        = makeAccessoryAlert(parent, u"Choose color"_s, QString(), swatch, u"Insert"_s, u"Cancel"_s);
    // The picker is the desktop-independent Qt one, opened beside the alert and bound to the swatch.
    auto* picker = new QColorDialog(chosen, alert.get());
    picker->setOption(QColorDialog::DontUseNativeDialog);
    // Without buttons of its own the picker can't confirm or cancel anything: the alert alone
    // decides whether the colour counts.
    picker->setOption(QColorDialog::NoButtons);
    // The alert must stay usable while the picker is open, and the picker, as the alert's child,
    // is not blocked by it.
    picker->setWindowModality(Qt::NonModal);
    QObject::connect(
        picker, &QColorDialog::currentColorChanged, swatch, [swatch, &chosen](const QColor& color) {
            chosen = color;
            paintSwatch(*swatch, color);
        });
    // Over the prompt, the picker would hide the only Insert button: it stands beside it.
    const auto showBeside = [picker, prompt = alert.get()] {
        // An open picker stays where the user dragged it; one that was closed is placed anew.
        if (!picker->isVisible())
            picker->move(besidePosition(prompt->frameGeometry(), picker->sizeHint(), prompt->screen()));
        picker->show();
        picker->raise();
    };
    QObject::connect(swatch, &QPushButton::clicked, picker, showBeside);
    // Queued, so that it runs in the event loop of exec(), when the alert is on screen and its
    // frame geometry is known.
    QMetaObject::invokeMethod(picker, showBeside, Qt::QueuedConnection);
    if (alert->exec() != QDialog::Accepted)
        return std::nullopt;
    return RGBColor { chosen.redF(), chosen.greenF(), chosen.blueF() };
}

// The text comes back untrimmed and may be empty, so an empty answer differs from a cancelled
// prompt.
std::optional<QString> requestPathExpression(QWidget* parent, const QString& message,
    const QString& informativeText, const QString& text, const QString& placeholder)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(u"pathExpressionField"_s);
    field->setPlaceholderText(placeholder);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    field->setFont(font);
    field->setFixedSize(360, 24);
    // The old expression is selected, so typing replaces it at once.
    field->selectAll();
    const std::unique_ptr<QDialog> alert
        = makeAccessoryAlert(parent, message, informativeText, field, u"Jump"_s, u"Cancel"_s);
    field->setFocus();
    if (alert->exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

std::optional<QString> requestSVGTransform(QWidget* parent)
{
    auto* accessory = new QWidget;
    accessory->setFixedSize(360, 78);
    auto* stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* popup = new QComboBox(accessory);
    popup->setObjectName(u"svgTransformTemplates"_s);
    popup->setFixedSize(360, 26);
    // The position in this table is the index given to choose(), so titles and texts are filled in
    // one loop and must stay in step.
    const std::pair<QString, QString> templates[] = {
        { u"Translate"_s, u"translate(10 10)"_s },
        { u"Rotate"_s, u"rotate(15 72 72)"_s },
        { u"Scale"_s, u"scale(1.25)"_s },
        { u"Skew X"_s, u"skewX(12)"_s },
        { u"Skew Y"_s, u"skewY(12)"_s },
        { u"Matrix"_s, u"matrix(1 0 0 1 0 0)"_s },
        { u"Custom"_s, QString() },
    };
    QStringList texts;
    for (const auto& [title, text] : templates) {
        popup->addItem(title);
        texts << text;
    }
    // The pop-up starts on its first entry without emitting activated, so the field has to start
    // with that entry's text.
    auto* field = new QLineEdit(u"translate(10 10)"_s, accessory);
    field->setObjectName(u"svgTransformField"_s);
    field->setPlaceholderText(u"translate(10 10), rotate(15 72 72), scale(1.25)"_s);
    stack->addWidget(popup);
    stack->addWidget(field);
    auto target = std::make_shared<SVGTransformPickerTarget>(field, texts);
    // activated also comes when the current entry is picked again. The lambda's shared pointer
    // keeps the target alive as long as the connection.
    QObject::connect(popup, &QComboBox::activated, field, [target](int index) { target->choose(index); });
    const std::unique_ptr<QDialog> alert = makeAccessoryAlert(parent, u"Apply SVG transform"_s,
        u"Cursor: updates nearest transformable element. Selection: wraps complete selected elements in a group."_s,
        accessory, u"Apply"_s, u"Cancel"_s);
    field->setFocus();
    if (alert->exec() != QDialog::Accepted)
        return std::nullopt;
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QUrl> chooseImageFile(QWidget* parent, const QString& title, const QString& buttonTitle)
{
    QFileDialog panel(parent, title);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, buttonTitle);
    panel.setMimeTypeFilters(
        { u"image/png"_s, u"image/jpeg"_s, u"image/gif"_s, u"image/webp"_s, u"image/svg+xml"_s,
            u"image/tiff"_s, u"image/bmp"_s, u"image/heif"_s, u"image/vnd.microsoft.icon"_s });
    // Every image type at once first: the panel offers only images.
    QStringList filters = panel.nameFilters();
    QStringList patterns;
    for (const QString& filter : filters) {
        // The last parenthesis opens the patterns, as a description may hold others: "JPEG image
        // (*.jpeg *.jpg)" yields "*.jpeg *.jpg".
        const qsizetype open = filter.lastIndexOf(u'(');
        if (open >= 0)
            patterns << filter.mid(open + 1).chopped(1);
    }
    filters.prepend(u"Images ("_s + patterns.join(u' ') + u')');
    panel.setNameFilters(filters);
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return std::nullopt;
    return panel.selectedUrls().front();
}

std::optional<QUrl> chooseExportLocation(QWidget* parent, const QString& title, const QString& buttonTitle,
    const QUrl& proposed, const std::optional<QString>& suffix)
{
    QFileDialog panel(parent, title);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setLabelText(QFileDialog::Accept, buttonTitle);
    panel.selectUrl(proposed);
    // Without a suffix the panel neither filters nor completes the name. The suffix comes without
    // its dot: "json" gives the filter "*.json", and a typed "data" becomes "data.json", while
    // "data.txt" keeps its own ending.
    if (suffix) {
        panel.setNameFilter(u"*."_s + *suffix);
        panel.setDefaultSuffix(*suffix);
    }
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return std::nullopt;
    return panel.selectedUrls().front();
}

} // namespace Quorvane::SourcePrompts
