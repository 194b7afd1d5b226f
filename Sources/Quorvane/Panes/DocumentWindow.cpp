#include "Quorvane/Panes/DocumentWindow.h"

#include "Quorvane/Core/DocumentWindowController.h"
#include "Quorvane/Panes/SourceEditorPane.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

DocumentWindow::DocumentWindow(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    setWindowTitle(u"Quorvane"_s);
    setMinimumSize(620, 440);
    resize(820, 620);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    tabBar_ = new QTabBar(this);
    tabBar_->setTabsClosable(true);
    tabBar_->setExpanding(false);
    tabBar_->setDocumentMode(true);
    layout->addWidget(tabBar_);
    layout->addWidget(divider(this));
    sourcePane_ = new SourceEditorPane(controller_, this);
    layout->addWidget(sourcePane_, 1);
    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(u"errorLine"_s);
    errorLine_->setStyleSheet(u"color: red; padding: 8px;"_s);
    errorLine_->setWordWrap(true);
    errorLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(errorLine_);
    layout->addWidget(divider(this));
    layout->addWidget(makeFooter());

    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        if (!rendering_ && index >= 0 && static_cast<std::size_t>(index) < controller_.view().documents.size())
            controller_.selectDocument(controller_.view().documents[static_cast<std::size_t>(index)].id);
    });
    connect(tabBar_, &QTabBar::tabCloseRequested, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < controller_.view().documents.size())
            controller_.closeDocument(controller_.view().documents[static_cast<std::size_t>(index)].id);
    });
    tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar_, &QWidget::customContextMenuRequested, this, &DocumentWindow::showTabMenu);
    connect(&controller_, &DocumentWindowController::stateChanged, this, &DocumentWindow::render);
    render();
}

QWidget* DocumentWindow::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    row->addWidget(new QLabel(u"Mode"_s, header));
    modePicker_ = new QComboBox(header);
    modePicker_->setObjectName(u"modePicker"_s);
    for (const AppMode mode : allAppModes)
        modePicker_->addItem(displayName(mode), rawValue(mode));
    row->addWidget(modePicker_);

    row->addWidget(new QLabel(u"Transform"_s, header));
    transformPicker_ = new QComboBox(header);
    transformPicker_->setObjectName(u"transformPicker"_s);
    transformPicker_->setMinimumContentsLength(18);
    row->addWidget(transformPicker_, 1);

    applyButton_ = new QPushButton(u"Apply"_s, header);
    applyButton_->setObjectName(u"applyButton"_s);
    applyButton_->setToolTip(u"Apply the selected transform (%1)"_s.arg(QKeySequence(u"Ctrl+Return"_s).toString(QKeySequence::NativeText)));
    row->addWidget(applyButton_);

    persistenceButton_ = new QPushButton(header);
    persistenceButton_->setObjectName(u"persistenceButton"_s);
    row->addWidget(persistenceButton_);
    connect(persistenceButton_, &QPushButton::clicked, this, [this] { controller_.togglePersistence(); });

    connect(modePicker_, &QComboBox::activated, this, [this](int index) {
        if (const std::optional<AppMode> mode = appModeFromRawValue(modePicker_->itemData(index).toString()))
            controller_.setMode(*mode);
    });
    connect(transformPicker_, &QComboBox::activated, this,
            [this](int index) { controller_.setSelectedTransformId(transformPicker_->itemData(index).toString()); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { controller_.applyTransform(); });
    for (const QKeySequence& keys : {QKeySequence(u"Ctrl+Return"_s), QKeySequence(u"Ctrl+Enter"_s)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { controller_.applyTransform(); });
    }
    return header;
}

QWidget* DocumentWindow::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* undo = new QPushButton(u"Undo"_s, footer);
    undo->setObjectName(u"UndoButton"_s);
    undo->setToolTip(u"Undo last edit in the source pane (same as %1 when the editor is focused)"_s.arg(
        QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    connect(undo, &QPushButton::clicked, this, [this] {
        if (controller_.editorSelection().requestUndo)
            controller_.editorSelection().requestUndo();
    });
    row->addWidget(undo);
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
    return footer;
}

void DocumentWindow::showTabMenu(const QPoint& position)
{
    const int index = tabBar_->tabAt(position);
    if (index < 0 || static_cast<std::size_t>(index) >= controller_.view().documents.size())
        return;
    const QuorvaneDocumentState& tab = controller_.view().documents[static_cast<std::size_t>(index)];
    const QUuid id = tab.id;
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    connect(menu.addAction(u"Close"_s), &QAction::triggered, this, [this, id] { controller_.closeDocument(id); });
    QAction* ephemeral = menu.addAction(u"Open in Ephemeral Session"_s);
    ephemeral->setEnabled(tab.currentFileURL.has_value());
    if (tab.currentFileURL)
        ephemeral->setToolTip(u"Open "_s + tab.currentFileURL->fileName()
                              + u" in a separate temporary Quorvane instance"_s);
    connect(ephemeral, &QAction::triggered, this, [this, id] { controller_.openDocumentInEphemeralSession(id); });
    menu.exec(tabBar_->mapToGlobal(position));
}

void DocumentWindow::render()
{
    const QScopedValueRollback guard(rendering_, true);
    const ContentView& view = controller_.view();

    modePicker_->setCurrentIndex(modePicker_->findData(rawValue(view.mode())));

    transformPicker_->clear();
    const std::optional<QString> selected = view.selectedTransformId();
    for (const TransformChoice& choice : controller_.transformChoices())
        transformPicker_->addItem(choice.displayName, choice.id);
    if (selected && transformPicker_->findData(*selected) < 0)
        transformPicker_->addItem(*selected, *selected);
    transformPicker_->setCurrentIndex(selected ? transformPicker_->findData(*selected) : -1);

    while (tabBar_->count() > static_cast<int>(view.documents.size()))
        tabBar_->removeTab(tabBar_->count() - 1);
    for (std::size_t index = 0; index < view.documents.size(); ++index) {
        const QuorvaneDocumentState& tab = view.documents[index];
        const QString label = DocumentWindowController::displayName(tab) + (tab.isDirty ? u" \u2022"_s : QString());
        const int position = static_cast<int>(index);
        if (position >= tabBar_->count())
            tabBar_->addTab(label);
        else
            tabBar_->setTabText(position, label);
        tabBar_->setTabToolTip(position, (tab.currentFileURL ? tab.currentFileURL->toLocalFile() : u"Untitled document"_s)
                                             + u"\nSwitch tabs with Ctrl+Tab / Ctrl+Shift+Tab"_s);
    }
    tabBar_->setCurrentIndex(view.activeDocumentIndex());
    tabBar_->setVisible(view.documents.size() > 1);

    const bool keep = view.activeDocument().persistence == QuorvaneDocumentPersistence::restorable;
    persistenceButton_->setText(keep ? u"Keep"_s : u"Ephemeral"_s);
    persistenceButton_->setToolTip(keep ? u"This tab will be restored on next launch. Click to make it ephemeral."_s
                                        : u"This tab will not be saved in session restore. Click to keep it in session."_s);

    const std::optional<QString> error = view.lastError();
    errorLine_->setText(error.value_or(QString()));
    errorLine_->setVisible(error.has_value());
    setWindowTitle(controller_.title());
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

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closed();
}

} // namespace Quorvane
