#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QKeyEvent;
class QShortcut;
class QWidget;

namespace Quorvane {

// The rows of the window's shortcut table, numbered as the table numbers them.
enum class ShortcutRowId : int {
    newDocument = 1,
    openFile,
    save,
    saveAs,
    nextDocument,
    previousDocument,
    exportRenderedHTMLSVG,
    exportRenderedHTMLPNG,
    exportPagelessPDF,
    print,
    paste,
    find,
    findNext,
    closeWindow,
    escape,
    zoomIn,
    zoomInPlus,
    zoomOut,
    resetZoom,
    toggleHideRaw,
    showRaw,
    toggleImmersivePreview,
    toggleWordWrap,
    toggleLineNumbers,
    jumpToLine,
    undoHistory,
    indent,
    outdent,
    jumpToMatch,
    selectMatchBlock,
    pathQuery,
    modeShortcut,
    transformShortcut,
    snippetsShortcut,
    enterHexView,
    exitHexView,
    editByteAtOffset,
    insertByte,
    deleteByte,
    bold,
    italic,
    link,
    heading1,
    heading2,
    heading3,
    documentTop,
    documentEnd,
};

// One row of the table: its title and the key sequences that reach it (none for rows 7 and 8).
struct ShortcutRow {
    ShortcutRowId id = ShortcutRowId::newDocument;
    QString title;
    QList<QKeySequence> keys;
};

// The document window's keyboard layer: the one table of its shortcuts, each a Qt::WindowShortcut
// of the window, so it acts while the window is active whichever control has the focus, and not
// while Help, Settings or a dialog is. A sequence is registered once: Qt drops two shortcuts on
// one sequence in a window as ambiguous.
//
// Rules of the table:
// - Modifiers map as Command -> Ctrl, Option -> Alt, Shift -> Shift, Control -> Meta, except
//   Control-Tab and Control-Shift-Tab, which stay Ctrl+Tab and Ctrl+Shift+Tab; the Delete key is
//   Backspace.
// - Desktops grab Ctrl+Alt+L and Ctrl+Alt+T, so rows 24 and 33 also answer Shift+Ctrl+L and
//   Shift+Ctrl+T.
// - Editing keys stay with a focused text field or web view (Qt offers them through
//   ShortcutOverride); the source editor gives up every sequence of a bound, enabled row.
// To add a row's handler: `window.shortcutLayer().bind(ShortcutRowId::x, handler)`.
class ShortcutLayer final : public QObject {
    Q_OBJECT

public:
    // Every row, in table order.
    static const std::vector<ShortcutRow>& rows();
    static const ShortcutRow& row(ShortcutRowId id);
    // Every sequence the table holds, bound or not, in table order: the menu bar shows these
    // without registering them.
    static QList<QKeySequence> ownedSequences();

    explicit ShortcutLayer(QWidget* window);

    // Registers the row's sequences with `action`. Binding a row again replaces its action.
    void bind(ShortcutRowId id, std::function<void()> action);
    bool isBound(ShortcutRowId id) const;
    // A disabled row lets its keys through to the focused control.
    void setEnabled(ShortcutRowId id, bool enabled);
    bool isEnabled(ShortcutRowId id) const;
    // The row's registered shortcuts; empty while unbound.
    QList<QShortcut*> shortcuts(ShortcutRowId id) const;
    // Runs the row's action as its keys would; false when unbound or disabled.
    bool trigger(ShortcutRowId id) const;

    // Makes `editor` decline ShortcutOverride for the sequences of bound, enabled rows, so the
    // layer acts there instead of the editor's own key handling.
    void yieldKeysOf(QWidget* editor);
    // Whether a key press is a sequence of a bound, enabled row.
    bool takes(const QKeyEvent& event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QList<QShortcut*> shortcuts;
        std::function<void()> action;
        bool enabled = true;
    };

    QWidget* window_;
    std::map<ShortcutRowId, Binding> bindings_;
};

} // namespace Quorvane
