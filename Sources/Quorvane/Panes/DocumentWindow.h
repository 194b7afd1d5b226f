#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QShortcut;
class QTabBar;
class QToolButton;

namespace Quorvane {

class ContentView;
class DocumentWindowController;
enum class CommandId : int;
class FlowRowLayout;
struct TransformChoice;
class HexPane;
class PathControlView;
class PreviewPane;
class SourceCommands;
class SourceEditorPane;
class SourceStatusRow;
class ShortcutLayer;
class SourceFindPanel;

// The document window's widgets: header pickers and Apply, the tab row, the source editor, the
// error line and the footer's return buttons. It draws the controller's state and hands every
// gesture to it.
class DocumentWindow final : public QWidget {
    Q_OBJECT

public:
    // Texts up to this many UTF-16 units have their transforms ranked at every change.
    static constexpr qsizetype immediateRankingLength = 256'000;
    // The window's least size while every row fits on one line.
    static constexpr int leastWidth = 620;
    static constexpr int leastHeight = 440;

    explicit DocumentWindow(DocumentWindowController& controller, QWidget* parent = nullptr);

    SourceEditorPane* sourcePane() const { return sourcePane_; }
    // Made when a tab first shows a rendered view; none until then.
    PreviewPane* previewPane() const { return previewPane_; }
    // Made when a tab first shows its bytes; none until then.
    HexPane* hexPane() const { return hexPane_; }
    SourceStatusRow* statusRow() const { return statusRow_; }
    // The window's one shortcut table; every row binds its handler here.
    ShortcutLayer& shortcutLayer() const { return *shortcutLayer_; }
    // Made when the find panel first opens; none until then.
    SourceFindPanel* findPanel() const { return findPanel_; }
    // The snippets pop-up at the pointer.
    void openSnippetsShortcutMenu();
    // Shows the file as a clickable breadcrumb in place of the plain path label; the window owns it.
    void setPathControl(PathControlView* control);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    // The least height grows by the lines the header and the status row take on in a narrow window.
    void fitMinimumHeight();
    // Whether the focus is on the text, the bytes or the preview, or on no control yet.
    bool holdsTextFocus(const QWidget* focus) const;
    // The source or the hex pane, whichever shows; none while the preview shows alone.
    QWidget* shownTextPane() const;
    void focusShownText();
    // The picker's items: "— none —", the given transforms, and the selected one when missing.
    void fillTransformPicker(const std::vector<TransformChoice>& choices);
    void installShortcuts();
    // The status row, the snippets menu, the context menu and the source commands' shortcuts.
    void installSourceCommands();
    // The handler of a command the window carries out itself.
    std::function<void()> paneHandler(CommandId id);
    void renderSourceCommands();
    QWidget* makeHeader();
    QWidget* makeFileRow(QWidget* parent);
    QWidget* makeFooter();
    // The Re-parse menu and the Hex switch of the header.
    void makeByteControls(QWidget* header, FlowRowLayout* controls);
    void showTabMenu(const QPoint& position);
    void syncTabBar(const ContentView& view);

    DocumentWindowController& controller_;
    QWidget* header_ = nullptr;
    QFrame* topDivider_ = nullptr;
    QFrame* errorDivider_ = nullptr;
    QFrame* footerDivider_ = nullptr;
    QWidget* footer_ = nullptr;
    QComboBox* modePicker_ = nullptr;
    QWidget* transformGroup_ = nullptr;
    QComboBox* transformPicker_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QToolButton* openButton_ = nullptr;
    QToolButton* reopenInHexButton_ = nullptr;
    QPushButton* persistenceButton_ = nullptr;
    QWidget* fileRow_ = nullptr;
    QLabel* filePath_ = nullptr;
    PathControlView* pathControl_ = nullptr;
    QLabel* encodingBadge_ = nullptr;
    QLabel* dirtyMarker_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* saveAsButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* revertButton_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    SourceEditorPane* sourcePane_ = nullptr;
    QSplitter* mainRegion_ = nullptr;
    QCheckBox* hideRawSwitch_ = nullptr;
    QCheckBox* hexSwitch_ = nullptr;
    QToolButton* specMenuButton_ = nullptr;
    HexPane* hexPane_ = nullptr;
    HexPane& ensureHexPane();
    PreviewPane* previewPane_ = nullptr;
    PreviewPane& ensurePreviewPane();
    QLabel* errorLine_ = nullptr;
    QPushButton* pasteBackButton_ = nullptr;
    SourceCommands* sourceCommands_ = nullptr;
    SourceStatusRow* statusRow_ = nullptr;
    QToolButton* snippetsButton_ = nullptr;
    ShortcutLayer* shortcutLayer_ = nullptr;
    SourceFindPanel* findPanel_ = nullptr;
    void ensureFindPanel();
    bool rendering_ = false;
    bool transformListPending_ = false;
};

} // namespace Quorvane
