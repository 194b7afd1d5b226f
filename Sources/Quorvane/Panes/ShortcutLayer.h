#pragma once

#include "Quorvane/Core/Window/CommandTable.h"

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

// A row of the window's shortcut table is the command it carries out.
using ShortcutRowId = CommandId;

// One row of the table: its title and the key sequences that reach it (none for rows 7 and 8).
struct ShortcutRow {
    ShortcutRowId id = ShortcutRowId::newDocument;
    QString title;
    QList<QKeySequence> keys;
};

// The document window's keyboard layer: the shortcut rows of the command table, each a Qt::WindowShortcut
// of the window, so it acts while the window is active whichever control has the focus, and not
// while Help, Settings or a dialog is. A sequence is registered once: Qt drops two shortcuts on
// one sequence in a window as ambiguous.
//
// Editing keys stay with a focused text field or web view (Qt offers them through
// ShortcutOverride); the source editor gives up every sequence of a bound, enabled row. The window
// binds every row with keys to its command's handler (CommandTable).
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
