#include "Quorvane/Panes/ShortcutLayer.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

ShortcutRow makeRow(ShortcutRowId id, QString title, std::initializer_list<const char16_t*> keys)
{
    ShortcutRow row{id, std::move(title), {}};
    for (const char16_t* keySequence : keys)
        row.keys.append(QKeySequence(QString::fromUtf16(keySequence), QKeySequence::PortableText));
    return row;
}

} // namespace

const std::vector<ShortcutRow>& ShortcutLayer::rows()
{
    using R = ShortcutRowId;
    static const std::vector<ShortcutRow> table = {
        makeRow(R::newDocument, u"New"_s, {u"Ctrl+N"}),
        makeRow(R::openFile, u"Open File\u2026"_s, {u"Ctrl+O"}),
        makeRow(R::save, u"Save"_s, {u"Ctrl+S"}),
        makeRow(R::saveAs, u"Save As\u2026"_s, {u"Shift+Ctrl+S"}),
        makeRow(R::nextDocument, u"Next Document"_s, {u"Ctrl+Tab"}),
        makeRow(R::previousDocument, u"Previous Document"_s, {u"Ctrl+Shift+Tab"}),
        makeRow(R::exportRenderedHTMLSVG, u"Export Rendered HTML (SVG)\u2026"_s, {}),
        makeRow(R::exportRenderedHTMLPNG, u"Export Rendered HTML (PNG Images)\u2026"_s, {}),
        makeRow(R::exportPagelessPDF, u"Export Pageless PDF\u2026"_s, {u"Shift+Ctrl+P"}),
        makeRow(R::print, u"Print"_s, {u"Ctrl+P"}),
        makeRow(R::paste, u"Paste"_s, {u"Ctrl+V"}),
        makeRow(R::find, u"Find\u2026"_s, {u"Ctrl+F"}),
        makeRow(R::findNext, u"Find Next"_s, {u"Ctrl+G"}),
        makeRow(R::closeWindow, u"Close Window"_s, {u"Ctrl+W"}),
        makeRow(R::escape, u"Escape"_s, {u"Esc"}),
        makeRow(R::zoomIn, u"Zoom In"_s, {u"Ctrl+="}),
        makeRow(R::zoomInPlus, u"Zoom In (+)"_s, {u"Ctrl++"}),
        makeRow(R::zoomOut, u"Zoom Out"_s, {u"Ctrl+-"}),
        makeRow(R::resetZoom, u"Reset Zoom"_s, {u"Ctrl+0"}),
        makeRow(R::toggleHideRaw, u"Toggle Hide Raw"_s, {u"Shift+Ctrl+R"}),
        makeRow(R::showRaw, u"Show Raw"_s, {u"Shift+Ctrl+0"}),
        makeRow(R::toggleImmersivePreview, u"Toggle Immersive Preview"_s, {u"Meta+Shift+Ctrl+R"}),
        makeRow(R::toggleWordWrap, u"Toggle Word Wrap"_s, {u"Alt+Ctrl+W"}),
        makeRow(R::toggleLineNumbers, u"Toggle Line Numbers"_s, {u"Alt+Ctrl+L", u"Shift+Ctrl+L"}),
        makeRow(R::jumpToLine, u"Jump to Line"_s, {u"Ctrl+J"}),
        makeRow(R::undoHistory, u"Undo History"_s, {u"Alt+Ctrl+Z"}),
        makeRow(R::indent, u"Indent"_s, {u"Ctrl+]"}),
        makeRow(R::outdent, u"Outdent"_s, {u"Ctrl+["}),
        makeRow(R::jumpToMatch, u"Jump to Match"_s, {u"Ctrl+M"}),
        makeRow(R::selectMatchBlock, u"Select Match Block"_s, {u"Shift+Ctrl+M"}),
        makeRow(R::pathQuery, u"Path Query"_s, {u"Alt+Ctrl+F"}),
        makeRow(R::modeShortcut, u"Mode Shortcut"_s, {u"Alt+Ctrl+M"}),
        makeRow(R::transformShortcut, u"Transform Shortcut"_s, {u"Alt+Ctrl+T", u"Shift+Ctrl+T"}),
        makeRow(R::snippetsShortcut, u"Snippets Shortcut"_s, {u"Alt+Ctrl+I"}),
        makeRow(R::enterHexView, u"Enter Hex View"_s, {u"Ctrl+H"}),
        makeRow(R::exitHexView, u"Exit Hex View"_s, {u"Ctrl+T"}),
        makeRow(R::editByteAtOffset, u"Edit Byte at Offset\u2026"_s, {u"Shift+Ctrl+E"}),
        makeRow(R::insertByte, u"Insert Byte"_s, {u"Meta+Ctrl+I"}),
        makeRow(R::deleteByte, u"Delete Byte"_s, {u"Meta+Ctrl+Backspace"}),
        makeRow(R::bold, u"Bold"_s, {u"Ctrl+B"}),
        makeRow(R::italic, u"Italic"_s, {u"Ctrl+I"}),
        makeRow(R::link, u"Link"_s, {u"Ctrl+K"}),
        makeRow(R::heading1, u"Heading 1"_s, {u"Ctrl+1"}),
        makeRow(R::heading2, u"Heading 2"_s, {u"Ctrl+2"}),
        makeRow(R::heading3, u"Heading 3"_s, {u"Ctrl+3"}),
        makeRow(R::documentTop, u"Document Top"_s, {u"Ctrl+Up"}),
        makeRow(R::documentEnd, u"Document End"_s, {u"Ctrl+Down"}),
    };
    return table;
}

const ShortcutRow& ShortcutLayer::row(ShortcutRowId id)
{
    return rows()[static_cast<std::size_t>(static_cast<int>(id) - 1)];
}

QList<QKeySequence> ShortcutLayer::ownedSequences()
{
    QList<QKeySequence> sequences;
    for (const ShortcutRow& entry : rows())
        sequences.append(entry.keys);
    return sequences;
}

ShortcutLayer::ShortcutLayer(QWidget* window) : QObject(window), window_(window) {}

void ShortcutLayer::bind(ShortcutRowId id, std::function<void()> action)
{
    Binding& binding = bindings_[id];
    binding.action = std::move(action);
    if (!binding.shortcuts.isEmpty())
        return;
    for (const QKeySequence& keys : row(id).keys) {
        auto* shortcut = new QShortcut(keys, window_);
        shortcut->setContext(Qt::WindowShortcut);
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
    return found == bindings_.end() || found->second.enabled;
}

QList<QShortcut*> ShortcutLayer::shortcuts(ShortcutRowId id) const
{
    const auto found = bindings_.find(id);
    return found == bindings_.end() ? QList<QShortcut*>{} : found->second.shortcuts;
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
    const QKeySequence pressed(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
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
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quorvane
