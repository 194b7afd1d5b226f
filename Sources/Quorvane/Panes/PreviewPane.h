#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "Quorvane/Panes/PageMemoryReturn.h"
#include "Quorvane/Panes/WebEngineModule.h"

#include <QPointer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QPushButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace Quorvane {

class AsciiRenderView;
class DocumentWindowController;
class PathStatusRow;

// The rendered side of the window: the floating toolbar while the source is hidden, the title
// row, and the renderer of the active tab's mode under a busy overlay. Web views exist only in
// the web modes, so a window that never shows a page never starts the web engine.
class PreviewPane final : public QWidget {
    Q_OBJECT

public:
    // The kinds of body the pane switches between; a change of kind makes a new body.
    enum class BodyKind { none, svg, markdown, mermaid, html, zephkeys, json, xml, ascii };

    explicit PreviewPane(DocumentWindowController& controller, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // What the path bar's chip opens.
    void setPathPrompt(std::function<void()> prompt) { pathPrompt_ = std::move(prompt); }
    PathStatusRow* pathBar() const { return pathBar_; }
    // Draws the controller's state again; the window calls it after showing or hiding the pane.
    void render();

    static BodyKind bodyKind(AppMode effectiveMode);
    // The toolbar's tooltips, with the Linux shortcuts.
    static QString immersiveTooltip(bool immersive);
    static QString runTooltip(bool zephkeys);

    // How many pages of tabs left are kept, hidden, for a return: each holds its rendering in the
    // web engine.
    static constexpr std::size_t keptPages = 2;

    // From this many characters on, a page is made on a worker.
    static constexpr qsizetype largePageText = 1 << 20;
    // A Markdown page costs more per character (every block's inline passes), so from here on.
    static constexpr qsizetype largeMarkdownText = 1 << 15;

    // The page's web view, or what stands in for it when the web engine cannot be loaded.
    QWidget* webView() const { return webView_; }
    std::size_t setAsidePageCount() const { return setAside_.size(); }
    QWidget* floatingToolbar() const { return toolbar_; }
    QWidget* titleRow() const { return titleRow_; }
    QWidget* busyOverlay() const { return busyOverlay_; }
    QLabel* busyLabel() const { return busyLabel_; }
    QWidget* backgroundBar() const { return backgroundBar_; }
    QAbstractButton* immersiveButton() const { return immersiveButton_; }
    QAbstractButton* findButton() const { return findButton_; }
    QAbstractButton* runButton() const { return runButton_; }
    QAbstractButton* frameToggle() const { return frameToggle_; }
    QButtonGroup* backgroundGroup() const { return backgroundGroup_; }
    QLabel* label() const { return label_; }
    QPlainTextEdit* scratchEditor() const { return scratchEditor_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makeTitleRow();
    QWidget* makeBackgroundBar();
    void rebuildBody(BodyKind kind);
    // Makes the page in place of the stand-in once the engine's libraries are in.
    void makePageWhenReady(QPointer<QWidget> standIn);
    void renderScratchEditor();
    void renderBusyOverlay();
    // The printable strings follow the active tab.
    void renderAsciiView();

    // The web pages.
    // Takes the body out of the pane: a page goes aside for a return to its tab while that tab is
    // open and not shown in another kind; anything else is deleted.
    void releaseBody();
    // Deletes the pages set aside for tabs that have closed, and the oldest beyond `keptPages`.
    void dropSetAsidePages();
    // Loads the active tab's page again when what it is made of changed since the last load.
    void updatePage(BodyKind kind);
    // Gives the heap's free pages back soon after a long text's page was made.
    void releaseBuildingMemory();

    DocumentWindowController& controller_;
    QWidget* toolbar_ = nullptr;
    QToolButton* immersiveButton_ = nullptr;
    QToolButton* findButton_ = nullptr;
    QToolButton* runButton_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* formatNote_ = nullptr;
    QWidget* pathBarSlot_ = nullptr;
    PathStatusRow* pathBar_ = nullptr;
    std::function<void()> pathPrompt_;
    QWidget* bodyArea_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* busyOverlay_ = nullptr;
    QLabel* busyLabel_ = nullptr;
    QWidget* backgroundBar_ = nullptr;
    QButtonGroup* backgroundGroup_ = nullptr;
    QToolButton* frameToggle_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> webView_;
    PreviewWebHost* webHost_ = nullptr; // the web view's, while there is one
    QUuid webTab_; // the tab whose page the web view shows
    QPlainTextEdit* scratchEditor_ = nullptr;
    class ScratchPort;
    std::unique_ptr<ScratchPort> scratchPort_; // the scratch editor as the window drives it
    AsciiRenderView* asciiView_ = nullptr;
    QPushButton* saveAndUpdate_ = nullptr;
    QString scratchOwner_;
    BodyKind kind_ = BodyKind::none;
    bool pageScripts_ = false; // the web view's page runs its own scripts
    bool rendering_ = false;

    // What a page is made of. The text is the tab's own, shared: the pane keeps no page.
    struct PageInputs {
        BodyKind kind = BodyKind::none;
        QString text;
        PreviewBackground background = PreviewBackground::system;
        bool frame = false;

        bool operator==(const PageInputs& other) const
        {
            // The tab's text unchanged is the same shared string: no need to read it through.
            return kind == other.kind && background == other.background && frame == other.frame
                && text.size() == other.text.size()
                && (text.constData() == other.text.constData() || text == other.text);
        }
    };
    PageInputs pageInputs(BodyKind kind) const;
    static QString pageHTML(const PageInputs& inputs);
    std::optional<PageInputs> pageInputs_; // of the page last handed to the web view

    // A long text's page is made, and turned to UTF-8, on a worker: on this thread it would hold
    // the window for seconds. One at a time; what the pane showed stays until it arrives.
    // Whether the page of `inputs` is made on a worker rather than on the window's thread.
    static bool isLargePage(const PageInputs& inputs);
    struct PageBuild {
        PageInputs inputs;
        QByteArray page; // UTF-8
    };
    // The page of `inputs` when it was made; else starts making it (unless a page is being made)
    // and answers none.
    std::optional<QByteArray> builtPage(const PageInputs& inputs);
    void startPageBuild(PageInputs inputs);
    void pageBuilt(PageBuild build);
    static bool isWebKind(BodyKind kind);
    bool buildingPage_ = false;
    std::optional<PageBuild> builtPage_; // made, and still wanted, waiting for the engine
    QPointer<QWidget> pageStandIn_; // shown while the page is made
    QUuid pageStandInTab_;

    // A page kept, hidden, after its tab was left: a return shows it as it was, without loading it
    // again. The most recently left first.
    struct SetAsidePage {
        QUuid tab;
        QPointer<QWidget> view;
        PreviewWebHost* host = nullptr;
        BodyKind kind = BodyKind::none;
        bool pageScripts = false;
        std::optional<PageInputs> inputs;
    };
    std::vector<SetAsidePage> setAside_;
    PageMemoryReturn pageMemory_;
};

} // namespace Quorvane
