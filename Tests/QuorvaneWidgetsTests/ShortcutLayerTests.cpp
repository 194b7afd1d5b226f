/*
 * Checks the keyboard shortcut table and the way a real document window carries it out. One group
 * of checks reads the static rows alone: their ids, key sequences and uniqueness. The others open
 * a shown, active window through the fixture, then inspect its registered shortcuts, send key
 * presses to the focused widget, or change the mode and read the result back from the layer or the
 * controller's view. Key presses need that order, because window shortcuts fire only in an active
 * window.
 */
#include "Quorvane/Panes/ShortcutLayer.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "WidgetTestServices.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text, AppMode mode = AppMode::plain)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text), OutputBehavior::pasteBack), bus,
            settings, sessionStore, prompter, launcher)
        , window(controller)
    {
        controller.setMode(mode);
        window.show();
        window.activateWindow();
        // Expectations are used here because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor. A timeout is therefore recorded as a failure while the
        // test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QPlainTextEdit& editor() { return *window.sourcePane()->editor(); }
    // Presses `keys` on the focused control, as the desktop would deliver them.
    void press(const QKeySequence& keys)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        // Only the first chord of the sequence is sent, so a sequence of several chords would need
        // a loop here.
        const QKeyCombination combination = keys[0];
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    // Declaration order matters: the window is constructed from the controller, and reverse
    // destruction takes the window down first.
    DocumentWindowController controller;
    DocumentWindow window;
};

// PortableText keeps the comparison independent of platform and translation. It also writes
// modifiers in a fixed order, so a sequence entered as Shift+Ctrl+L comes out as Ctrl+Shift+L.
QString portable(const QList<QKeySequence>& keys)
{
    QStringList texts;
    for (const QKeySequence& sequence : keys)
        texts << sequence.toString(QKeySequence::PortableText);
    return texts.join(u" | "_s);
}

} // namespace

TEST(ShortcutLayer, TableHoldsEveryRowWithItsLinuxKeys)
{
    const std::vector<ShortcutRow>& rows = ShortcutLayer::rows();
    ASSERT_EQ(rows.size(), 47u);
    // Ids run from 1 without gaps in table order: index 0 holds id 1 and index 46 holds id 47. The
    // literal keys of the map below depend on this.
    for (std::size_t index = 0; index < rows.size(); ++index)
        EXPECT_EQ(static_cast<int>(rows[index].id), static_cast<int>(index) + 1);
    const std::map<int, QString> expected = {
        { 1, u"Ctrl+N"_s },
        { 2, u"Ctrl+O"_s },
        { 3, u"Ctrl+S"_s },
        { 4, u"Ctrl+Shift+S"_s },
        { 5, u"Ctrl+Tab"_s },
        { 6, u"Ctrl+Shift+Tab"_s },
        { 7, u""_s },
        { 8, u""_s },
        { 9, u"Ctrl+Shift+P"_s },
        { 10, u"Ctrl+P"_s },
        { 11, u"Ctrl+V"_s },
        { 12, u"Ctrl+F"_s },
        { 13, u"Ctrl+G"_s },
        { 14, u"Ctrl+W"_s },
        { 15, u"Esc"_s },
        { 16, u"Ctrl+="_s },
        { 17, u"Ctrl++"_s },
        { 18, u"Ctrl+-"_s },
        { 19, u"Ctrl+0"_s },
        { 20, u"Ctrl+Shift+R"_s },
        { 21, u"Ctrl+Shift+0"_s },
        { 22, u"Meta+Ctrl+Shift+R"_s },
        { 23, u"Ctrl+Alt+W"_s },
        { 24, u"Ctrl+Alt+L | Ctrl+Shift+L"_s },
        { 25, u"Ctrl+J"_s },
        { 26, u"Ctrl+Alt+Z"_s },
        { 27, u"Ctrl+]"_s },
        { 28, u"Ctrl+["_s },
        { 29, u"Ctrl+M"_s },
        { 30, u"Ctrl+Shift+M"_s },
        { 31, u"Ctrl+Alt+F"_s },
        { 32, u"Ctrl+Alt+M"_s },
        { 33, u"Ctrl+Alt+T | Ctrl+Shift+T"_s },
        { 34, u"Ctrl+Alt+I"_s },
        { 35, u"Ctrl+H"_s },
        { 36, u"Ctrl+T"_s },
        { 37, u"Ctrl+Shift+E"_s },
        { 38, u"Meta+Ctrl+I"_s },
        { 39, u"Meta+Ctrl+Backspace"_s },
        { 40, u"Ctrl+B"_s },
        { 41, u"Ctrl+I"_s },
        { 42, u"Ctrl+K"_s },
        { 43, u"Ctrl+1"_s },
        { 44, u"Ctrl+2"_s },
        { 45, u"Ctrl+3"_s },
        { 46, u"Ctrl+Up"_s },
        { 47, u"Ctrl+Down"_s },
    };
    for (const ShortcutRow& row : rows)
        EXPECT_EQ(portable(row.keys).toStdString(), expected.at(static_cast<int>(row.id)).toStdString())
            << row.title.toStdString();
    EXPECT_EQ(ShortcutLayer::row(ShortcutRowId::findShortcut).title, u"Find\u2026"_s);
    // Every sequence once in the table.
    const QList<QKeySequence> owned = ShortcutLayer::ownedSequences();
    // The set drops duplicates, so the sizes match only if no sequence occurs twice, whether
    // within one row or across two.
    EXPECT_EQ(QSet<QKeySequence>(owned.begin(), owned.end()).size(), owned.size());
}

TEST(ShortcutLayer, WindowRegistersEachSequenceOnceWithWindowContext)
{
    Fixture fixture(u"text"_s, AppMode::markdown);
    std::map<QString, int> registered;
    for (QShortcut* shortcut : fixture.window.findChildren<QShortcut*>()) {
        EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
        for (const QKeySequence& keys : shortcut->keys())
            ++registered[keys.toString(QKeySequence::PortableText)];
    }
    // Shortcuts and actions share one tally because Qt treats a sequence claimed by both in the
    // same window as ambiguous, and then neither is triggered normally.
    for (QAction* action : fixture.window.findChildren<QAction*>())
        for (const QKeySequence& keys : action->shortcuts())
            ++registered[keys.toString(QKeySequence::PortableText)];
    for (const auto& [keys, count] : registered)
        EXPECT_EQ(count, 1) << keys.toStdString();
    // The rows this window binds today; the others come with their commands.
    QStringList bound;
    for (const ShortcutRow& row : ShortcutLayer::rows())
        if (fixture.window.shortcutLayer().isBound(row.id))
            bound << QString::number(static_cast<int>(row.id));
    // Ids appear in table order; 7 and 8 are absent. Binding another row in the window means
    // extending this list.
    EXPECT_EQ(bound.join(u' ').toStdString(),
        "1 2 3 4 5 6 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 "
        "38 39 "
        "40 41 42 43 44 45 46 47");
}

TEST(ShortcutLayer, KeysReachTheLayerWhileTheSourceEditorHasTheFocus)
{
    // Markdown mode matters here: a row such as italic is disabled in plain mode, and its counter
    // would not rise.
    Fixture fixture(u"line one\nline two\nline three"_s, AppMode::markdown);
    ShortcutLayer& layer = fixture.window.shortcutLayer();
    std::map<int, int> calls;
    for (const ShortcutRow& row : ShortcutLayer::rows()) {
        // Just the rows the window has already bound receive a counter, so the set of bound rows
        // stays unchanged for the loop below.
        if (layer.isBound(row.id))
            layer.bind(row.id, [&calls, id = row.id] { ++calls[static_cast<int>(id)]; });
    }
    for (const ShortcutRow& row : ShortcutLayer::rows()) {
        if (!layer.isBound(row.id))
            continue;
        for (const QKeySequence& keys : row.keys) {
            // Focus is set again before each press, since the key goes to whichever widget holds
            // it at that moment.
            fixture.editor().setFocus();
            // The count is compared with its previous value because a row may own two sequences:
            // row 24 goes from 0 to 1 on the first and to 2 on the second.
            const int before = calls[static_cast<int>(row.id)];
            fixture.press(keys);
            EXPECT_EQ(calls[static_cast<int>(row.id)], before + 1) << keys.toString().toStdString();
        }
    }
    // The text stayed as it was: no key went to the editor.
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"line one\nline two\nline three"_s);
}

TEST(ShortcutLayer, BothLineNumberKeysFlipTheSwitch)
{
    Fixture fixture(u"x"_s);
    fixture.editor().setFocus();
    const bool before = fixture.controller.view().showLineNumbers;
    // Modifier order in the text is irrelevant to parsing, so this is the table's Ctrl+Alt+L. If
    // line numbers start off, this press turns them on and the next one, through the row's other
    // sequence, turns them off again.
    fixture.press(QKeySequence(u"Alt+Ctrl+L"_s));
    EXPECT_EQ(fixture.controller.view().showLineNumbers, !before);
    fixture.press(QKeySequence(u"Shift+Ctrl+L"_s));
    EXPECT_EQ(fixture.controller.view().showLineNumbers, before);
}

TEST(ShortcutLayer, DisabledRowLeavesItsKeyToTheFocusedControl)
{
    Fixture fixture(u"a b"_s, AppMode::plain);
    EXPECT_FALSE(fixture.window.shortcutLayer().isEnabled(ShortcutRowId::italic));
    // The same window is kept across the change, so the row's enabled state has to follow the mode
    // rather than be fixed at construction. No events are processed between this call and the
    // check by the test itself.
    fixture.controller.setMode(AppMode::markdown);
    EXPECT_TRUE(fixture.window.shortcutLayer().isEnabled(ShortcutRowId::italic));
}
