/*
 * Drives a real DocumentWindow with its controller and checks what a user would see of panes,
 * focus, tabs, header, footer, menus and the path prompt. Most tests build a Fixture, act on the
 * controller or on the widgets, and then read the other side, so changes are followed in both
 * directions. Widgets are looked up by object name, which makes those names part of what the tests
 * rely on. Tests about focus or geometry show the window and wait for it to be exposed first,
 * because neither is settled before that.
 */
#include "Quorvane/Panes/DocumentWindow.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/HexPane.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SourcePrompts.h"
#include "WidgetTestServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The order of construction matters: the services sit in the base class and so exist before the
// controller that is built from them, and the controller is declared before the window that takes
// it. Destruction runs the other way, window first.
struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text, OutputBehavior behavior = OutputBehavior::pasteBack)
        : Fixture(QuorvaneWidgetTesting::payloadLaunch(std::move(text), behavior))
    {
    }
    explicit Fixture(InvocationPayload launch)
        : controller(std::move(launch), bus, settings, sessionStore, prompter, launcher)
        , window(controller)
    {
    }

    QPlainTextEdit& editor() { return *window.sourcePane()->editor(); }

    DocumentWindowController controller;
    DocumentWindow window;
};

// The text Qt draws for a menu, tab or button title: "&&" stands for "&", a lone "&" marks the
// mnemonic and is not drawn.
QString shownTitle(const QString& title)
{
    QString shown;
    for (qsizetype index = 0; index < title.size(); ++index) {
        // The character after a "&" is taken as it stands, so "R&&D" gives "R&D" and "&File" gives
        // "File". The index moves on before it is compared with the size, so a "&" at the very end
        // stops the loop instead of reading past the string.
        if (title[index] == u'&' && ++index == title.size())
            break;
        shown += title[index];
    }
    return shown;
}

// Separators are left out, so the list holds only entries with a title, in the order of the menu.
QStringList shownTitles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            titles << shownTitle(action->text());
    }
    return titles;
}

} // namespace

TEST(DocumentWindow, TheHexPaneIsBuiltWhenATabFirstShowsItsBytes)
{
    Fixture fixture(u"ab\r\n"_s);
    fixture.window.resize(900, 600);
    fixture.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    EXPECT_EQ(fixture.window.hexPane(), nullptr);

    auto* hexSwitch = fixture.window.findChild<QCheckBox*>(u"hexSwitch"_s);
    ASSERT_TRUE(hexSwitch);
    hexSwitch->click();
    HexPane* pane = fixture.window.hexPane();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(fixture.window.sourcePane()->isVisible());
    // In the source pane's place, above the preview.
    auto* region = qobject_cast<QSplitter*>(pane->parentWidget());
    ASSERT_TRUE(region);
    EXPECT_EQ(region->indexOf(pane), region->indexOf(fixture.window.sourcePane()) + 1);
    // The splitter lays its panes out once the events that showed them have run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->height() > 200; }, 30'000)) << pane->height();

    hexSwitch->click();
    // Switching back hides the pane but keeps it: the same object is there for the next switch.
    EXPECT_EQ(fixture.window.hexPane(), pane);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_TRUE(fixture.window.sourcePane()->isVisible());
    // A look at the bytes must leave the text as it was, its CR LF included.
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"ab\r\n"_s);
}

TEST(DocumentWindow, KeysGoToTheBytesOrTextShownInPlaceOfTheOther)
{
    // Hiding the focused editor once handed the keys to the mode picker: a typed "x" picked XML.
    Fixture fixture(u"ab\r\n"_s);
    fixture.window.show();
    fixture.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    // The rest only means something if the editor holds the focus at the start. Where the platform
    // gives it to another widget, the test is skipped rather than failed.
    if (!QTest::qWaitForWindowActive(&fixture.window) || QApplication::focusWidget() != &fixture.editor())
        GTEST_SKIP() << "the offscreen platform gave the focus elsewhere";
    auto* modePicker = fixture.window.findChild<QComboBox*>(u"modePicker"_s);
    ASSERT_TRUE(modePicker);
    const QString mode = modePicker->currentText();

    fixture.window.findChild<QCheckBox*>(u"hexSwitch"_s)->click();
    ASSERT_TRUE(fixture.window.hexPane());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(fixture.window.hexPane()->isAncestorOf(focus)) << focus->objectName().toStdString();
    // A combo box picks an entry by typed letters, so the picker's unchanged text shows that none
    // of these keys reached it.
    QTest::keyClicks(focus, u"xyz"_s);
    EXPECT_EQ(modePicker->currentText(), mode);

    fixture.window.findChild<QCheckBox*>(u"hexSwitch"_s)->click();
    EXPECT_EQ(QApplication::focusWidget(), &fixture.editor());
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"ab\r\n"_s);

    // The preview alone holds them, and the text shown again takes them back.
    fixture.controller.setMode(AppMode::markdown);
    // Read again after setMode, since the picker now shows another mode than the one remembered
    // above.
    const QString markdown = modePicker->currentText();
    fixture.controller.editing().toggleHideRaw();
    ASSERT_TRUE(fixture.window.previewPane());
    focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QWidget* preview = fixture.window.previewPane();
    // The focus may sit on the preview pane itself or on a widget inside it; both count.
    EXPECT_TRUE(focus == preview || preview->isAncestorOf(focus)) << focus->objectName().toStdString();
    QTest::keyClicks(focus, u"x"_s);
    EXPECT_EQ(modePicker->currentText(), markdown);
    fixture.controller.editing().toggleHideRaw();
    EXPECT_EQ(QApplication::focusWidget(), &fixture.editor());
}

TEST(DocumentWindow, TypingKeepsEveryOtherLineBreakAndSpaceExactly)
{
    // Holds CR LF, a lone CR, a line separator, a no-break space and a paragraph separator.
    // QPlainTextEdit::toPlainText() would give the separators back as newlines and the no-break
    // space as a plain one, so the controller's text cannot simply be copied from there.
    const QString text = u"a\r\nb\rc\u2028d\u00A0e\u2029f"_s;
    Fixture fixture(text);
    QTextCursor cursor = fixture.editor().textCursor();
    cursor.movePosition(QTextCursor::End);
    fixture.editor().setTextCursor(cursor);
    QTest::keyClicks(&fixture.editor(), u"!"_s);
    QTest::keyClick(&fixture.editor(), Qt::Key_Return);
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), text + u"!\n"_s);

    // The caret's offset is the exact text's, CR LF counted as two units.
    cursor.setPosition(2);
    fixture.editor().setTextCursor(cursor);
    // In the editor the CR LF takes one position, so position 2 lies just before "b". In the exact
    // text "a", CR and LF come before it, which makes the offset 3.
    EXPECT_EQ(fixture.controller.editorSelection().range(), (IndexRange { 3, 0 }));

    // The two calls take back the new line and the "!", and the original breaks have to come back
    // with them.
    fixture.editor().undo();
    fixture.editor().undo();
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), text);
}

TEST(DocumentWindow, TransformOfTheSelectionIsAnEditTheEditorUndoes)
{
    Fixture fixture(u"c\r\nb\na\nz"_s);
    QTextCursor cursor = fixture.editor().textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor); // "c\r\nb\na" shows as five units
    fixture.editor().setTextCursor(cursor);
    fixture.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    // Split at its newlines, the selection is "c" with a CR, "b" and "a". Sorted and joined again
    // it ends in that CR, which then stands before the newline ahead of "z" and forms a CR LF with
    // it. That is why the selection afterwards is the five units of "a\nb\nc" and not six.
    fixture.controller.transforms().applyTransform();
    // The CR stays with the line it ended.
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"a\nb\nc\r\nz"_s);
    // The editor cannot select half of a CR LF pair: the selection ends before the pair.
    EXPECT_EQ(fixture.controller.editorSelection().range(), (IndexRange { 0, 5 }));

    // The footer's Undo brings the lines back with the breaks they had.
    auto* undo = fixture.window.findChild<QPushButton*>(u"UndoButton"_s);
    ASSERT_NE(undo, nullptr);
    undo->click();
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"c\r\nb\na\nz"_s);
}

TEST(DocumentWindow, FooterShowsTheReturnButtonsOfTheLaunch)
{
    const std::pair<OutputBehavior, QStringList> cases[] = {
        { OutputBehavior::viewOnly, { u"Cancel"_s } },
        { OutputBehavior::copyOnly, { u"Cancel"_s, u"Copy"_s } },
        { OutputBehavior::pasteBack, { u"Cancel"_s, u"Copy"_s, u"Paste Back"_s } },
    };
    for (const auto& [behavior, titles] : cases) {
        Fixture fixture(u"x"_s, behavior);
        QStringList shown;
        for (const QString& name : { u"CancelButton"_s, u"CopyButton"_s, u"PasteBackButton"_s }) {
            // A button that does not belong to the launch has to be absent altogether: a hidden
            // one would still be found and its title listed. The titles come in the order of the
            // names above, so the layout order is not checked here.
            if (auto* button = fixture.window.findChild<QPushButton*>(name))
                shown.append(button->text());
        }
        EXPECT_EQ(shown, titles);
    }
}

TEST(DocumentWindow, TabRowAndPersistenceButtonFollowTheTabs)
{
    Fixture fixture(u"x"_s);
    auto* tabBar = fixture.window.findChild<QTabBar*>();
    auto* persistence = fixture.window.findChild<QPushButton*>(u"persistenceButton"_s);
    ASSERT_TRUE(tabBar && persistence);
    // The window is not shown in this test, so isVisible() would be false for every widget.
    // isHidden() tells whether the widget itself was hidden.
    EXPECT_TRUE(tabBar->isHidden());
    EXPECT_EQ(persistence->text(), u"Ephemeral"_s); // a payload launch's tab

    fixture.controller.tabs().newDocument();
    EXPECT_FALSE(tabBar->isHidden());
    EXPECT_EQ(tabBar->count(), 2);
    EXPECT_EQ(tabBar->currentIndex(), 1);
    EXPECT_EQ(persistence->text(), u"Keep"_s);
    persistence->click();
    EXPECT_EQ(persistence->text(), u"Ephemeral"_s);

    // Switching tabs shows the other tab's text.
    tabBar->setCurrentIndex(0);
    // The switch was made on the bar, as a click would do it, so the editor's text shows that the
    // controller followed.
    EXPECT_EQ(fixture.editor().toPlainText(), u"x"_s);
    // Without an id the active tab is closed, here the one with "x". The empty new tab is left,
    // and a single tab needs no row.
    fixture.controller.tabs().closeDocument();
    EXPECT_TRUE(tabBar->isHidden());
    EXPECT_EQ(fixture.editor().toPlainText(), u""_s);
}

TEST(DocumentWindow, ClosingATabTakesItsOwnButtonAndLeavesTheOthers)
{
    // Each tab changed lays the whole row out again: a close removes the closed tab itself, and
    // the tabs after it keep their buttons and texts.
    Fixture fixture(u"x"_s);
    auto* tabBar = fixture.window.findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    for (int more = 0; more < 4; ++more)
        fixture.controller.tabs().newDocument();
    ASSERT_EQ(tabBar->count(), 5);
    std::vector<QWidget*> buttons;
    for (int index = 0; index < tabBar->count(); ++index)
        buttons.push_back(tabBar->tabButton(index, QTabBar::RightSide));
    // Without this, a bar that had no close buttons at all would pass the comparisons below, null
    // being equal to null.
    ASSERT_NE(buttons[2], nullptr);

    // Closing index 1 leaves the old tabs 0, 2, 3 and 4. The old button 2 is therefore expected at
    // index 1 and the old button 4 at index 3.
    fixture.controller.tabs().closeDocument(fixture.controller.view().documents()[1].id());
    ASSERT_EQ(tabBar->count(), 4);
    EXPECT_EQ(tabBar->tabButton(1, QTabBar::RightSide), buttons[2]);
    EXPECT_EQ(tabBar->tabButton(3, QTabBar::RightSide), buttons[4]);
    // Each tab carries the id of its document, and the tabs must stay in the order of the
    // controller's documents, or a click would select the wrong one.
    for (int index = 0; index < tabBar->count(); ++index)
        EXPECT_EQ(tabBar->tabData(index).toUuid(),
            fixture.controller.view().documents()[static_cast<std::size_t>(index)].id());
    EXPECT_EQ(tabBar->currentIndex(), fixture.controller.view().activeDocumentIndex());

    // Closing the active tab shows the one that takes its place.
    tabBar->setCurrentIndex(0);
    // Closes the first tab. The old button 2 was at index 1 since the last close and now moves to
    // 0, with the title of a new document in place of the launch's.
    fixture.controller.tabs().closeDocument();
    EXPECT_EQ(tabBar->count(), 3);
    EXPECT_EQ(tabBar->tabButton(0, QTabBar::RightSide), buttons[2]);
    EXPECT_EQ(tabBar->currentIndex(), 0);
    EXPECT_EQ(tabBar->tabText(0), u"Untitled"_s);
}

TEST(DocumentWindow, HeaderAndFooterFollowTheActiveTab)
{
    InvocationPayload launch = QuorvaneWidgetTesting::payloadLaunch(u"hi"_s);
    launch.invocationSource = InvocationSource::file;
    launch.sourceFileURL = QUrl::fromLocalFile(u"/tmp/notes.txt"_s);
    launch.sourceTextEncoding = DecodedTextEncoding::utf16LE;
    Fixture fixture(launch);
    // A missing name is reported here with the name, but null is still returned. qobject_cast
    // passes null through, and the ASSERT after the casts stops the test before any of the
    // pointers is used.
    const auto find = [&](const QString& name) {
        auto* widget = fixture.window.findChild<QWidget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    };
    auto* save = qobject_cast<QPushButton*>(find(u"saveButton"_s));
    auto* revert = qobject_cast<QPushButton*>(find(u"revertAllButton"_s));
    auto* convert = qobject_cast<QPushButton*>(find(u"convertButton"_s));
    auto* apply = qobject_cast<QPushButton*>(find(u"applyButton"_s));
    auto* picker = qobject_cast<QComboBox*>(find(u"transformPicker"_s));
    auto* badge = qobject_cast<QLabel*>(find(u"encodingBadge"_s));
    QWidget* fileRow = find(u"fileRow"_s);
    QWidget* dirty = find(u"dirtyMarker"_s);
    ASSERT_TRUE(save && revert && convert && apply && picker && badge && fileRow && dirty);

    EXPECT_EQ(save->toolTip(), u"Save to notes.txt (Ctrl+S)"_s);
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_EQ(revert->toolTip(), u"Nothing to revert \u2014 editor matches the original"_s);
    EXPECT_FALSE(fileRow->isHidden());
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), u"UTF-16 LE"_s);
    EXPECT_TRUE(dirty->isHidden());

    // "— none —" leaves Apply disabled; picking a transform enables it.
    EXPECT_EQ(picker->itemText(picker->currentIndex()), u"\u2014 none \u2014"_s);
    EXPECT_FALSE(apply->isEnabled());
    picker->setCurrentIndex(1);
    // Setting the index does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test sends it by hand.
    emit picker->activated(1);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(
        fixture.controller.view().activeDocument().selectedTransformId(), picker->itemData(1).toString());

    // Converting keeps the text, drops the badge and the button, and marks the tab.
    convert->click();
    EXPECT_TRUE(convert->isHidden());
    EXPECT_TRUE(badge->isHidden());
    // The text is the same, yet the tab counts as changed, because its encoding no longer matches
    // that of the file.
    EXPECT_FALSE(dirty->isHidden());
    EXPECT_EQ(fixture.editor().toPlainText(), u"hi"_s);

    QTest::keyClicks(&fixture.editor(), u"!"_s);
    EXPECT_TRUE(revert->isEnabled());
    EXPECT_EQ(revert->toolTip(), u"Restore the editor to its last-opened or last-saved contents"_s);

    // A new tab has no file: no file row, and Save asks where.
    fixture.controller.tabs().newDocument();
    EXPECT_TRUE(fileRow->isHidden());
    EXPECT_EQ(save->toolTip(), u"No file yet \u2014 Save will prompt for a location (Ctrl+S)"_s);

    // A key string runs instead of transforming.
    fixture.controller.setMode(AppMode::zephkeys);
    EXPECT_TRUE(find(u"transformGroup"_s)->isHidden());
    EXPECT_EQ(apply->text(), u"Run Keys"_s);
    // Enabled although no transform was chosen in this new tab: in this mode the button does not
    // depend on the picker.
    EXPECT_TRUE(apply->isEnabled());
}

TEST(DocumentWindow, LongTextRanksItsTransformsWhenThePickerOpens)
{
    // Grows the text until it is just longer than the window ranks at once, so the ranking is left
    // for the opening of the picker. The remainder of 97 keeps the lines short and makes them
    // repeat.
    QString lines;
    for (int index = 0; lines.size() <= DocumentWindow::immediateRankingLength; ++index)
        lines += QString::number(index % 97) + u"\n"_s;
    Fixture fixture(lines);
    fixture.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    auto* picker = fixture.window.findChild<QComboBox*>(u"transformPicker"_s);
    ASSERT_NE(picker, nullptr);
    // The two entries are the "none" one and the selected transform, so the current choice can be
    // shown by name before anything is ranked.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentData().toString(), u"lines.sort"_s);
    EXPECT_EQ(picker->currentText(), TransformCommands::transformChoice(u"lines.sort"_s)->displayName);

    // Opening the popup is what fills the list; it is closed again at once. The count then is that
    // of the choices plus one for the "none" entry, and the selection must survive the refilling.
    picker->showPopup();
    picker->hidePopup();
    EXPECT_EQ(
        picker->count(), static_cast<int>(fixture.controller.transforms().transformChoices().size()) + 1);
    EXPECT_EQ(picker->currentData().toString(), u"lines.sort"_s);
}

TEST(DocumentWindow, ImmersivePreviewLeavesOnlyTheErrorLine)
{
    // Broken JSON on purpose: json.minify fails on it below, and that failure is what gives the
    // error line something to show.
    Fixture fixture(u"{not json"_s);
    fixture.controller.setMode(AppMode::markdown);
    // Both flags are set in Markdown mode and the mode is changed afterwards, so they also have to
    // hold in JSON mode.
    fixture.controller.editing().toggleHideRaw();
    fixture.controller.editing().toggleImmersivePreview();
    fixture.controller.setMode(AppMode::json);
    fixture.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    fixture.controller.transforms().applyTransform();
    for (const char* name : { "fileRow", "saveButton", "CancelButton", "modePicker" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(
            fixture.window.findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(&fixture.window));
    }
    EXPECT_TRUE(fixture.window.findChild<QLabel*>(u"errorLine"_s)->isVisibleTo(&fixture.window));

    // In a mode without a rendered view the same flags change nothing.
    fixture.controller.setMode(AppMode::plain);
    EXPECT_TRUE(fixture.window.findChild<QWidget*>(u"saveButton"_s)->isVisibleTo(&fixture.window));
}

TEST(DocumentWindow, TitlesFromDataShowTheirAmpersands)
{
    InvocationPayload launch = QuorvaneWidgetTesting::payloadLaunch(u"graph TD\n  A-->B\n"_s);
    launch.invocationSource = InvocationSource::file;
    launch.sourceFileURL = QUrl::fromLocalFile(u"/tmp/R&D plan.mmd"_s);
    Fixture fixture(launch);
    fixture.controller.setMode(AppMode::mermaid);
    fixture.window.show();

    fixture.controller.tabs().newDocument();
    auto* tabBar = fixture.window.findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    // The file name has to reach the bar with its "&" doubled. Put in as it is, it would be read
    // as a mnemonic and shownTitle would give "RD plan.mmd".
    EXPECT_EQ(shownTitle(tabBar->tabText(0)), u"R&D plan.mmd"_s);
    fixture.controller.tabs().selectDocument(fixture.controller.view().documents()[0].id());

    // The header's menu: a group, then its submenu named with an "&".
    auto* button = fixture.window.findChild<QToolButton*>(u"snippetsMenu"_s);
    ASSERT_TRUE(button && button->menu());
    // Sent by hand, so that whatever the menu fills in on opening is there without a real pop-up.
    emit button->menu()->aboutToShow();
    QMenu* advanced = nullptr;
    for (QAction* action : button->menu()->actions()) {
        if (shownTitle(action->text()) == u"Advanced"_s)
            advanced = action->menu();
    }
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(shownTitles(*advanced).contains(u"Git & Requirements"_s))
        << shownTitles(*advanced).join(u'|').toStdString();

    // The pop-up of the snippets key names its groups whole.
    fixture.controller.bus().post(QuorvaneMenuAction::shortcutSnippets);
    QMenu* popup = nullptr;
    // Only menus whose parent is the window itself are searched. In this pop-up the groups are
    // flat entries such as "Advanced/Git & Requirements" rather than submenus.
    for (QMenu* menu : fixture.window.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        if (menu->title() == u"Snippets"_s)
            popup = menu;
    }
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(shownTitles(*popup).contains(u"Advanced/Git & Requirements"_s));
    popup->close();
}

TEST(DocumentWindow, EveryHeaderControlShowsWholeAtTheDefaultAndTheSmallestSize)
{
    InvocationPayload launch = QuorvaneWidgetTesting::payloadLaunch(u"# Notes\n"_s);
    launch.invocationSource = InvocationSource::file;
    launch.sourceFileURL = QUrl::fromLocalFile(u"/tmp/notes.md"_s);
    Fixture fixture(launch);
    // Markdown shows the most controls: the snippets menu and Hide Raw besides the rest.
    fixture.controller.setMode(AppMode::markdown);
    fixture.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.window));
    QWidget* header = fixture.window.findChild<QWidget*>(u"modeGroup"_s)->parentWidget();
    for (const QSize size : { QSize(820, 620), fixture.window.minimumSize() }) {
        fixture.window.resize(size);
        QApplication::processEvents();
        // Lays the header out for the new size now; otherwise the geometry read below could still
        // be that of the size before.
        fixture.window.layout()->activate();
        for (QWidget* control : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isHidden() || control->objectName() == u"fileRow"_s)
                continue;
            const QString name
                = control->objectName() + u' ' + QLatin1StringView(control->metaObject()->className());
            EXPECT_TRUE(header->rect().contains(control->geometry()))
                << name.toStdString() << " at " << size.width() << " wide";
            // A control can lie inside the header and still be squeezed until its text is cut,
            // which the rectangle check alone would not notice.
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name.toStdString();
        }
        const auto* mode = fixture.window.findChild<QComboBox*>(u"modePicker"_s);
        const auto* transform = fixture.window.findChild<QComboBox*>(u"transformPicker"_s);
        // The mode picker keeps the same width at both sizes, while the transform picker may grow
        // but must not fall below 180.
        EXPECT_EQ(mode->width(), 130);
        EXPECT_GE(transform->width(), 180);
    }
}

TEST(DocumentWindow, PathPromptFieldHoldsALongPath)
{
    QSize fieldSize;
    QString fieldText;
    bool monospaced = false;
    // The prompt is modal: it is read and dismissed from inside its own loop.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* field = modal ? modal->findChild<QLineEdit*>(u"pathExpressionField"_s) : nullptr;
        // Until the field appears, the next tick tries again. Once the time is up the tick goes on
        // without it and rejects any dialog that is open, so the size check below fails instead of
        // the test waiting for ever.
        if (!field && !deadline.hasExpired())
            return;
        if (field) {
            // Copied now, because the field belongs to the dialog and may be gone when
            // requestPathExpression returns.
            fieldSize = field->size();
            fieldText = field->text();
            monospaced = QFontInfo(field->font()).fixedPitch();
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        poll->deleteLater();
    });
    poll->start();
    const std::optional<QString> answer = SourcePrompts::requestPathExpression(
        nullptr, u"JSONPath expression"_s, u"e.g. $..title"_s, u"$.a.b"_s, u"$.path"_s);
    EXPECT_FALSE(answer.has_value()); // dismissed
    EXPECT_EQ(fieldSize, QSize(360, 24));
    EXPECT_EQ(fieldText, u"$.a.b"_s);
    EXPECT_TRUE(monospaced);
}
