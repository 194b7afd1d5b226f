/*
 * Turns the command table into live window shortcuts. Binding a row creates its QShortcut objects,
 * and each of them calls trigger() with the row's id, which looks up the action at that moment.
 * The bindings map is the shared state: trigger(), the enabled switches and the editor's event
 * filter all consult it, so keys and direct calls follow the same rules.
 */
#include "Quorvane/Panes/ShortcutLayer.h"

#include "Quorvane/Panes/CommandKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <cassert>

namespace Quorvane {

const std::vector<ShortcutRow>& ShortcutLayer::rows()
{
    // Built on the first call and kept for the whole run, so references handed out by rows() and
    // row() stay valid.
    static const std::vector<ShortcutRow> table = [] {
        std::vector<ShortcutRow> made;
        for (const CommandEntry& command : CommandTable::entries()) {
            if (command.hasRow())
                made.push_back({ command.id, command.rowTitle, commandKeys(command.id) });
        }
        // Table order is the numeric order of the command ids, whatever order the entries come in.
        std::sort(made.begin(), made.end(), [](const ShortcutRow& left, const ShortcutRow& right) {
            return static_cast<int>(left.id) < static_cast<int>(right.id);
        });
        return made;
    }();
    return table;
}

const ShortcutRow& ShortcutLayer::row(ShortcutRowId id)
{
    const std::vector<ShortcutRow>& table = rows();
    const auto found
        = std::find_if(table.begin(), table.end(), [id](const ShortcutRow& each) { return each.id == id; });
    // The id must belong to a command that has a row; the assert checks this in debug builds only.
    assert(found != table.end());
    return *found;
}

QList<QKeySequence> ShortcutLayer::ownedSequences()
{
    QList<QKeySequence> sequences;
    for (const ShortcutRow& entry : rows())
        sequences.append(entry.keys);
    return sequences;
}

ShortcutLayer::ShortcutLayer(QWidget* window)
    : QObject(window)
    , window_(window)
{
}

void ShortcutLayer::bind(ShortcutRowId id, std::function<void()> action)
{
    Binding& binding = bindings_[id];
    binding.action = std::move(action);
    // The existing shortcuts reach the action through its id, so replacing it is enough;
    // registering the keys again would make them ambiguous.
    if (!binding.shortcuts.isEmpty())
        return;
    for (const QKeySequence& keys : row(id).keys) {
        auto* shortcut = new QShortcut(keys, window_);
        shortcut->setContext(Qt::WindowShortcut);
        // The row may have been disabled before it was bound, and that choice is carried over.
        shortcut->setEnabled(binding.enabled);
        connect(shortcut, &QShortcut::activated, this, [this, id] { trigger(id); });
        binding.shortcuts.append(shortcut);
    }
}

bool ShortcutLayer::isBound(ShortcutRowId id) const
{
    const auto found = bindings_.find(id);
    return found != bindings_.end() && found->second.action;
}

void ShortcutLayer::setEnabled(ShortcutRowId id, bool enabled)
{
    Binding& binding = bindings_[id];
    binding.enabled = enabled;
    for (QShortcut* shortcut : binding.shortcuts)
        shortcut->setEnabled(enabled);
}

bool ShortcutLayer::isEnabled(ShortcutRowId id) const
{
    const auto found = bindings_.find(id);
    // A row never touched counts as enabled, like a new Binding.
    return found == bindings_.end() || found->second.enabled;
}

QList<QShortcut*> ShortcutLayer::shortcuts(ShortcutRowId id) const
{
    const auto found = bindings_.find(id);
    return found == bindings_.end() ? QList<QShortcut*> {} : found->second.shortcuts;
}

bool ShortcutLayer::trigger(ShortcutRowId id) const
{
    const auto found = bindings_.find(id);
    if (found == bindings_.end() || !found->second.enabled || !found->second.action)
        return false;
    // A copy: the action may rebind its own row.
    const std::function<void()> action = found->second.action;
    action();
    return true;
}

void ShortcutLayer::yieldKeysOf(QWidget* editor)
{
    editor->installEventFilter(this);
}

bool ShortcutLayer::takes(const QKeyEvent& event) const
{
    // Qt marks numeric pad keys with an extra modifier; without removing it, Ctrl and the pad's
    // plus would not equal Ctrl++.
    const QKeySequence pressed(
        QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    return std::any_of(bindings_.begin(), bindings_.end(), [&](const auto& entry) {
        const Binding& binding = entry.second;
        return binding.enabled && binding.action && !binding.shortcuts.isEmpty()
            && row(entry.first).keys.contains(pressed);
    });
}

bool ShortcutLayer::eventFilter(QObject* watched, QEvent* event)
{
    // Declining the override sends the key to the window's shortcut instead of the editor.
    if (event->type() == QEvent::ShortcutOverride && takes(*static_cast<QKeyEvent*>(event))) {
        // Both steps matter: ignore() leaves the override unaccepted, and returning true keeps the
        // editor from seeing and accepting it.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quorvane
