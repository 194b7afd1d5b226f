#include "Quorvane/Panes/PreviewPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/AsciiRenderView.h"
#include "Quorvane/Panes/CommandKeys.h"
#include "Quorvane/Panes/JSONPreview.h"
#include "Quorvane/Panes/LoadingOverlay.h"
#include "Quorvane/Panes/PathStatusRow.h"
#include "Quorvane/Panes/StructurePreview.h"
#include "Quorvane/Panes/XMLPreview.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

QLabel* secondaryText(const QString& text, int pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

// A symbol for a toolbar button: the desktop theme's icon, else a simple drawing of our own.
QIcon themeIcon(const QString& name, const std::function<void(QPainter&)>& draw)
{
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(110, 110, 110), 2.5));
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

QIcon expandIcon()
{
    return themeIcon(u"view-fullscreen"_s, [](QPainter& p) {
        p.drawLine(6, 6, 26, 26);
        p.drawPolyline(QPolygon { { 6, 14 }, { 6, 6 }, { 14, 6 } });
        p.drawPolyline(QPolygon { { 18, 26 }, { 26, 26 }, { 26, 18 } });
    });
}

QIcon collapseIcon()
{
    return themeIcon(u"view-restore"_s, [](QPainter& p) {
        p.drawLine(4, 4, 13, 13);
        p.drawLine(19, 19, 28, 28);
        p.drawPolyline(QPolygon { { 6, 13 }, { 13, 13 }, { 13, 6 } });
        p.drawPolyline(QPolygon { { 26, 19 }, { 19, 19 }, { 19, 26 } });
    });
}

QIcon findIcon()
{
    return themeIcon(u"edit-find"_s, [](QPainter& p) {
        p.drawEllipse(QRect(5, 5, 15, 15));
        p.drawLine(18, 18, 27, 27);
    });
}

QToolButton* toolbarButton(QWidget* parent, const QString& tooltip, QSize size)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setFixedSize(size);
    button->setForegroundRole(QPalette::PlaceholderText);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* textButton(
    QWidget* parent, const QString& title, int pointSize, QFont::Weight weight, const QString& tooltip)
{
    QToolButton* button = toolbarButton(parent, tooltip, QSize(30, 24));
    button->setText(title);
    QFont font = button->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    button->setFont(font);
    return button;
}

QFrame* horizontalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The zephkeys scratch field as the window drives it: a plain text field that takes text and
// focus. It has no find bar, undo history, indentation or bracket index, so those do nothing.
class PreviewPane::ScratchPort final : public InertSourceEditor {
public:
    explicit ScratchPort(EditorSelection& selection)
        : selection_(selection)
    {
        selection_.attach(*this);
    }
    ~ScratchPort() override { selection_.detach(*this); }
    ScratchPort(const ScratchPort&) = delete;
    ScratchPort& operator=(const ScratchPort&) = delete;

    // One editor per tab: the newest one shown takes the calls.
    void show(QPlainTextEdit* editor) { editor_ = editor; }

    void replaceSelection(const QString& text) override
    {
        if (!editor_)
            return;
        if (!editor_->textCursor().hasSelection())
            editor_->selectAll();
        editor_->insertPlainText(text);
    }
    void insertAtSelection(const QString& text, std::optional<qsizetype>) override
    {
        if (editor_)
            editor_->insertPlainText(text);
    }
    void focusEditor() override
    {
        if (editor_)
            editor_->setFocus();
    }
    bool isFocused() const override { return editor_ && editor_->hasFocus(); }

private:
    EditorSelection& selection_;
    QPointer<QPlainTextEdit> editor_;
};

PreviewPane::~PreviewPane() = default;

PreviewPane::PreviewPane(DocumentWindowController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    setObjectName(u"previewPane"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = makeToolbar();
    layout->addWidget(toolbar_);
    titleRow_ = makeTitleRow();
    layout->addWidget(titleRow_);

    bodyArea_ = new QWidget(this);
    bodyArea_->setMinimumHeight(140);
    bodyLayout_ = new QVBoxLayout(bodyArea_);
    bodyLayout_->setContentsMargins(6, 0, 6, 6);
    bodyLayout_->setSpacing(0);
    backgroundBar_ = makeBackgroundBar();
    bodyLayout_->addWidget(backgroundBar_);
    layout->addWidget(bodyArea_, 1);

    auto* busyOverlay = new LoadingOverlay(QString(), bodyArea_);
    busyOverlay->setObjectName(u"busyOverlay"_s);
    busyOverlay_ = busyOverlay;
    busyLabel_ = busyOverlay->label();

    render();
}

QString PreviewPane::immersiveTooltip(bool immersive)
{
    const QString keys = commandKeysText(CommandId::toggleImmersivePreview);
    return immersive
        ? u"Show Quorvane controls (%1)"_s.arg(keys)
        : u"Hide Quorvane controls for an immersive preview (%1). Available in Hide Raw mode for any "
          "rendered preview, including JSON and XML."_s.arg(keys);
}

QString PreviewPane::runTooltip(bool zephkeys)
{
    const QString keys = commandKeysText(CommandId::applyTransform);
    return zephkeys ? u"Run keys command (%1)"_s.arg(keys) : u"Apply selected transform (%1)"_s.arg(keys);
}

QWidget* PreviewPane::makeToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"immersivePreviewToolbar"_s);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    column->addLayout(row);
    column->addWidget(horizontalDivider(bar));

    immersiveButton_ = toolbarButton(bar, immersiveTooltip(false), QSize(24, 24));
    immersiveButton_->setObjectName(u"immersiveButton"_s);
    immersiveButton_->setIconSize(QSize(16, 16));
    connect(immersiveButton_, &QToolButton::clicked, this,
        [this] { controller_.editing().toggleImmersivePreview(); });
    row->addWidget(immersiveButton_);

    findButton_ = toolbarButton(
        bar, u"Find in rendered preview (%1)"_s.arg(commandKeysText(CommandId::findShortcut)), QSize(24, 24));
    findButton_->setObjectName(u"findButton"_s);
    findButton_->setIcon(findIcon());
    findButton_->setIconSize(QSize(16, 16));
    connect(findButton_, &QToolButton::clicked, this, [this] {
        // The window's find command takes this over once it exists.
        if (RenderedPreviewPort* page = controller_.view().renderedFindState->page())
            page->openFind();
    });
    row->addWidget(findButton_);

    QToolButton* zoomOut = textButton(
        bar, u"A"_s, 11, QFont::Normal, u"Zoom out (%1)"_s.arg(commandKeysText(CommandId::zoomOut)));
    zoomOut->setObjectName(u"zoomOutButton"_s);
    connect(zoomOut, &QToolButton::clicked, this,
        [this] { controller_.editing().setZoom(controller_.view().zoom * 0.9090909090909091); });
    row->addWidget(zoomOut);
    QToolButton* zoomIn = textButton(
        bar, u"A"_s, 16, QFont::Normal, u"Zoom in (%1)"_s.arg(commandKeysText(CommandId::zoomInPlus)));
    zoomIn->setObjectName(u"zoomInButton"_s);
    connect(zoomIn, &QToolButton::clicked, this,
        [this] { controller_.editing().setZoom(controller_.view().zoom * 1.1); });
    row->addWidget(zoomIn);
    runButton_ = textButton(bar, u"\u0192(x)"_s, 14, QFont::Medium, runTooltip(false));
    runButton_->setObjectName(u"runButton"_s);
    connect(runButton_, &QToolButton::clicked, this, [this] { controller_.transforms().applyTransform(); });
    row->addWidget(runButton_);
    row->addStretch();
    return bar;
}

QWidget* PreviewPane::makeTitleRow()
{
    auto* rowWidget = new QWidget(this);
    rowWidget->setObjectName(u"previewTitleRow"_s);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 8, 12, 0);
    label_ = secondaryText(QString(), 11, rowWidget);
    label_->setObjectName(u"previewLabel"_s);
    row->addWidget(label_);
    formatNote_ = secondaryText(QString(), 10, rowWidget);
    formatNote_->setObjectName(u"previewFormatNote"_s);
    row->addWidget(formatNote_);
    // The path bar of a format-engine file's JSON tree goes here when the source is hidden.
    pathBarSlot_ = new QWidget(rowWidget);
    pathBarSlot_->setObjectName(u"previewPathBarSlot"_s);
    auto* slotLayout = new QHBoxLayout(pathBarSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(secondaryText(u"\u00b7"_s, 11, pathBarSlot_));
    pathBar_ = new PathStatusRow(
        controller_,
        [this] {
            if (pathPrompt_)
                pathPrompt_();
        },
        pathBarSlot_);
    slotLayout->addWidget(pathBar_);
    row->addWidget(pathBarSlot_);
    row->addStretch();
    saveAndUpdate_ = new QPushButton(u"Save and Update"_s, rowWidget);
    saveAndUpdate_->setObjectName(u"saveAndUpdateButton"_s);
    saveAndUpdate_->setToolTip(u"Save raw bytes to disk, then refresh the Korvid preview"_s);
    saveAndUpdate_->setFocusPolicy(Qt::NoFocus);
    connect(saveAndUpdate_, &QPushButton::clicked, this, [this] { controller_.korvid().saveAndUpdate(); });
    row->addWidget(saveAndUpdate_);
    return rowWidget;
}

QWidget* PreviewPane::makeBackgroundBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"previewBackgroundBar"_s);
    bar->setToolTip(u"Background controls affect only the rendered preview; they do not edit the source."_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 2);
    row->setSpacing(8);
    row->addWidget(secondaryText(u"Background:"_s, 11, bar));

    // A three-way segmented control: adjoining checkable buttons, one of them on.
    auto* segments = new QWidget(bar);
    segments->setFixedWidth(210);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    backgroundGroup_ = new QButtonGroup(bar);
    backgroundGroup_->setExclusive(true);
    const std::pair<PreviewBackground, QString> cases[] = { { PreviewBackground::system, u"System"_s },
        { PreviewBackground::dark, u"Dark"_s }, { PreviewBackground::light, u"Light"_s } };
    for (const auto& [background, title] : cases) {
        auto* segment = new QToolButton(segments);
        segment->setText(title);
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setAccessibleName(u"Background "_s + title);
        backgroundGroup_->addButton(segment, static_cast<int>(background));
        segmentRow->addWidget(segment);
    }
    connect(backgroundGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        if (!rendering_)
            controller_.inspectors().setPreviewBackground(static_cast<PreviewBackground>(id));
    });
    row->addWidget(segments);

    frameToggle_ = new QToolButton(bar);
    frameToggle_->setObjectName(u"frameToggle"_s);
    frameToggle_->setText(u"Frame"_s);
    frameToggle_->setCheckable(true);
    frameToggle_->setToolTip(u"Show a 1px bright green frame around the SVG render area"_s);
    connect(frameToggle_, &QToolButton::toggled, this, [this](bool on) {
        if (!rendering_)
            controller_.inspectors().setPreviewFrame(on);
    });
    row->addWidget(frameToggle_);
    row->addStretch();
    return bar;
}

PreviewPane::BodyKind PreviewPane::bodyKind(AppMode effectiveMode)
{
    switch (effectiveMode) {
    case AppMode::svg:
        return BodyKind::svg;
    case AppMode::markdown:
        return BodyKind::markdown;
    case AppMode::mermaid:
        return BodyKind::mermaid;
    case AppMode::html:
        return BodyKind::html;
    case AppMode::zephkeys:
        return BodyKind::zephkeys;
    case AppMode::json:
        return BodyKind::json;
    case AppMode::xml:
        return BodyKind::xml;
    case AppMode::ascii:
        return BodyKind::ascii;
    default:
        return BodyKind::none;
    }
}

void PreviewPane::rebuildBody(BodyKind kind)
{
    releaseBody();
    webView_ = nullptr;
    webHost_ = nullptr;
    webTab_ = QUuid();
    scratchEditor_ = nullptr;
    asciiView_ = nullptr;
    scratchOwner_.clear();
    pageInputs_.reset();
    kind_ = kind;
    if (!isWebKind(kind))
        builtPage_.reset();
    const ContentView& view = controller_.view();
    switch (kind) {
    case BodyKind::svg:
    case BodyKind::markdown:
    case BodyKind::mermaid:
    case BodyKind::html: {
        if (const QWindow* shown = window()->windowHandle();
            !shown || !shown->isExposed() || !WebEngineModuleLoader::readyForPage()) {
            // Starting the engine takes most of a second of this thread: the window shows first,
            // and the page is made once this stand-in has been painted and the engine's libraries,
            // mapped meanwhile on a worker, are in.
            WebEngineModuleLoader::preload();
            body_ = new QWidget(bodyArea_);
            body_->installEventFilter(this);
            // A long text's page is made meanwhile.
            if (PageInputs inputs = pageInputs(kind);
                isLargePage(inputs) && !buildingPage_ && !(builtPage_ && builtPage_->inputs == inputs))
                startPageBuild(std::move(inputs));
            break;
        }
        const QUuid tab = view.selectedDocumentID();
        const bool pageScripts = ContentView::runsPageScripts(view.activeDocument());
        const auto kept = std::find_if(setAside_.begin(), setAside_.end(), [&](const SetAsidePage& page) {
            return page.tab == tab && page.kind == kind && page.pageScripts == pageScripts && page.view;
        });
        if (kept != setAside_.end()) {
            // A return: the page shows as it was left, and loads again only when it changed meanwhile.
            webView_ = kept->view;
            webHost_ = kept->host;
            pageInputs_ = std::move(kept->inputs);
            setAside_.erase(kept);
            webTab_ = tab;
            pageScripts_ = pageScripts;
            body_ = webView_;
            webHost_->bringBack(view.renderedFindState);
            updatePage(kind);
            break;
        }
        PageInputs inputs = pageInputs(kind);
        QByteArray page;
        if (isLargePage(inputs)) {
            std::optional<QByteArray> built = builtPage(inputs);
            if (!built) {
                // Stands in for the page until it is made.
                body_ = new QWidget(bodyArea_);
                pageStandIn_ = body_;
                pageStandInTab_ = tab;
                break;
            }
            page = std::move(*built);
        } else {
            page = pageHTML(inputs).toUtf8();
            page.squeeze(); // the conversion leaves room for three bytes a character
        }
        PreviewWebServices services;
        services.observeZoom = PreviewWebServices::zoomOf(controller_.bus());
        services.storedZoom
            = [controller = &controller_] { return controller->editing().storedEditorZoom(); };
        services.prompter = &controller_.prompter();
        // Set before the page's first load; a change rebuilds the view.
        pageScripts_ = pageScripts;
        services.runsPageScripts = pageScripts_;
        const std::optional<QString> fragment
            = kind == BodyKind::svg ? std::nullopt : view.activeDocument().initialFragment();
        // The web engine's library loads here, at the first page the window shows.
        webView_ = WebEngineModuleLoader::makePreviewView(
            page, view.renderedFindState, fragment, std::move(services), bodyArea_, &webHost_);
        if (webHost_) {
            pageInputs_ = std::move(inputs);
            webTab_ = tab;
            releaseBuildingMemory();
        }
        body_ = webView_;
        break;
    }
    case BodyKind::zephkeys: {
        scratchEditor_ = new QPlainTextEdit(bodyArea_);
        scratchEditor_->setObjectName(u"scratchEditor"_s);
        scratchEditor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        body_ = scratchEditor_;
        break;
    }
    case BodyKind::json:
        body_ = new JSONPreview(controller_, bodyArea_);
        break;
    case BodyKind::xml:
        body_ = new XMLPreview(controller_, bodyArea_);
        break;
    case BodyKind::ascii: {
        asciiView_ = new AsciiRenderView(bodyArea_);
        connect(asciiView_, &AsciiRenderView::optionsEdited, this,
            [this](const ZephCore::AsciiExtractOptions& options) {
                controller_.inspectors().setAsciiOptions(options);
            });
        body_ = asciiView_;
        break;
    }
    default:
        body_ = new QWidget(bodyArea_);
        break;
    }
    bodyLayout_->addWidget(body_, 1);
    busyOverlay_->raise();
    // Only once the tab shown now has taken its own kept page: trimmed before, the page left
    // last would push out the very one coming back.
    dropSetAsidePages();
}

void PreviewPane::renderScratchEditor()
{
    const ContentView& view = controller_.view();
    const QString owner = view.selectedDocumentID().toString(QUuid::WithoutBraces).toUpper();
    if (owner != scratchOwner_) {
        // One editor per tab: a tab switch makes a new one.
        rebuildBody(BodyKind::zephkeys);
        scratchOwner_ = owner;
        scratchEditor_->setPlainText(view.activeDocument().scratchText());
        QPlainTextEdit* editor = scratchEditor_;
        connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
            if (!rendering_)
                controller_.zeph().setScratchText(editor->toPlainText());
        });
        if (!scratchPort_)
            scratchPort_ = std::make_unique<ScratchPort>(controller_.scratchSelection());
        scratchPort_->show(editor);
        return;
    }
    if (scratchEditor_->toPlainText() != view.activeDocument().scratchText())
        scratchEditor_->setPlainText(view.activeDocument().scratchText());
}

void PreviewPane::render()
{
    const QScopedValueRollback guard(rendering_, true);
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    const AppMode mode = view.effectiveMode();
    const bool previewCapable = isPreviewCapable(mode);
    const bool immersive = view.isImmersivePreview();

    toolbar_->setVisible(tab.hideRaw());
    immersiveButton_->setIcon(immersive ? collapseIcon() : expandIcon());
    immersiveButton_->setToolTip(immersiveTooltip(immersive));
    runButton_->setToolTip(runTooltip(mode == AppMode::zephkeys));
    runButton_->setEnabled((mode == AppMode::zephkeys || tab.selectedTransformId().has_value())
        && controller_.transforms().canApplyTransform());

    titleRow_->setVisible(!immersive);
    label_->setText(view.previewLabel());
    const QString note = view.previewFormatNote();
    formatNote_->setText(note);
    formatNote_->setVisible(!note.isEmpty());
    pathBarSlot_->setVisible(tab.isKorvidFile() && mode == AppMode::json && tab.hideRaw());
    if (pathBarSlot_->isVisible())
        pathBar_->refresh();

    const BodyKind kind = previewCapable && isVisible() ? bodyKind(mode) : BodyKind::none;
    saveAndUpdate_->setVisible(tab.isKorvidFile());
    backgroundBar_->setVisible(
        kind == BodyKind::svg || kind == BodyKind::markdown || kind == BodyKind::mermaid);
    frameToggle_->setVisible(kind == BodyKind::svg);
    if (QAbstractButton* segment = backgroundGroup_->button(static_cast<int>(tab.svgPreviewBackground())))
        segment->setChecked(true);
    frameToggle_->setChecked(tab.svgPreviewFrame());

    // A tab closed since the last render takes its kept page with it.
    dropSetAsidePages();
    if (kind == BodyKind::zephkeys) {
        renderScratchEditor();
        renderBusyOverlay();
        return;
    }
    // A page still being made of a long text gives way at once to another tab, or to a short text.
    const bool standInOutdated = body_ && body_ == pageStandIn_ && isWebKind(kind)
        && (pageStandInTab_ != view.selectedDocumentID() || !isLargePage(pageInputs(kind)));
    if (kind != kind_ || !body_ || standInOutdated
        || (webView_
            && (ContentView::runsPageScripts(tab) != pageScripts_
                || (webHost_ && webTab_ != view.selectedDocumentID()))))
        rebuildBody(kind);
    else if (webView_ && webHost_)
        updatePage(kind);
    if (auto* structure = qobject_cast<StructurePreview*>(body_))
        structure->render();
    renderAsciiView();
    renderBusyOverlay();
}

void PreviewPane::renderAsciiView()
{
    if (!asciiView_)
        return;
    const ContentView& view = controller_.view();
    const QuorvaneDocumentState& tab = view.activeDocument();
    asciiView_->setZoom(view.zoom);
    asciiView_->setOptions(tab.asciiOptions());
    asciiView_->setSource(view.asciiSourceBytes(), tab.editor());
}

void PreviewPane::renderBusyOverlay()
{
    // After the body: a JSON body coming on screen may just have started a long parse.
    const QuorvaneDocumentState& tab = controller_.view().activeDocument();
    const bool parsingJSON
        = controller_.view().effectiveMode() == AppMode::json && controller_.jsonTreeCache().isParsing();
    busyLabel_->setText(tab.korvidBusy() ? u"Parsing metadata\u2026"_s : u"Building JSON tree\u2026"_s);
    busyOverlay_->setVisible(tab.korvidBusy() || parsingJSON);
    busyOverlay_->setGeometry(bodyArea_->rect());
    busyOverlay_->raise();
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && !webView_ && event->type() == QEvent::Paint) {
        body_->removeEventFilter(this);
        // Once the window's first frame is out; only when the stand-in is still the body.
        makePageWhenReady(body_);
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewPane::makePageWhenReady(QPointer<QWidget> standIn)
{
    // Looked at again every few frames while a worker maps the engine's libraries: mapped here,
    // they would hold the window's keys for seconds.
    QTimer::singleShot(WebEngineModuleLoader::readyForPage() ? 0 : 50, this, [this, standIn] {
        if (!standIn || standIn != body_ || webView_)
            return;
        if (!WebEngineModuleLoader::readyForPage())
            return makePageWhenReady(standIn);
        rebuildBody(kind_);
    });
}

void PreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page is made only once it can be seen: a window that is never shown never starts the engine.
    render();
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    busyOverlay_->setGeometry(bodyArea_->rect());
}

} // namespace Quorvane
