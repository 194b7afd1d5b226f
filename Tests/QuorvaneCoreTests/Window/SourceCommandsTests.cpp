/*
 * Runs the source editing commands of a window against a fake editor and scripted prompts, then
 * checks the line counting beneath them. A command test sets a selection in the fake editor and
 * the answer of the next prompt, calls the command or posts its action on the bus, and reads the
 * text, selection and last message back through the controller. Answers have to be set before the
 * command, because it asks during the call. The line tests compare fast counting with a plain
 * scan, using fixed random seeds so that a failure can be repeated.
 */
#include "Quorvane/Core/Window/SourceCommands.h"

#include "FakeEditorPorts.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Commands/SourceFind.h"
#include "Quorvane/Core/Editor/DataURIImage.h"
#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Editor/SourceLines.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using Action = SourceCommands::FormatAction;

namespace Quorvane {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// IndexRange. A failed comparison then prints a range as, say, (4, 9).
static void PrintTo(const IndexRange& range, std::ostream* out)
{
    *out << "(" << range.location << ", " << range.length << ")";
}
} // namespace Quorvane

namespace {

// Records a text field with its starting text, and the export and image panels with their buttons.
QString transcript(const QuorvaneFakes::Prompt& prompt)
{
    using Kind = QuorvaneFakes::Prompt::Kind;
    switch (prompt.kind) {
    case Kind::text:
        return prompt.message + u" | "_s + prompt.informativeText + u" | "_s + prompt.text;
    case Kind::exportLocation:
        return prompt.message + u" | "_s + prompt.confirmTitle + u" | "_s + prompt.proposed.fileName()
            + u" | "_s + prompt.suffix.value_or(u"-"_s);
    case Kind::imageFile:
        return prompt.message + u" | "_s + prompt.confirmTitle;
    // Other kinds, the colour panel among them, give an empty string; the colour test reads its
    // panel from prompts instead.
    default:
        return {};
    }
}

struct FakePrompter : QuorvaneFakes::FakePrompter {
    FakePrompter()
        : QuorvaneFakes::FakePrompter(transcript)
    {
    }
};

// Every start fails.
struct NoLauncher : QuorvaneFakes::FakeProcessLauncher {
    NoLauncher() { failure = u"no"_s; }
};

using FakeEditor = QuorvaneTesting::FakeSourceEditor;

// The controller starts with the given text in the given mode. It is declared below the objects
// passed to it, and commands and editor below the controller they are built on; members are
// initialised in that order whatever the constructor's list says.
struct Window {
    Window(QString text, AppMode mode)
        : controller(QuorvaneTesting::payloadInMode(std::move(text), mode), bus, settings, sessions, prompter,
            launcher)
        , commands(controller)
        , editor(controller)
    {
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }
    // Read from the controller and not from the fake editor, so it shows where the command left
    // the window's own selection.
    IndexRange selection() { return controller.editorSelection().range(); }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    FakePrompter prompter;
    NoLauncher launcher;
    DocumentWindowController controller;
    SourceCommands commands;
    FakeEditor editor;
};

} // namespace

TEST(SourceCommands, FormattingIsOneUndoableEditOverTheChangedStretch)
{
    Window window(u"say hello world"_s, AppMode::markdown);
    // Range 4, 5 is "hello". Bold adds two asterisks on each side, so the selection grows to 9
    // units and still starts at 4.
    window.editor.select({ 4, 5 });
    window.commands.applyFormatting(Action::bold);
    EXPECT_EQ(window.tab().editor(), u"say **hello** world"_s);
    EXPECT_EQ(window.selection(), (IndexRange { 4, 9 }));
    // Only the five selected units were handed to the editor for replacement. A command that
    // replaced the whole text would give the same result but fail here.
    EXPECT_EQ(window.editor.replaced, (std::vector<IndexRange> { { 4, 5 } }));
    EXPECT_TRUE(window.tab().isDirty());
    window.editor.undo();
    EXPECT_EQ(window.tab().editor(), u"say hello world"_s);

    // The link follows the mode; a json tab is left alone.
    window.editor.select({ 4, 5 });
    window.controller.setMode(AppMode::html);
    // The user chose it: the page runs its own scripts.
    EXPECT_TRUE(window.tab().modeChosen());
    window.commands.applyFormatting(Action::link);
    EXPECT_EQ(window.tab().editor(), u"say <a href=\"\">hello</a> world"_s);
    // The caret goes between the empty quotes, ready for the address: the tag starts at 4 and <a
    // href=" is 9 units long, which gives 13.
    EXPECT_EQ(window.selection(), (IndexRange { 13, 0 }));
    window.controller.setMode(AppMode::json);
    window.commands.applyFormatting(Action::italic);
    EXPECT_EQ(window.tab().editor(), u"say <a href=\"\">hello</a> world"_s);
}

TEST(SourceCommands, SVGWizardEditsUndoablyAndReportsAfterTheEdit)
{
    const QString svg = u"<svg>\n  <rect/>\n</svg>"_s;
    Window window(svg, AppMode::svg);
    // Offset 10 lies inside the name of <rect/>, which starts at 8, so that is the element the
    // wizard changes.
    window.editor.select({ 10, 0 });
    window.prompter.transform = u"  scale(2)\n"_s;
    window.commands.applyFormatting(Action::svgTransform);
    EXPECT_EQ(window.tab().editor(), u"<svg>\n  <rect transform=\"scale(2)\"/>\n</svg>"_s);
    // A success is reported through lastError too, so a value there does not by itself mean
    // failure.
    EXPECT_EQ(window.tab().lastError(), u"Added transform to <rect>."_s);
    // The value is left selected without the blanks and the line feed that were typed around it:
    // 25 is the first unit after the opening quote, and scale(2) is 8 long.
    EXPECT_EQ(window.selection(), (IndexRange { 25, 8 }));
    EXPECT_EQ(window.editor.replaced.size(), 1u);
    window.editor.undo();
    EXPECT_EQ(window.tab().editor(), svg);

    // At offset 0 the caret is in front of the first tag, not in an element, so the text stays as
    // it was and the failure text is set.
    window.editor.select({ 0, 0 });
    window.commands.applySVGTransformWizard();
    EXPECT_EQ(window.tab().editor(), svg);
    EXPECT_EQ(window.tab().lastError(), SourceCommands::svgTransformFailure.toString());

    window.prompter.transform = std::nullopt;
    // The failure from the step before is cleared first; otherwise it could not be told whether
    // cancelling the prompt had set a message.
    window.controller.commandContext().setLastError(std::nullopt);
    window.commands.applySVGTransformWizard();
    EXPECT_EQ(window.tab().lastError(), std::nullopt);

    // Only svg tabs run the wizard.
    window.prompter.transform = u"scale(2)"_s;
    // The caret returns to the offset that worked in svg, so the mode is the only reason left for
    // the text to stay the same.
    window.controller.setMode(AppMode::html);
    window.editor.select({ 10, 0 });
    window.commands.applySVGTransformWizard();
    EXPECT_EQ(window.tab().editor(), svg);
}

TEST(SourceCommands, SnippetInsertionPaths)
{
    // The marker $| shows where the caret goes and is not inserted itself. Inserted at 1, the
    // three units of <b> put the caret at 4.
    const Snippet halves { QUuid::createUuid(), u"b"_s, u"<b>$|</b>"_s, u"Inline"_s };
    // With two markers the first one sets the caret and both are removed: inserted at 4, the
    // single "a" before it gives 5.
    const Snippet twice { QUuid::createUuid(), u"t"_s, u"a$|b$|c"_s, u"Inline"_s };
    // Without a marker the caret goes behind the inserted text: 5 plus the 4 units of <br> gives
    // 9.
    const Snippet whole { QUuid::createUuid(), u"br"_s, u"<br>"_s, u"Inline"_s };
    Window window(u"xy"_s, AppMode::html);
    window.editor.select({ 1, 0 });
    window.commands.insertSnippet(halves);
    EXPECT_EQ(window.tab().editor(), u"x<b></b>y"_s);
    EXPECT_EQ(window.selection(), (IndexRange { 4, 0 }));
    window.commands.insertSnippet(twice);
    EXPECT_EQ(window.tab().editor(), u"x<b>abc</b>y"_s);
    EXPECT_EQ(window.selection(), (IndexRange { 5, 0 }));
    window.commands.insertSnippet(whole);
    EXPECT_EQ(window.tab().editor(), u"x<b>a<br>bc</b>y"_s);
    EXPECT_EQ(window.selection(), (IndexRange { 9, 0 }));

    // In svg a "Transforms" snippet wraps the selection and leaves the result selected.
    const Snippet translate = Snippets::svg()[4];
    Window svg(u"<rect/>"_s, AppMode::svg);
    svg.editor.select({ 0, 7 });
    svg.commands.insertSnippet(translate);
    // The expected text is the snippet's body with the old selection in place of the marker; the 2
    // skips the marker's own two units.
    const QString wrapped = translate.body.left(translate.body.indexOf(u"$|"_s)) + u"<rect/>"_s
        + translate.body.mid(translate.body.indexOf(u"$|"_s) + 2);
    EXPECT_EQ(svg.tab().editor(), wrapped);
    EXPECT_EQ(svg.selection(), (IndexRange { 0, wrapped.size() }));
    // Without a selection it is an ordinary insertion.
    svg.editor.select({ 0, 0 });
    svg.commands.insertSnippet(translate);
    // The text now begins with the earlier result, but the insertion is at offset 0, so the caret
    // offset equals the marker's offset in the body.
    EXPECT_EQ(svg.selection(), (IndexRange { translate.body.indexOf(u"$|"_s), 0 }));

    // In html the same snippet, under SVG/Transforms, replaces the selection.
    Window html(u"<rect/>"_s, AppMode::html);
    html.editor.select({ 0, 7 });
    html.commands.insertSnippet(snippets(AppMode::html)[21]);
    // The old <rect/> is gone and only the snippet's body remains, without its marker. The index
    // 21 depends on the order of the html snippets and has to follow any change to it.
    EXPECT_EQ(html.tab().editor(), QString(translate.body).remove(u"$|"_s));
}

TEST(SourceCommands, ColourReplacesTheSelectionStartingFromTheColourInIt)
{
    Window window(u"fill: #0F0A; stroke: #abc;"_s, AppMode::svg);
    // Range 19, 6 is ": #abc", more than the colour itself. The panel starts from #abc, each digit
    // doubled to #AABBCC, but the whole selection is replaced, so the colon and the blank go too.
    window.editor.select({ 19, 6 });
    window.prompter.color = RGBColor { 1.0, 0.5, 0.0 };
    window.commands.insertPickedColor();
    ASSERT_TRUE(window.prompter.prompts.back().initialColor);
    EXPECT_EQ(ColorText::hexString(*window.prompter.prompts.back().initialColor), u"#AABBCC"_s);
    EXPECT_EQ(window.tab().editor(), u"fill: #0F0A; stroke#FF8000;"_s);
    // The caret stands behind the new colour: 19 plus the 7 units of #FF8000.
    EXPECT_EQ(window.selection(), (IndexRange { 26, 0 }));

    // With nothing selected the panel still gets a starting colour. It equals what #0F0A gives
    // when its digits are doubled and the alpha is left out. Cancelling the panel leaves the text
    // alone.
    window.editor.select({ 0, 0 });
    window.prompter.color = std::nullopt;
    window.commands.applyFormatting(Action::insertColor);
    EXPECT_EQ(ColorText::hexString(*window.prompter.prompts.back().initialColor), u"#00FF00"_s);
    EXPECT_EQ(window.tab().editor(), u"fill: #0F0A; stroke#FF8000;"_s);
}

TEST(SourceCommands, DataURIInsertionByMode)
{
    const QString uri = u"data:image/png;base64,AAAA"_s;
    // The "X" in the middle is the selection. Markdown and html wrap the URI in their own image
    // syntax with the name as alternative text, mermaid takes it bare, and json keeps its text.
    const std::pair<AppMode, QString> cases[] = {
        { AppMode::markdown, u"a ![Chart 2](data:image/png;base64,AAAA) b"_s },
        { AppMode::mermaid, u"a data:image/png;base64,AAAA b"_s },
        { AppMode::html, u"a <img alt=\"Chart 2\" src=\"data:image/png;base64,AAAA\"> b"_s },
        { AppMode::json, u"a X b"_s },
    };
    for (const auto& [mode, expected] : cases) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        Window window(u"a X b"_s, mode);
        window.editor.select({ 2, 1 });
        window.commands.insertDataURI(uri, u"Chart 2"_s);
        EXPECT_EQ(window.tab().editor(), expected);
    }
    Window html(u"<p><IMG SRC='old.png' alt=x></p>"_s, AppMode::html);
    // The selection is exactly the IMG tag. Its source is exchanged in place: the tag's capitals
    // and its alt=x stay, and the given name is not used.
    html.editor.select({ 3, 25 });
    html.commands.insertDataURI(uri, u"n"_s);
    EXPECT_EQ(html.tab().editor(), u"<p><IMG src=\"data:image/png;base64,AAAA\" alt=x></p>"_s);
    // The caret is set behind the whole tag, not behind the URI: the new tag runs from 3 to 47.
    EXPECT_EQ(html.selection(), (IndexRange { 47, 0 }));
}

TEST(SourceCommands, ImportAndExportImagesThroughThePanels)
{
    QTemporaryDir folder;
    // The length is given explicitly: 8 bytes of PNG signature and 10 of filler.
    const QByteArray png("\x89PNG\r\n\x1a\nrest-of-it", 18);
    QFile file(QDir(folder.path()).filePath(u"photo.JPG"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    // Closed before the import so that the bytes are on disk when the command reads them.
    file.close();

    Window window(u"."_s, AppMode::markdown);
    window.editor.select({ 0, 1 });
    window.prompter.image = QUrl::fromLocalFile(file.fileName());
    window.bus.post(QuorvaneMenuAction::importImageDataURI);
    // The media type follows the file name and not the content: PNG bytes in photo.JPG become
    // image/jpeg, the capitals making no difference. The alternative text is the name without its
    // suffix.
    EXPECT_EQ(window.tab().editor(), u"![photo]("_s + DataURI::make(u"image/jpeg"_s, png) + u")"_s);
    ASSERT_FALSE(window.prompter.asked.empty());
    EXPECT_EQ(window.prompter.asked.back(), u"Import Image as Data URI | Import"_s);

    window.prompter.image = QUrl::fromLocalFile(QDir(folder.path()).filePath(u"missing.png"_s));
    window.commands.importImageAsDataURI();
    // Asserted first because the next line dereferences the optional. Only the prefix is compared,
    // since the rest of the message is left open.
    ASSERT_TRUE(window.tab().lastError());
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Import image: "_s));

    // Export: a capitalised prefix and a payload over several lines; x-icon is named by its subtype.
    QString payload = QString::fromLatin1(png.toBase64());
    // The break falls inside the base64 text, so the export has to skip it while decoding; the
    // file is later compared with the original bytes.
    payload.insert(8, u"\r\n"_s);
    window.controller.setEditorText(u"<img src=\"DATA:image/x-icon;BASE64,"_s + payload + u"\">"_s);
    // The selection is the whole tag and not the bare URI, so the command has to find the URI
    // within it.
    window.editor.select({ 0, window.tab().editor().size() });
    const QString target = QDir(folder.path()).filePath(u"out.ico"_s);
    window.prompter.exportTo = QUrl::fromLocalFile(target);
    window.bus.post(QuorvaneMenuAction::exportImageDataURI);
    // The failed import left a message in this tab; after a successful export there must be none.
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_TRUE(
        window.prompter.asked.back().startsWith(u"Export Data URI Image | Export | image.x-icon | "_s));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png);

    // A bare caret is not enough, even inside the tag: the export asks for a selection.
    window.editor.select({ 5, 0 });
    window.commands.exportSelectedDataURIImage();
    EXPECT_EQ(
        window.tab().lastError(), u"Select an image tag or data:image/...;base64 URI before exporting."_s);

    // The folder does not exist, so the panel is answered but writing fails, and the failure is
    // reported under the export's own prefix.
    window.prompter.exportTo = QUrl::fromLocalFile(QDir(folder.path()).filePath(u"no/such/folder/x.png"_s));
    window.editor.select({ 0, window.tab().editor().size() });
    window.commands.exportSelectedDataURIImage();
    ASSERT_TRUE(window.tab().lastError());
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Export image: "_s));

    Window json(u"{}"_s, AppMode::json);
    json.commands.importImageAsDataURI();
    EXPECT_EQ(
        json.tab().lastError(), u"Image data URIs are available in HTML, Markdown, and Mermaid modes."_s);
    json.commands.exportSelectedDataURIImage();
    EXPECT_EQ(json.tab().lastError(),
        u"Image data URI export is available in HTML, Markdown, and Mermaid modes."_s);
    // The mode is checked before a panel is shown, so neither refused command has asked the user
    // for anything.
    EXPECT_TRUE(json.prompter.asked.empty());
}

TEST(SourceCommands, MatesDocumentEndsAndThePathPrompt)
{
    Window window(u"f(a, [b])"_s, AppMode::javascript);
    QSignalSpy beeps(&window.controller, &DocumentWindowController::beepRequested);
    // The caret at 2 has "(" just before it, at 1. Its mate is the ")" at 8, and the caret is
    // placed in front of it.
    window.editor.select({ 2, 0 });
    window.commands.jumpToMate();
    EXPECT_EQ(window.selection(), (IndexRange { 8, 0 }));
    // At 8 the bracket before the caret wins: the "]" closes at 7, so the caret goes to its "[".
    window.commands.jumpToMate();
    EXPECT_EQ(window.selection(), (IndexRange { 5, 0 }));
    // From the caret at 5 the block includes both brackets: "[b]" is 3 units.
    window.commands.selectMateBlock();
    EXPECT_EQ(window.selection(), (IndexRange { 5, 3 }));
    window.editor.select({ 8, 0 });
    window.controller.setEditorText(u"f(a, [b]) "_s);
    // At 9 the ")" at 8 stands just before the caret, so the jump goes back to the "(" at 1.
    window.editor.select({ 9, 0 });
    window.commands.jumpToMate();
    EXPECT_EQ(window.selection(), (IndexRange { 1, 0 }));
    window.controller.setEditorText(u"f(a, [b])"_s);
    window.editor.select({ 0, 0 });
    window.bus.post(QuorvaneMenuAction::jumpToMate);
    // The count of one also shows that none of the successful jumps before it beeped.
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    // Nothing near the caret while the editor's pairs are still being found: it says so.
    window.editor.mateIndexing = true;
    window.commands.selectMateBlock();
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(window.tab().lastError(), SourceCommands::mateIndexingMessage.toString());
    window.editor.mateIndexing = false;

    // False goes to the end of the text, here 9, and true to its start.
    window.commands.handleDocumentBoundaryShortcut(false);
    EXPECT_EQ(window.selection(), (IndexRange { 9, 0 }));
    window.commands.handleDocumentBoundaryShortcut(true);
    EXPECT_EQ(window.selection(), (IndexRange { 0, 0 }));
    // With the rendered page focused in a mode that has one, the page scrolls and the source stays.
    QuorvaneTesting::FakeRenderedPreview page(window.controller.view().renderedFindState);
    // Focus alone is not enough: the next call runs with the page focused in a mode without one
    // and still moves the source caret.
    page.focused = true;
    window.commands.handleDocumentBoundaryShortcut(false); // javascript has no rendered page
    EXPECT_EQ(page.scrollsToBottom, 0);
    EXPECT_EQ(window.selection(), (IndexRange { 9, 0 }));
    window.controller.setMode(AppMode::markdown);
    window.commands.handleDocumentBoundaryShortcut(true);
    window.commands.handleDocumentBoundaryShortcut(false);
    EXPECT_EQ(page.scrollsToTop, 1);
    EXPECT_EQ(page.scrollsToBottom, 1);
    // The caret is still at 9 from the javascript call, so the two markdown calls moved only the
    // page.
    EXPECT_EQ(window.selection(), (IndexRange { 9, 0 }));

    Window json(u"{\"a\": 1}"_s, AppMode::json);
    QuorvaneFakes::HeldRunner runner;
    // Set before the first prompt so that following the path waits here until finishAll.
    json.controller.probe().setBackgroundRunner(runner);
    json.prompter.typed = u"  $.a \t"_s;
    json.bus.post(QuorvaneMenuAction::openPathPrompt);
    // An answer of blanks is dropped: after finishAll only the first path has made a selection.
    json.prompter.typed = u"   "_s;
    json.commands.promptForPath();
    // The path is followed on a worker.
    runner.finishAll();
    // The trimmed path was followed once: the value of "a" is selected.
    EXPECT_EQ(json.editor.selections, (std::vector<IndexRange> { { 6, 1 } }));
    EXPECT_EQ(json.tab().selectedNodePath(), u"$.a"_s);
    EXPECT_EQ(json.prompter.asked.front(),
        u"JSONPath expression | e.g. $.documents[0].title   •   $..title   •   $.items.* | $"_s);
    // This window is in markdown mode by now, so the action must not even open the prompt.
    window.bus.post(QuorvaneMenuAction::openPathPrompt);
    EXPECT_TRUE(window.prompter.asked.empty());
}

TEST(SourceCommands, ContextMenuGroupsFollowModeAndSelection)
{
    // Flattens a menu into one string, with "-" for a separator, so a single comparison covers the
    // entries, their order and the grouping.
    const auto titles = [](const std::vector<SourceCommands::MenuEntry>& entries) {
        QStringList list;
        for (const auto& entry : entries)
            list << (entry.kind == SourceCommands::MenuEntry::Kind::separator ? u"-"_s : entry.title);
        return list.join(u'|');
    };
    Window window(u"a {b} data:image/png;base64,AAAA"_s, AppMode::markdown);
    // The caret stands just behind "{", and the menu offers the two match commands. With a range
    // selected they give way to the transform entry.
    window.editor.select({ 3, 0 });
    EXPECT_EQ(titles(window.commands.editorContextMenuItems()),
        u"Jump to Match|Select Match Block|-|Bold|Italic|Link|-|Insert Color…|Import Image as Data URI…|-|Snippets"_s);
    // Range 6, 26 is exactly the data URI, which is what brings the export entry into the menu.
    window.editor.select({ 6, 26 });
    EXPECT_EQ(titles(window.commands.editorContextMenuItems()),
        u"Apply Transform to Selection|-|Bold|Italic|Link|-|Insert Color…|Import Image as Data URI…|"
        u"Export Selected Data URI Image…|-|Snippets"_s);
    EXPECT_EQ(window.commands.editorContextMenuItems().back().snippets.size(), 55u);
    window.controller.setMode(AppMode::svg);
    window.editor.select({ 0, 0 });
    EXPECT_EQ(
        titles(window.commands.editorContextMenuItems()), u"Insert Color…|Apply SVG Transform…|Snippets"_s);
    // The same commands as in the context menu but without its Snippets entry.
    EXPECT_EQ(titles(window.commands.snippetsMenuCommands()), u"Insert Color…|Apply SVG Transform…"_s);
    window.controller.setMode(AppMode::json);
    EXPECT_EQ(titles(window.commands.editorContextMenuItems()), QString());
    window.controller.setMode(AppMode::mermaid);
    EXPECT_EQ(titles(window.commands.snippetsMenuCommands()), u"Insert Color…|Import Image as Data URI…"_s);
}

TEST(SourceCommands, CursorLabelAndSnippetsPopup)
{
    Window window(u"ab\ncd\r\nxyz\u2028q"_s, AppMode::markdown);
    window.editor.select({ 0, 0 });
    EXPECT_EQ(window.commands.cursorPositionLabel(), u"Ln 1, Col 1"_s);
    window.editor.select({ 9, 3 });
    EXPECT_EQ(window.commands.cursorPositionLabel(), u"Ln 3, Col 3  ·  Sel 3"_s);
    window.controller.setEditorText(u"\n\n"_s);
    // The caret behind the last break is on a line of its own, although that line is empty.
    window.editor.select({ 2, 0 });
    EXPECT_EQ(window.commands.cursorPositionLabel(), u"Ln 3, Col 1"_s);

    window.controller.setMode(AppMode::svg);
    const auto groups = window.commands.prepareSnippetsPopup();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front().title, u"Document"_s);
    // Preparing the popup has also filled the shortcut target, one handler for each svg snippet.
    EXPECT_EQ(window.controller.snippetsShortcutTarget().handlers.size(), 19u);
    // Tags run on from 1 across the groups without starting again, so a tag alone identifies a
    // snippet.
    int tag = 0;
    for (const auto& group : groups)
        for (const auto& item : group.items)
            EXPECT_EQ(item.first, ++tag);
    window.editor.select({ 0, 0 });
    window.controller.setEditorText(QString());
    // The choice is passed on by tag through the target, after the text has been replaced: the
    // handlers prepared earlier still act on the current text.
    window.controller.snippetsShortcutTarget().handleSnippetSelection(groups.front().items.front().first);
    EXPECT_TRUE(window.tab().editor().startsWith(u"<svg xmlns"_s));
}

// The caret label, Jump to Line (its caret line, its line count and where a number goes) and the
// find rows count the same lines: those the editor shows. LF, CR LF, a lone CR, U+2028 and U+2029
// each end one; NEL, VT and FF do not.
TEST(SourceCommands, LabelJumpToLineAndFindRowsCountTheLinesTheEditorShows)
{
    const QString text = u"a\nb\r\nc\rd\u2028e\u2029f\u0085g\x0Bh\fi\n"_s;
    Window window(text, AppMode::plain);
    struct Case {
        qsizetype offset;
        qsizetype line;
        qsizetype column;
    };
    const Case cases[] = {
        { 0, 1, 1 },
        { 1, 1, 2 },
        { 2, 2, 1 },
        { 4, 2, 3 },
        { 5, 3, 1 },
        { 6, 3, 2 },
        { 7, 4, 1 },
        { 8, 4, 2 },
        { 9, 5, 1 },
        { 11, 6, 1 },
        { 13, 6, 3 },
        { 15, 6, 5 },
        { 17, 6, 7 },
        { 18, 6, 8 },
        { 19, 7, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        window.editor.select({ c.offset, 0 });
        EXPECT_EQ(window.commands.cursorPositionLabel(), u"Ln %1, Col %2"_s.arg(c.line).arg(c.column));
        // The prompt is cancelled, so the caret stays put and only the prompt's wording is
        // examined.
        window.prompter.typed = std::nullopt;
        window.controller.editing().promptGoToLine();
        EXPECT_EQ(window.prompter.asked.back(),
            u"Jump to Line | Enter a line number from 1 to 7. | %1"_s.arg(c.line));
        // The column counts from 1, so the line starts at offset minus column plus 1: for offset
        // 17 in column 7 that is 11.
        EXPECT_EQ(SourceLines::lineStart(text, c.line), c.offset - c.column + 1);
        EXPECT_EQ(SourceFind::sourceFindMatches(text, { { c.offset, 0 } }).front().line, c.line);
    }
}

TEST(SourceLineIndex, AgreesWithAScanAndFollowsTextChanges)
{
    SourceLineIndex index;
    QString text = u"a\nbc\n\nd"_s;
    // The range goes one step past either end, so offsets outside the text must be treated just as
    // the scan treats them.
    for (qsizetype offset = -1; offset <= text.size() + 1; ++offset)
        EXPECT_EQ(index.lineColumn(text, offset), SourceLineIndex::lineColumnByScan(text, offset)) << offset;
    text.append(u"\nz"_s);
    EXPECT_EQ(index.lineColumn(text, text.size()), (LineColumn { 5, 2 }));
}

TEST(SourceLineIndex, FollowsInPlaceEditsNearAndFarApartAsAScanWould)
{
    std::mt19937 random(7);
    // The bound is raised to at least 1, so a bound of zero gives 0 and not a division by zero.
    const auto below = [&](qsizetype bound) {
        return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(std::max<qsizetype>(1, bound)));
    };
    SourceLineIndex index;
    QString text = u"one\ntwo\r\n\rthree\u2028four\n"_s;
    // A first lookup before the edits, so that they meet an index that has already been used on
    // this text.
    index.lineColumn(text, 0);
    qsizetype last = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        // Mostly beside the last edit, sometimes anywhere or at either end.
        const qsizetype start = below(3) == 0 ? (below(2) == 0 ? 0 : below(text.size() + 1))
                                              : std::clamp<qsizetype>(last + below(5) - 2, 0, text.size());
        // At most three units, and never more than follow start. At the end of the text the bound
        // is 1 and nothing is removed.
        const qsizetype removed = below(std::min<qsizetype>(4, text.size() - start + 1));
        QString inserted;
        // Every kind of break, and CRs beside LFs that an edit joins into one break or splits.
        const QChar units[] = { u'\n', u'\r', QChar(0x2028), QChar(0x2029), u'x', u'x', u'x' };
        for (qsizetype count = below(4); count > 0; --count)
            inserted += units[below(std::ssize(units))];
        // Copied before the replacement, because textEdited needs the removed units and they are
        // no longer in the text afterwards.
        const QString gone = text.mid(start, removed);
        // The order of calls for an edit in place: release before the text changes, textEdited
        // after it, with the new text and both the removed and the inserted units.
        index.release();
        text.replace(start, removed, inserted);
        index.textEdited(text, start, gone, inserted);
        last = start + inserted.size();
        // Looks before the edit, at both its ends, at a random place and at the end of the text,
        // where line numbers shifted wrongly by the edit would show.
        for (const qsizetype offset : { qsizetype(0), start, last, below(text.size() + 1), text.size() })
            ASSERT_EQ(index.lineColumn(text, offset), SourceLineIndex::lineColumnByScan(text, offset))
                << offset;
    }
}

TEST(LineBreaks, LineStartsAgreeWithAUnitByUnitReadingAcrossBlocks)
{
    // Breaks at and beside the edges of the blocks passed over whole, a CR LF split across two
    // blocks, and units next to the breaks' values that must not count.
    std::mt19937 random(11);
    const char16_t units[]
        = { u'\n', u'\r', 0x2028, 0x2029, 0x2027, 0x202A, 0x0E, 0x85, 0x0B, u'x', u'x', u'x' };
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int size = static_cast<int>(random() % 300);
        // Even rounds are nearly all "x", which leaves long stretches without a break; odd rounds
        // draw each unit from the table, so breaks crowd together.
        const bool sparse = round % 2 == 0;
        for (int each = 0; each < size; ++each)
            text += QChar(sparse && random() % 40 != 0 ? u'x' : units[random() % std::size(units)]);
        // Unlike the helper in the test above, this one needs a bound above zero; both calls below
        // pass at least 1.
        const auto below = [&](qsizetype bound) {
            return static_cast<qsizetype>(random() % static_cast<std::uint32_t>(bound));
        };
        const qsizetype from = below(text.size() + 1);
        // This can be one past the end of the text, so the function under test has to stop at the
        // end by itself, as the loop below does.
        const qsizetype to = from + below(text.size() - from + 2);
        std::vector<qsizetype> expected;
        // A line starts one unit behind its break, and a CR before an LF leaves the start to the
        // LF. That LF is looked for even beyond the range: in "a\r\nb" the range 0 to 2 gives no
        // start, and 0 to 3 gives 3.
        for (qsizetype index = from; index < std::min(to, text.size()); ++index) {
            const char16_t unit = text[index].unicode();
            if (LineBreaks::isLineBreak(unit)
                && !(unit == u'\r' && index + 1 < text.size() && text[index + 1] == u'\n'))
                expected.push_back(index + 1);
        }
        std::vector<qsizetype> starts;
        LineBreaks::appendLineStarts(text, from, to, starts);
        ASSERT_EQ(starts, expected) << text.toStdString() << " from " << from << " to " << to;
        // The counting function must agree with the list for the same range, though it returns
        // only the number.
        EXPECT_EQ(LineBreaks::lineStartsBetween(text, from, to), std::ssize(expected));
    }
}
