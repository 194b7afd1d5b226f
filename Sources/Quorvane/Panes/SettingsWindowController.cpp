/*
 * Builds the settings form and the window that holds it. The form takes one snapshot of the stored
 * values as it is constructed, sets each control from it, and from then on the controls write
 * outward: the switches through a WindowSettings made for each change, the two combo boxes and the
 * clear button straight to the store. Controls get their starting value before their signal is
 * connected, so that opening the form writes nothing. The controller wraps the form in a scroll
 * area, then sizes and centres the window once the form can tell its preferred height.
 */
#include "Quorvane/Panes/SettingsWindowController.h"

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Preview/MarkupEscaping.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// The layout is a QVBoxLayout in each box made here; the constructor's static_casts of layout()
// depend on that, so a different layout type would break them.
QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    return box;
}

} // namespace

// Makes a small, dimmed, wrapping label. The text is taken as plain words with backticks, not as
// HTML.
QLabel* SettingsView::note(const QString& text)
{
    auto* label = new QLabel(this);
    // `--mode` reads as code, as the notes' inline Markdown means it.
    static const QRegularExpression code(u"`([^`]+)`"_s);
    // Escaping comes before the code tags go in: the other way round, the tags themselves would be
    // escaped and shown as text. So `--mode` ends up as a code element, while a < in the note
    // stays a visible character.
    QString html = escapedMarkup(text);
    html.replace(code, u"<code>\\1</code>"_s);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    QFont font = label->font();
    // The desktop's text size as 13 is to 11.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// Here `store` is a plain function pointer, so only lambdas without captures fit; they get the
// view as an argument instead. setChecked() comes before connect(), which keeps the starting value
// from being written back as if the user had chosen it.
QCheckBox* SettingsView::windowSwitch(
    const QString& label, const QString& objectName, bool value, void (*store)(SettingsView&, bool))
{
    auto* box = new QCheckBox(label, this);
    box->setObjectName(objectName);
    box->setChecked(value);
    connect(box, &QCheckBox::toggled, this, [this, store](bool on) { store(*this, on); });
    return box;
}

// The values are read with installer_, not with the parameter, which has been moved from by then.
// That works because installer_ is declared before values_ in the class, and members are
// initialised in declaration order; swapping the two fields would read an installer not yet
// constructed.
SettingsView::SettingsView(
    CommandBus& bus, SettingsStore& store, ShellAliasInstaller installer, QWidget* parent)
    : QWidget(parent)
    , bus_(bus)
    , store_(store)
    , installer_(std::move(installer))
    , values_(SettingsValues::read(
          WindowSettings(store, bus), store, RecentFiles(store), installer_.currentStatus()))
{
    setObjectName(u"settingsView"_s);
    setMinimumSize(440, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(10);

    QGroupBox* window = section(u"Window"_s, this);
    // Each entry holds the label, the object name, the starting value and the function that writes
    // a change. The object names are also lookup keys: the update switch is found by its name
    // below, so both places must change together.
    const std::tuple<QString, QString, bool, void (*)(SettingsView&, bool)> windowSwitches[] = {
        { u"Stay on Top (Pin)"_s, u"alwaysOnTop"_s, values_.alwaysOnTop,
            [](SettingsView& view, bool on) { WindowSettings(view.store_, view.bus_).setAlwaysOnTop(on); } },
        { u"Syntax Highlighting in editor"_s, u"syntaxHighlighting"_s, values_.syntaxHighlighting,
            [](SettingsView& view, bool on) {
                WindowSettings(view.store_, view.bus_).setSyntaxHighlighting(on);
            } },
        { u"Word wrap in source editor"_s, u"editorWordWrap"_s, values_.editorWordWrap,
            [](SettingsView& view, bool on) {
                WindowSettings(view.store_, view.bus_).setEditorWordWrap(on);
            } },
        { u"Show line numbers in source editor"_s, u"showLineNumbers"_s, values_.showLineNumbers,
            [](SettingsView& view, bool on) {
                WindowSettings(view.store_, view.bus_).setShowLineNumbers(on);
            } },
        { u"Highlight current source line"_s, u"highlightCurrentLine"_s, values_.highlightCurrentLine,
            [](SettingsView& view, bool on) {
                WindowSettings(view.store_, view.bus_).setHighlightCurrentLine(on);
            } },
        { u"Automatically check for updates"_s, u"automaticUpdateChecks"_s, values_.automaticUpdateChecks,
            [](SettingsView& view, bool on) {
                WindowSettings(view.store_, view.bus_).setAutomaticUpdateChecks(on);
            } },
    };
    for (const auto& [label, objectName, value, write] : windowSwitches)
        window->layout()->addWidget(windowSwitch(label, objectName, value, write));
    // There is no updater: updates come from the package manager, like the menu's disabled item.
    findChild<QCheckBox*>(u"automaticUpdateChecks"_s)->setEnabled(false);
    layout->addWidget(window);

    QGroupBox* defaults = section(u"Invocation defaults"_s, this);
    auto* modeRow = new QFormLayout;
    auto* mode = new QComboBox(this);
    mode->setObjectName(u"defaultMode"_s);
    for (const AppMode appMode : allAppModes)
        mode->addItem(displayName(appMode), rawValue(appMode));
    // Matches by the raw value kept as item data, not by the displayed name, so the wording of the
    // names can change without touching what is stored.
    mode->setCurrentIndex(mode->findData(rawValue(values_.defaultMode)));
    // The activated signal comes from a user's choice only, not from setCurrentIndex(), so showing
    // the stored mode does not write it again.
    connect(mode, &QComboBox::activated, this, [this, mode](int index) {
        store_.setValue(SettingsKeys::defaultMode, mode->itemData(index).toString());
    });
    modeRow->addRow(u"Default Mode"_s, mode);
    // The cast is needed because addLayout() belongs to the box layout, while layout() returns a
    // plain QLayout.
    static_cast<QVBoxLayout*>(defaults->layout())->addLayout(modeRow);
    defaults->layout()->addWidget(
        note(u"Used when a launch doesn't specify `--mode` or a JSON payload mode."_s));
    auto* outputRow = new QFormLayout;
    auto* output = new QComboBox(this);
    output->setObjectName(u"defaultOutput"_s);
    // The title is what the user sees, the second text is what gets stored and looked up again.
    for (const auto& [title, value] : { std::pair { u"Copy only"_s, u"copyOnly"_s },
             std::pair { u"Paste back"_s, u"pasteBack"_s }, std::pair { u"View only"_s, u"viewOnly"_s } })
        output->addItem(title, value);
    // A stored text that is none of the three selects nothing.
    output->setCurrentIndex(output->findData(values_.defaultOutput));
    connect(output, &QComboBox::activated, this, [this, output](int index) {
        store_.setValue(SettingsKeys::defaultOutput, output->itemData(index).toString());
    });
    outputRow->addRow(u"Default Output Behavior"_s, output);
    static_cast<QVBoxLayout*>(defaults->layout())->addLayout(outputRow);
    defaults->layout()->addWidget(
        note(u"Used when no `--output-behavior` flag or JSON payload supplies one."_s));
    layout->addWidget(defaults);

    QGroupBox* files = section(u"Files"_s, this);
    const std::tuple<QString, QString, bool> fileSwitches[] = {
        { u"Open Markdown files with Raw hidden"_s, u"Markdown"_s, values_.hideRawOnOpenMarkdown },
        { u"Open HTML files with Raw hidden"_s, u"HTML"_s, values_.hideRawOnOpenHTML },
        { u"Open SVG files with Raw hidden"_s, u"SVG"_s, values_.hideRawOnOpenSVG },
        { u"Open Mermaid files with Raw hidden"_s, u"Mermaid"_s, values_.hideRawOnOpenMermaid },
    };
    // The kind does two jobs: it completes the object name, as in hideRawOnOpenMarkdown, and it
    // tells setHideRawOnOpen() which preference to write.
    for (const auto& [label, kind, value] : fileSwitches) {
        auto* box = new QCheckBox(label, this);
        box->setObjectName(u"hideRawOnOpen"_s + kind);
        box->setChecked(value);
        // The lambda keeps its own copy of the kind, since the table is a local of the constructor
        // and is gone by the time a box is toggled.
        connect(box, &QCheckBox::toggled, this,
            [this, kind = kind](bool on) { WindowSettings(store_, bus_).setHideRawOnOpen(kind, on); });
        files->layout()->addWidget(box);
    }
    files->layout()->addWidget(note(u"Applies to normal file opens (Open dialog, file manager/Open With). "
                                    u"Stream Deck/CLI launches are unaffected."_s));
    auto* recentRow = new QHBoxLayout;
    recentRow->addWidget(new QLabel(u"Recent files: "_s, this));
    recentCount_ = new QLabel(QString::number(values_.recentCount), this);
    recentCount_->setObjectName(u"recentCount"_s);
    recentCount_->setForegroundRole(QPalette::PlaceholderText);
    recentRow->addWidget(recentCount_);
    recentRow->addStretch(1);
    clearRecent_ = new QPushButton(u"Clear Recent Files"_s, this);
    clearRecent_->setObjectName(u"clearRecentFiles"_s);
    clearRecent_->setEnabled(values_.recentCount > 0);
    // Nothing in this form listens to the store, so the count, its label and the button are
    // brought in line by hand after the key is removed.
    connect(clearRecent_, &QPushButton::clicked, this, [this] {
        store_.remove(SettingsKeys::recentFiles);
        values_.recentCount = 0;
        recentCount_->setText(u"0"_s);
        clearRecent_->setEnabled(false);
    });
    recentRow->addWidget(clearRecent_);
    static_cast<QVBoxLayout*>(files->layout())->addLayout(recentRow);
    layout->addWidget(files);

    QGroupBox* commandLine = section(u"Command Line"_s, this);
    auto* aliasRow = new QHBoxLayout;
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(new QLabel(u"Shell aliases"_s, this));
    // Starts as an empty note for its small, dimmed, wrapping look, then switches to plain text
    // before the status is set, so that characters such as < or & in it are shown as they are.
    aliasStatus_ = note({});
    aliasStatus_->setTextFormat(Qt::PlainText);
    aliasStatus_->setText(values_.shellAliasStatus);
    aliasStatus_->setObjectName(u"shellAliasStatus"_s);
    column->addWidget(aliasStatus_);
    aliasRow->addLayout(column, 1);
    auto* install = new QPushButton(u"Install"_s, this);
    install->setObjectName(u"installAliases"_s);
    // Whatever install() returns becomes the new status line, so a message about a failure would
    // appear in the same place as one about success.
    connect(install, &QPushButton::clicked, this, [this] {
        values_.shellAliasStatus = installer_.install();
        aliasStatus_->setText(values_.shellAliasStatus);
    });
    aliasRow->addWidget(install, 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout*>(commandLine->layout())->addLayout(aliasRow);
    layout->addWidget(commandLine);
    // Takes up spare height, so the sections stay together at the top of a tall window.
    layout->addStretch(1);
}

SettingsWindowController::SettingsWindowController(
    CommandBus& bus, SettingsStore& store, ShellAliasInstaller installer)
    : window_(std::make_unique<QWidget>())
{
    window_->setObjectName(u"settingsWindow"_s);
    window_->setWindowTitle(u"Quorvane Settings"_s);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // A small screen scrolls the form instead of cutting it off.
    auto* scroll = new QScrollArea(window_.get());
    scroll->setObjectName(u"settingsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the scroll area, which makes the notes wrap; with the
    // horizontal bar off, text that did not wrap would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // Made without a parent because setWidget() hands it to the scroll area, which the window
    // owns. view_ is therefore a borrowed pointer, good for as long as window_ lives.
    view_ = new SettingsView(bus, store, std::move(installer));
    scroll->setWidget(view_);
    layout->addWidget(scroll);
    // Escape closes the window as it does a dialog; the window stays made for its next showing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window_.get(), &QWidget::close);
    // Equal minimum and maximum widths fix the width at 460, while the height can still grow from
    // 360.
    window_->setMinimumSize(width, 360);
    window_->setMaximumWidth(width);

    const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const std::optional<double> visible
        = screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt;
    // Asked for only after the form is complete, as the size hint depends on its contents. Without
    // any screen the height is worked out from the form alone.
    const int height = SettingsValues::contentHeight(view_->sizeHint().height(), visible);
    window_->resize(width, height);
    if (screen) {
        // For a 460 by 600 window on an available area of 1920 by 1040 at the origin, the centre
        // is (959, 519) and the window's corner lands at (730, 220).
        QRect frame(QPoint(), window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

// Destroying the window takes the scroll area, the form and the Escape shortcut with it.
SettingsWindowController::~SettingsWindowController() = default;

} // namespace Quorvane
