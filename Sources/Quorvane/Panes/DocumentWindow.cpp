#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/LiteralTitle.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/FlowRowLayout.h"
#include "Quorvane/Panes/HexEditorView.h"
#include "Quorvane/Panes/HexPane.h"
#include "Quorvane/Panes/PathControlView.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SourceFindPanel.h"
#include "Quorvane/Panes/SourceStatusRow.h"
#include "Quorvane/Panes/TitlebarAccessoryView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

// Ranking and the selected transform's check wait for the same long texts.
static_assert(DocumentWindow::immediateRankingLength == TransformCommands::rankedAtEveryChangeLength);

namespace {

// A pop-up picker that says when it is about to open.
class PopupComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    std::function<void()> aboutToShowPopup;

    void showPopup() override
    {
        if (aboutToShowPopup)
            aboutToShowPopup();
        QComboBox::showPopup();
    }
};

// A shortcut that acts while the window is active, whichever of its controls has the focus.
QShortcut* windowShortcut(const QKeySequence& keys, QWidget* window)
{
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

// The command's keys and, for each on the Return key, the same on the keypad's Enter.
QList<QKeySequence> withKeypadEnter(const QList<QKeySequence>& keys)
{
    QList<QKeySequence> all;
    for (const QKeySequence& sequence : keys) {
        all.append(sequence);
        if (sequence.count() == 1 && sequence[0].key() == Qt::Key_Return)
            all.append(QKeySequence(QKeyCombination(sequence[0].keyboardModifiers(), Qt::Key_Enter)));
    }
    return all;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

DocumentWindow::DocumentWindow(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setWindowTitle(u"Quorvane"_s);
    setMinimumSize(leastWidth, leastHeight);
    resize(820, 620);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = makeHeader();
    layout->addWidget(header_);
    tabBar_ = new QTabBar(this);
    tabBar_->setTabsClosable(true);
    tabBar_->setExpanding(false);
    tabBar_->setDocumentMode(true);
    layout->addWidget(tabBar_);
    topDivider_ = divider(this);
    layout->addWidget(topDivider_);
    // The editor above the rendered preview; either may be alone.
    mainRegion_ = new QSplitter(Qt::Vertical, this);
    mainRegion_->setChildrenCollapsible(false);
    sourcePane_ = new SourceEditorPane(controller_, mainRegion_);
    sourcePane_->setMinimumHeight(80);
    mainRegion_->addWidget(sourcePane_);
    // The rendered preview goes below the editor and the hex pane, each made when a tab first
    // shows it.
    layout->addWidget(mainRegion_, 1);
    errorDivider_ = divider(this);
    layout->addWidget(errorDivider_);
    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(u"errorLine"_s);
    errorLine_->setStyleSheet(u"color: red; padding: 8px;"_s);
    errorLine_->setWordWrap(true);
    errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(errorLine_);
    footerDivider_ = divider(this);
    layout->addWidget(footerDivider_);
    footer_ = makeFooter();
    layout->addWidget(footer_);

    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        if (!rendering_ && index >= 0
            && static_cast<std::size_t>(index) < controller_.view().documents().size())
            controller_.tabs().selectDocument(
                controller_.view().documents()[static_cast<std::size_t>(index)].id());
    });
    connect(tabBar_, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < controller_.view().documents().size())
            controller_.tabs().closeDocument(
                controller_.view().documents()[static_cast<std::size_t>(index)].id());
    });
    tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar_, &QWidget::customContextMenuRequested, this, &DocumentWindow::showTabMenu);
    connect(&controller_, &DocumentWindowController::stateChanged, this, &DocumentWindow::render);
    installShortcuts();
    installSourceCommands();
    connect(&controller_, &DocumentWindowController::beepRequested, this, [] { QApplication::beep(); });
    // Keys go to the text: buttons and the tab row take no focus, by Tab or by click, so typing
    // never lands on them and Space never flips the tab's persistence.
    tabBar_->setFocusPolicy(Qt::NoFocus);
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (!sourcePane_->isAncestorOf(button))
            button->setFocusPolicy(Qt::NoFocus);
    }
    render();
    // Without this Qt gives the focus to the first control in tab order when the window shows.
    focusShownText();
}

bool DocumentWindow::holdsTextFocus(const QWidget* focus) const
{
    return !focus || focus == this || sourcePane_->isAncestorOf(focus)
        || (hexPane_ && hexPane_->isAncestorOf(focus)) || (previewPane_ && previewPane_->isAncestorOf(focus));
}

QWidget* DocumentWindow::shownTextPane() const
{
    if (hexPane_ && !hexPane_->isHidden())
        return hexPane_;
    return sourcePane_->isHidden() ? nullptr : sourcePane_;
}

void DocumentWindow::focusShownText()
{
    if (hexPane_ && shownTextPane() == hexPane_)
        hexPane_->grid()->setFocus();
    else if (shownTextPane() == sourcePane_)
        sourcePane_->editor()->setFocus();
    else if (previewPane_ && !previewPane_->isHidden() && !previewPane_->isAncestorOf(focusWidget()))
        previewPane_->setFocus();
}

HexPane& DocumentWindow::ensureHexPane()
{
    if (!hexPane_) {
        // Most windows never show bytes: the grid is built only for the first tab that does, in
        // the source pane's place.
        hexPane_ = new HexPane(controller_, mainRegion_);
        hexPane_->setMinimumHeight(80);
        hexPane_->hide();
        const int source = mainRegion_->indexOf(sourcePane_);
        mainRegion_->insertWidget(source + 1, hexPane_);
        // It takes the source pane's share of the height, as if it had been there all along.
        QList<int> sizes = mainRegion_->sizes();
        sizes[source + 1] = sizes[source];
        mainRegion_->setSizes(sizes);
        hexPane_->setPathPrompt([this] { sourceCommands_->promptForPath(); });
    }
    return *hexPane_;
}

PreviewPane& DocumentWindow::ensurePreviewPane()
{
    if (!previewPane_) {
        // Its toolbar, title row and body switcher are built only for the first tab that renders.
        previewPane_ = new PreviewPane(controller_, mainRegion_);
        previewPane_->setMinimumHeight(80);
        previewPane_->hide();
        mainRegion_->addWidget(previewPane_);
        previewPane_->setPathPrompt([this] { sourceCommands_->promptForPath(); });
    }
    return *previewPane_;
}

void DocumentWindow::ensureFindPanel()
{
    if (findPanel_)
        return;
    // Made at the first Find; it shows itself from the state it is made with, and follows every
    // later change on its own.
    findPanel_ = new SourceFindPanel(controller_, this);
    findPanel_->setTopAnchor(topDivider_);
    findPanel_->setBottomAnchor(footerDivider_);
}

void DocumentWindow::installShortcuts()
{
    shortcutLayer_ = new ShortcutLayer(this);
    shortcutLayer_->yieldKeysOf(sourcePane_->editor());
    // The rows of the controller's commands; the source commands' and the window's own follow
    // with the source commands. A row without keys needs no binding.
    for (const CommandEntry& command : CommandTable::entries()) {
        const auto* handler = std::get_if<ControllerHandler>(&command.handler);
        if (command.hasRow() && !command.keys.isEmpty() && handler)
            shortcutLayer_->bind(command.id, [this, run = *handler] { run(controller_); });
    }
}

QWidget* DocumentWindow::makeHeader()
{
    auto* header = new QWidget(this);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(6);
    // The controls continue on a second line rather than being cut in a narrow window.
    auto* controls = new FlowRowLayout(12);
    rows->addLayout(controls);

    openButton_ = new QToolButton(header);
    openButton_->setObjectName(u"openButton"_s);
    // Our own: the theme's is read by a reader that loads every image plugin to ask about it.
    openButton_->setIcon(TitlebarAccessoryView::picture(u"folder.open"_s));
    openButton_->setToolTip(u"Open a file (%1)"_s.arg(commandKeysText(CommandId::openFile)));
    connect(
        openButton_, &QToolButton::clicked, this, [this] { controller_.files().handleOpenFileCommand(); });
    controls->addWidget(openButton_);
    reopenInHexButton_ = new QToolButton(header);
    reopenInHexButton_->setObjectName(u"reopenInHexButton"_s);
    reopenInHexButton_->setIcon(TitlebarAccessoryView::picture(u"doc-viewfinder"_s));
    reopenInHexButton_->setToolTip(u"Reopen the current file in Hex mode using exact on-disk bytes"_s);
    connect(reopenInHexButton_, &QToolButton::clicked, this,
        [this] { controller_.files().reloadCurrentFileAsBinary(); });
    controls->addWidget(reopenInHexButton_);
    for (QToolButton* button : { openButton_, reopenInHexButton_ })
        button->setFocusPolicy(Qt::NoFocus);

    persistenceButton_ = new QPushButton(header);
    persistenceButton_->setObjectName(u"persistenceButton"_s);
    controls->addWidget(persistenceButton_);
    connect(
        persistenceButton_, &QPushButton::clicked, this, [this] { controller_.tabs().togglePersistence(); });

    makeByteControls(header, controls);

    // Each caption and its picker form one control: the tooltip and the disabled state cover both.
    auto* modeGroup = new QWidget(header);
    modeGroup->setObjectName(u"modeGroup"_s);
    auto* modeRow = new QHBoxLayout(modeGroup);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->addWidget(secondaryLabel(u"Mode:"_s, modeGroup));
    modePicker_ = new QComboBox(modeGroup);
    modePicker_->setObjectName(u"modePicker"_s);
    modePicker_->setFixedWidth(130);
    for (const AppMode mode : allAppModes)
        modePicker_->addItem(displayName(mode), rawValue(mode));
    modeRow->addWidget(modePicker_);
    controls->addWidget(modeGroup);

    transformGroup_ = new QWidget(header);
    transformGroup_->setObjectName(u"transformGroup"_s);
    transformGroup_->setToolTip(
        u"Pick a transform to run on the editor contents (or selection); applied with %1 (%2 to focus)"_s.arg(
            commandKeysText(CommandId::applyTransform), commandKeysText(CommandId::shortcutTransform)));
    auto* transformRow = new QHBoxLayout(transformGroup_);
    transformRow->setContentsMargins(0, 0, 0, 0);
    transformRow->addWidget(secondaryLabel(u"Transform:"_s, transformGroup_));
    auto* picker = new PopupComboBox(transformGroup_);
    picker->aboutToShowPopup = [this] {
        if (transformListPending_) {
            transformListPending_ = false;
            fillTransformPicker(controller_.transforms().transformChoices());
        }
    };
    transformPicker_ = picker;
    transformPicker_->setObjectName(u"transformPicker"_s);
    // The picker gives way at narrow widths, eliding its entry, instead of losing its arrow.
    transformPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    transformPicker_->setMinimumContentsLength(12);
    transformPicker_->setMinimumWidth(180);
    transformRow->addWidget(transformPicker_, 1);
    // The picker takes its line's spare width.
    transformGroup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    controls->addWidget(transformGroup_);

    convertButton_ = new QPushButton(u"Convert to UTF-8"_s, header);
    convertButton_->setObjectName(u"convertButton"_s);
    convertButton_->setToolTip(
        u"Keep text as-is but switch the working encoding to UTF-8. Save to write bytes as UTF-8."_s);
    connect(convertButton_, &QPushButton::clicked, this, [this] { controller_.files().convertToUTF8(); });
    controls->addWidget(convertButton_);

    applyButton_ = new QPushButton(u"Apply"_s, header);
    applyButton_->setObjectName(u"applyButton"_s);
    applyButton_->setIcon(
        TitlebarAccessoryView::symbol(u"wand.and.stars"_s, palette().color(QPalette::ButtonText)));
    controls->addWidget(applyButton_);

    controls->addWidget(hexSwitch_);

    hideRawSwitch_ = new QCheckBox(u"Hide Raw"_s, header);
    hideRawSwitch_->setObjectName(u"hideRawSwitch"_s);
    hideRawSwitch_->setForegroundRole(QPalette::PlaceholderText);
    hideRawSwitch_->setToolTip(
        u"Hide the source pane and show only the rendered view (%1 toggles, %2 force-shows)"_s.arg(
            commandKeysText(CommandId::toggleHideRaw), commandKeysText(CommandId::showRaw)));
    connect(hideRawSwitch_, &QCheckBox::clicked, this, [this](bool on) {
        if (!rendering_ && on != controller_.view().activeDocument().hideRaw())
            controller_.editing().toggleHideRaw();
    });
    controls->addWidget(hideRawSwitch_);

    connect(modePicker_, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<AppMode> mode = appModeFromRawValue(modePicker_->itemData(index).toString()))
            controller_.setMode(*mode);
    });
    connect(transformPicker_, &QComboBox::activated, this, [this](int index) {
        const QString id = transformPicker_->itemData(index).toString();
        controller_.transforms().setSelectedTransformId(
            id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    connect(applyButton_, &QPushButton::clicked, this, [this] { controller_.transforms().applyTransform(); });
    // Ctrl+Return presses Apply whenever it is enabled, wherever the focus is.
    for (const QKeySequence& keys : withKeypadEnter(commandKeys(CommandId::applyTransform))) {
        connect(windowShortcut(keys, this), &QShortcut::activated, this, [this] {
            if (applyButton_->isEnabled())
                controller_.transforms().applyTransform();
        });
    }

    rows->addWidget(makeFileRow(header));
    return header;
}

void DocumentWindow::makeByteControls(QWidget* header, FlowRowLayout* controls)
{
    specMenuButton_ = new QToolButton(header);
    specMenuButton_->setObjectName(u"reparseMenu"_s);
    specMenuButton_->setText(u"Re-parse"_s);
    specMenuButton_->setIcon(QIcon::fromTheme(u"view-refresh"_s));
    specMenuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    specMenuButton_->setPopupMode(QToolButton::InstantPopup);
    specMenuButton_->setToolTip(u"Re-run Korvid using a specific format spec (for mis-detected files)"_s);
    auto* menu = new QMenu(specMenuButton_);
    // Filled as it opens, from the engine's formats.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const QString& format : controller_.korvid().availableKorvidFormats())
            connect(menu->addAction(literalTitle(format)), &QAction::triggered, this,
                [this, format] { controller_.korvid().reparseKorvid(format); });
        menu->addSeparator();
        connect(menu->addAction(u"Auto-detect"_s), &QAction::triggered, this,
            [this] { controller_.korvid().reparseKorvid(std::nullopt); });
    });
    specMenuButton_->setMenu(menu);
    controls->addWidget(specMenuButton_);

    hexSwitch_ = new QCheckBox(u"Hex"_s, header);
    hexSwitch_->setObjectName(u"hexSwitch"_s);
    hexSwitch_->setForegroundRole(QPalette::PlaceholderText);
    hexSwitch_->setToolTip(u"Show the source as a hex byte grid (%1 on, %2 off)"_s.arg(
        commandKeysText(CommandId::enterHex), commandKeysText(CommandId::exitHex)));
    connect(hexSwitch_, &QCheckBox::clicked, this, [this](bool on) {
        if (!rendering_)
            controller_.hex().setHexView(on);
    });
}

QWidget* DocumentWindow::makeFileRow(QWidget* parent)
{
    fileRow_ = new QWidget(parent);
    fileRow_->setObjectName(u"fileRow"_s);
    auto* row = new QHBoxLayout(fileRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* caption = secondaryLabel(u"File:"_s, fileRow_);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    caption->setFont(small);
    row->addWidget(caption);
    filePath_ = new QLabel(fileRow_);
    filePath_->setObjectName(u"filePath"_s);
    filePath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filePath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(filePath_, 1);
    encodingBadge_ = new QLabel(fileRow_);
    encodingBadge_->setObjectName(u"encodingBadge"_s);
    encodingBadge_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    encodingBadge_->setStyleSheet(u"padding: 2px 6px; border-radius: 4px; background: palette(button);"_s);
    encodingBadge_->setToolTip(u"Loaded encoding for this text document"_s);
    row->addWidget(encodingBadge_);
    dirtyMarker_ = new QLabel(u"\u2022"_s, fileRow_);
    dirtyMarker_->setObjectName(u"dirtyMarker"_s);
    dirtyMarker_->setStyleSheet(u"font-weight: bold; color: palette(highlight);"_s);
    dirtyMarker_->setToolTip(u"Unsaved changes"_s);
    row->addWidget(dirtyMarker_);
    return fileRow_;
}

void DocumentWindow::setPathControl(PathControlView* control)
{
    if (pathControl_ || !control)
        return;
    pathControl_ = control;
    // The layout hands back the plain label's item; it is ours to delete.
    delete fileRow_->layout()->replaceWidget(filePath_, control);
    filePath_->hide();
    render();
}

QWidget* DocumentWindow::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    saveButton_ = new QPushButton(u"Save"_s, footer);
    saveButton_->setObjectName(u"saveButton"_s);
    connect(saveButton_, &QPushButton::clicked, this, [this] { controller_.files().save(); });
    row->addWidget(saveButton_);
    auto* saveAs = new QPushButton(u"Save As\u2026"_s, footer);
    saveAsButton_ = saveAs;
    saveAs->setObjectName(u"saveAsButton"_s);
    saveAs->setToolTip(u"Save to a new file (%1)"_s.arg(commandKeysText(CommandId::saveFileAs)));
    connect(saveAs, &QPushButton::clicked, this, [this] { controller_.files().saveFileAs(); });
    row->addWidget(saveAs);
    auto* undo = new QPushButton(u"Undo"_s, footer);
    undo->setObjectName(u"UndoButton"_s);
    undo->setToolTip(u"Undo last edit in the source pane (same as %1 when the editor is focused)"_s.arg(
        QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    connect(undo, &QPushButton::clicked, this,
        [this] { controller_.editing().callEditor(&SourceEditorPort::requestUndo); });
    row->addWidget(undo);
    revertButton_ = new QPushButton(u"Revert All"_s, footer);
    revertButton_->setObjectName(u"revertAllButton"_s);
    connect(revertButton_, &QPushButton::clicked, this, [this] { controller_.files().revertAll(); });
    row->addWidget(revertButton_);
    row->addStretch(1);

    using Button = DocumentWindowController::ReturnButton;
    for (const Button kind : controller_.returnButtons()) {
        QPushButton* button = nullptr;
        switch (kind) {
        case Button::cancel:
            button = new QPushButton(u"Cancel"_s, footer);
            button->setToolTip(u"Close Quorvane without returning any text to the caller"_s);
            connect(button, &QPushButton::clicked, this, [this] { controller_.cancel(); });
            break;
        case Button::copy:
            button = new QPushButton(u"Copy"_s, footer);
            button->setToolTip(u"Copy the editor contents to the clipboard and close"_s);
            copyButton_ = button;
            connect(button, &QPushButton::clicked, this, [this] { controller_.copy(); });
            break;
        case Button::pasteBack:
            button = new QPushButton(u"Paste Back"_s, footer);
            button->setToolTip(u"Send the editor contents back to the calling app as a paste"_s);
            button->setDefault(true);
            pasteBackButton_ = button;
            connect(button, &QPushButton::clicked, this, [this] { controller_.pasteBack(); });
            break;
        }
        button->setObjectName(button->text().remove(u' ') + u"Button"_s);
        row->addWidget(button);
    }
    // Only Paste Back answers Return; the other buttons must not become the default on focus.
    for (QPushButton* button : footer->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    return footer;
}

void DocumentWindow::showTabMenu(const QPoint& position)
{
    const int index = tabBar_->tabAt(position);
    if (index < 0 || static_cast<std::size_t>(index) >= controller_.view().documents().size())
        return;
    const QuorvaneDocumentState& tab = controller_.view().documents()[static_cast<std::size_t>(index)];
    const QUuid id = tab.id();
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    connect(menu.addAction(u"Close"_s), &QAction::triggered, this,
        [this, id] { controller_.tabs().closeDocument(id); });
    QAction* ephemeral = menu.addAction(u"Open in Ephemeral Session"_s);
    ephemeral->setEnabled(tab.currentFileURL().has_value());
    if (tab.currentFileURL())
        ephemeral->setToolTip(
            u"Open "_s + tab.currentFileURL()->fileName() + u" in a separate temporary Quorvane instance"_s);
    connect(ephemeral, &QAction::triggered, this,
        [this, id] { controller_.tabs().openDocumentInEphemeralSession(id); });
    menu.exec(tabBar_->mapToGlobal(position));
}

void DocumentWindow::syncTabBar(const ContentView& view)
{
    // Each tab added, removed or renamed lays out the whole bar again: a closed tab's own is
    // removed and only what changed is set, so an operation costs the same with many tabs.
    static const QString switchTabs = u"\nSwitch tabs with %1 / %2"_s.arg(
        commandKeysText(CommandId::nextDocument), commandKeysText(CommandId::previousDocument));
    QSet<QUuid> open;
    for (const QuorvaneDocumentState& document : view.documents())
        open.insert(document.id());
    for (int position = tabBar_->count() - 1; position >= 0; --position) {
        if (!open.contains(tabBar_->tabData(position).toUuid()))
            tabBar_->removeTab(position);
    }
    while (tabBar_->count() > static_cast<int>(view.documents().size()))
        tabBar_->removeTab(tabBar_->count() - 1);
    for (std::size_t index = 0; index < view.documents().size(); ++index) {
        const QuorvaneDocumentState& document = view.documents()[index];
        const QString label = literalTitle(ContentView::displayName(document))
            + (document.isDirty() ? u" \u2022"_s : QString());
        const int position = static_cast<int>(index);
        if (position >= tabBar_->count()) {
            tabBar_->addTab(label);
            for (const QTabBar::ButtonPosition side : { QTabBar::LeftSide, QTabBar::RightSide }) {
                if (QWidget* close = tabBar_->tabButton(position, side))
                    close->setToolTip(u"Close document"_s);
            }
        } else if (tabBar_->tabText(position) != label) {
            tabBar_->setTabText(position, label);
        }
        if (tabBar_->tabData(position).toUuid() != document.id())
            tabBar_->setTabData(position, document.id());
        const QString tip
            = (document.currentFileURL() ? document.currentFileURL()->toLocalFile() : u"Untitled document"_s)
            + switchTabs;
        if (tabBar_->tabToolTip(position) != tip)
            tabBar_->setTabToolTip(position, tip);
    }
}

void DocumentWindow::render()
{
    const QScopedValueRollback guard(rendering_, true);
    renderSourceCommands();
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const bool zephkeys = view.effectiveMode() == AppMode::zephkeys;

    modePicker_->setCurrentIndex(modePicker_->findData(rawValue(tab.mode())));
    modePicker_->parentWidget()->setEnabled(!tab.isKorvidFile());
    modePicker_->parentWidget()->setToolTip(tab.isKorvidFile()
            ? u"Mode is set by Korvid (JSON metadata or HTML for OneNote)"_s
            : u"Choose how the editor parses and previews the content (%1)"_s.arg(
                commandKeysText(CommandId::shortcutMode)));

    transformGroup_->setVisible(!zephkeys);
    const std::optional<QString> selected = tab.selectedTransformId();
    // Ranking a long text on every keystroke would stall typing: its list waits for the popup.
    transformListPending_ = tab.editor().size() > immediateRankingLength;
    fillTransformPicker(transformListPending_ ? std::vector<TransformChoice> {}
                                              : controller_.transforms().transformChoices());

    convertButton_->setVisible(controller_.files().canConvertToUTF8());
    applyButton_->setText(zephkeys ? u"Run Keys"_s : u"Apply"_s);
    // A transform in the hex view would rewrite the hidden text.
    applyButton_->setEnabled(
        (zephkeys || selected.has_value()) && controller_.transforms().canApplyTransform());
    applyButton_->setToolTip((zephkeys ? u"Run the keys command into the scratch pane (%1)"_s
                                       : u"Apply the selected transform (%1)"_s)
                                 .arg(commandKeysText(CommandId::applyTransform)));

    reopenInHexButton_->setVisible(!tab.hexViewEnabled() && tab.currentFileURL().has_value());
    fileRow_->setVisible(tab.currentFileURL().has_value());
    if (tab.currentFileURL()) {
        const QString path = QDir::toNativeSeparators(tab.currentFileURL()->toLocalFile());
        filePath_->setText(path);
        filePath_->setToolTip(path);
    }
    if (pathControl_)
        pathControl_->setUrl(tab.currentFileURL());
    // The badge shows the encoding exactly while there is one to convert from.
    encodingBadge_->setVisible(controller_.files().canConvertToUTF8());
    encodingBadge_->setText(rawValue(tab.sourceTextEncoding()));
    dirtyMarker_->setVisible(tab.isDirty());

    syncTabBar(view);
    if (tabBar_->currentIndex() != view.activeDocumentIndex())
        tabBar_->setCurrentIndex(view.activeDocumentIndex());
    // Immersive preview leaves the rendered view and the error line alone.
    const bool immersive = view.isImmersivePreview();
    header_->setVisible(!immersive);
    tabBar_->setVisible(view.documents().size() > 1 && !immersive);
    topDivider_->setVisible(!immersive);
    footerDivider_->setVisible(!immersive);
    footer_->setVisible(!immersive);

    const bool keep = tab.persistence() == QuorvaneDocumentPersistence::restorable;
    // The icon is drawn from its outline only when the title changes, not at every keystroke.
    if (const QString title = keep ? u"Keep"_s : u"Ephemeral"_s; persistenceButton_->text() != title) {
        persistenceButton_->setText(title);
        persistenceButton_->setIcon(TitlebarAccessoryView::symbol(
            keep ? u"pin"_s : u"bolt.slash"_s, palette().color(QPalette::ButtonText)));
    }
    persistenceButton_->setToolTip(keep
            ? u"This tab will be restored on next launch. Click to make it ephemeral."_s
            : u"This tab will not be saved in session restore. Click to keep it in session."_s);

    saveButton_->setToolTip(tab.currentFileURL()
            ? u"Save to %1 (%2)"_s.arg(tab.currentFileURL()->fileName(), commandKeysText(CommandId::saveFile))
            : u"No file yet \u2014 Save will prompt for a location (%1)"_s.arg(
                commandKeysText(CommandId::saveFile)));
    // While the launch file is read, the tab is empty: nothing may be written or handed back.
    for (QPushButton* button : { saveButton_, saveAsButton_, copyButton_, pasteBackButton_ }) {
        if (button)
            button->setEnabled(controller_.canWriteOrHandBack());
    }
    const bool differs = controller_.shownDiffersFromOriginal();
    revertButton_->setEnabled(differs);
    revertButton_->setToolTip(differs ? u"Restore the editor to its last-opened or last-saved contents"_s
                                      : u"Nothing to revert \u2014 editor matches the original"_s);

    const std::optional<QString> error = tab.lastError();
    errorLine_->setText(error.value_or(QString()));
    errorLine_->setVisible(error.has_value());
    errorDivider_->setVisible(error.has_value());
    setWindowTitle(controller_.title());

    const bool preview = isPreviewCapable(view.effectiveMode());
    hideRawSwitch_->setVisible(preview);
    hideRawSwitch_->setChecked(tab.hideRaw());
    // The keys go to the text or the bytes shown. Hiding the pane that holds them would hand them
    // to the next control, the mode picker, where a typed letter picks a mode; a pane shown again
    // in the preview's place takes them back.
    const bool textFocused = holdsTextFocus(focusWidget());
    const QWidget* const shownBefore = shownTextPane();
    sourcePane_->setVisible(!(preview && tab.hideRaw()) && !tab.hexViewEnabled());
    if (const bool showHex = !(preview && tab.hideRaw()) && tab.hexViewEnabled(); showHex || hexPane_) {
        HexPane& hex = ensureHexPane();
        hex.setVisible(showHex);
        if (showHex)
            hex.render();
    }
    if (const QWidget* focus = focusWidget();
        textFocused && (shownTextPane() != shownBefore || !focus || !focus->isVisibleTo(this)))
        focusShownText();
    hexSwitch_->setChecked(tab.hexViewEnabled());
    // A format-engine file never leaves its bytes; a tab whose file loads shows what it will.
    hexSwitch_->setEnabled(!tab.isKorvidFile() && !tab.sourceFileLoading());
    specMenuButton_->setVisible(tab.isKorvidFile());
    if (preview || previewPane_) {
        PreviewPane& pane = ensurePreviewPane();
        pane.setVisible(preview);
        pane.render();
    }
    if (view.sourceFindPanelVisible)
        ensureFindPanel();
    fitMinimumHeight();
}

void DocumentWindow::fillTransformPicker(const std::vector<TransformChoice>& choices)
{
    const QScopedValueRollback guard(rendering_, true);
    const std::optional<QString> selected = controller_.view().activeDocument().selectedTransformId();
    transformPicker_->clear();
    transformPicker_->addItem(u"\u2014 none \u2014"_s, QString());
    for (const TransformChoice& choice : choices)
        transformPicker_->addItem(choice.displayName, choice.id);
    if (selected && transformPicker_->findData(*selected) < 0) {
        const std::optional<TransformChoice> known = TransformCommands::transformChoice(*selected);
        transformPicker_->addItem(known ? known->displayName : *selected, *selected);
    }
    transformPicker_->setCurrentIndex(selected ? transformPicker_->findData(*selected) : 0);
}

void DocumentWindow::keyPressEvent(QKeyEvent* event)
{
    // Return reaches the window only when no text view took it: it presses the default button.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plainReturn && pasteBackButton_) {
        pasteBackButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocumentWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitMinimumHeight();
}

void DocumentWindow::fitMinimumHeight()
{
    // The stated least height holds the header and the status row on one line each; each further
    // line they need at this width is added, so the editor and the preview never overlap.
    constexpr int oneLine = 100000;
    int extra = 0;
    for (QWidget* rows : { header_, static_cast<QWidget*>(statusRow_) }) {
        if (rows && !rows->isHidden() && rows->hasHeightForWidth())
            extra += std::max(0, rows->heightForWidth(width()) - rows->heightForWidth(oneLine));
    }
    if (minimumHeight() != leastHeight + extra)
        setMinimumHeight(leastHeight + extra);
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // A session that cannot be saved asks first: the window is still there to copy the text out.
    if (!controller_.confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

} // namespace Quorvane
