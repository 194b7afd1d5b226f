/*
 * Drives DocumentWindowController through a Window fixture that joins a controller to a command
 * bus and a prompter with scripted answers. The tests edit, save, close or hand back text, then
 * read the selected tab, the prompts asked and the signals sent. Launch files that load late go
 * through a HeldRunner, which keeps the background read waiting until finishAll(), so the state
 * before and after the text arrives can both be seen. Such a runner has to be set before the
 * appearance steps that start the read.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "TabBuilding.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "Window/WindowTestFixture.h"

#include <QSaveFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

using QuorvaneTesting::HeldRunner;

TEST(DocumentWindowController, EditsKeepOrReplaceTheSelectedTransformAndTrackDirty)
{
    Window window(payloadWith(u"{\"a\": 1}"_s));
    window.controller.appear();
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    // The text is still JSON, so the minify choice made by hand outlives the edit.
    window.controller.setEditorText(u"{\"a\": 2}"_s);
    EXPECT_EQ(window.tab().selectedTransformId(), u"json.minify"_s);
    EXPECT_TRUE(window.tab().isDirty());

    // A text that is no longer JSON: the selection moves to the best candidate for it.
    window.controller.setEditorText(u"plain words"_s);
    EXPECT_NE(window.tab().selectedTransformId(), u"json.minify"_s);
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(window.tab().selectedTransformId(), choices.front().id);

    // Dirty comes from comparing with the launch text, not from counting edits, so putting the
    // first text back clears the flag.
    window.controller.setEditorText(u"{\"a\": 1}"_s);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.controller.title(), u"Quorvane"_s);

    // An id the registry does not know survives edits.
    window.controller.transforms().setSelectedTransformId(u"no.such"_s);
    window.controller.setEditorText(u"x"_s);
    EXPECT_EQ(window.tab().selectedTransformId(), u"no.such"_s);
}

TEST(DocumentWindowController, InPlaceEditsRunTheChangeCycleAndTheDirtyRule)
{
    // Twenty UTF-16 units with four kinds of break or space that a careless round trip would
    // normalise: CR LF, U+2029, a no-break space and a lone CR at the end.
    const QString original = u"one\r\ntwo\u2029three\u00A0four\r"_s;
    Window window(payloadWith(original));
    window.controller.appear();
    // The source view's in-place edit: the tab lets go of the text, gets it back edited.
    QString text = window.tab().editor();
    const auto edit = [&](qsizetype start, const QString& removed, const QString& inserted) {
        // The release comes before the replace because QString shares its data: while the tab
        // still holds the string, replace() has to copy it first. The tab has no valid text
        // between these two calls, so nothing may read it there.
        window.controller.releaseEditorText();
        text.replace(start, removed.size(), inserted);
        window.controller.editorTextEdited(text, start, removed, inserted);
        EXPECT_EQ(window.tab().editor(), text);
    };
    struct Step {
        qsizetype start;
        QString removed;
        QString inserted;
        bool dirty;
    };
    // The steps are one sequence, each starting from the text the step before left. The offsets
    // and the copy of text are taken when the array is built, while text is still the original, so
    // text.size() - 1 is 19, the final CR. Offset 4 is the line feed of the CR LF pair.
    const Step steps[] = {
        { 3, {}, u"x"_s, true }, // typed
        { 3, u"x"_s, {}, false }, // and deleted: the original again
        { 0, u"o"_s, u"O"_s, true }, // same length, first unit
        { 0, u"O"_s, u"o"_s, false }, // back
        { text.size() - 1, u"\r"_s, u"\n"_s, true }, // a break of another kind, last unit
        { text.size() - 1, u"\n"_s, u"\r"_s, false }, { 4, u"\n"_s, u"\n"_s, false }, // no change at all
        { 0, text, {}, true }, // everything deleted
        { 0, {}, original, false }, // and typed back
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.start);
        edit(step.start, step.removed, step.inserted);
        EXPECT_EQ(window.tab().isDirty(), step.dirty);
        // The flag kept up during in-place edits must agree with the full comparison after each
        // step, including the ones that return to the original by a different edit.
        EXPECT_EQ(window.tab().isDirty(), window.tab().differsFromOriginal());
    }
    // A whole replacement, then in-place edits again.
    window.controller.setEditorText(original + u"!"_s);
    EXPECT_TRUE(window.tab().isDirty());
    // The whole replacement went round the local copy, so it is fetched again; the next edit then
    // removes the "!" at offset 20, just past the original.
    text = window.tab().editor();
    edit(original.size(), u"!"_s, {});
    EXPECT_FALSE(window.tab().isDirty());
}

TEST(DocumentWindowController, FooterOffersButtonsByOutputBehaviourAndHandsBackTheWholeText)
{
    using Button = DocumentWindowController::ReturnButton;
    // The vectors are compared in order, so this also fixes the order of the buttons: each
    // behaviour keeps the buttons of the one before and adds one at the end.
    const std::pair<OutputBehavior, std::vector<Button>> cases[] = {
        { OutputBehavior::viewOnly, { Button::cancel } },
        { OutputBehavior::copyOnly, { Button::cancel, Button::copy } },
        { OutputBehavior::pasteBack, { Button::cancel, Button::copy, Button::pasteBack } },
    };
    for (const auto& [behavior, buttons] : cases) {
        Window window(payloadWith(u"x"_s, behavior));
        EXPECT_EQ(window.controller.returnButtons(), buttons);
    }

    Window window(payloadWith(u"one\r\ntwo\u2029"_s));
    QSignalSpy finished(&window.controller, &DocumentWindowController::finished);
    // Only the first 3 of the 9 units are selected, yet the whole text goes back, with its CR LF
    // and U+2029 unchanged.
    window.controller.editorSelection().publish({ 0, 3 }, { { 0, 3 } }, 9);
    window.controller.pasteBack();
    // The first answer stands: a cancel after the paste back neither sends finished again nor
    // replaces the result.
    window.controller.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(window.controller.probe().result(),
        (QuorvaneResult { QuorvaneResult::PasteBack { u"one\r\ntwo\u2029"_s } }));

    Window cancelling(payloadWith(u"x"_s));
    cancelling.controller.cancel();
    EXPECT_EQ(cancelling.controller.probe().result(), (QuorvaneResult { QuorvaneResult::Cancelled {} }));
}

// The caller would get U+FFFD where its bytes were: asked first, as Save asks.
TEST(DocumentWindowController, CopyAndPasteBackOfUnreadableBytesAskFirst)
{
    struct Case {
        const char* name;
        // A pointer to the method lets both buttons go through the same questions and answers;
        // only the action word and the kind of result differ.
        void (DocumentWindowController::*press)();
        QString action;
        std::function<QuorvaneResult(QString)> result;
    };
    const Case cases[] = {
        { "copy", &DocumentWindowController::copy, u"Copy"_s,
            [](QString text) { return QuorvaneResult { QuorvaneResult::Copy { std::move(text) } }; } },
        { "paste back", &DocumentWindowController::pasteBack, u"Paste Back"_s,
            [](QString text) { return QuorvaneResult { QuorvaneResult::PasteBack { std::move(text) } }; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `printf 'caf\xe9\n' | quorvane --input-stdin`: the bytes show in the hex view, the text
        // beside them is their lossy reading.
        Window window(
            parsedLaunch({ u"--input-stdin"_s, u"--output-behavior"_s, u"pasteBack"_s }, "caf\xE9\n"));
        window.controller.appear();
        // The five bytes are not UTF-8, since E9 lacks its continuation bytes, and their odd
        // number rules out UTF-16, so the tab opens in the hex view.
        ASSERT_TRUE(window.tab().hexViewEnabled());
        (window.controller.*c.press)();
        ASSERT_EQ(window.prompter.prompts.size(), 1u);
        const QuorvaneFakes::Prompt& question = window.prompter.prompts[0];
        EXPECT_EQ(question.message, c.action + u" replaces 1 unreadable bytes with U+FFFD."_s);
        EXPECT_EQ(question.informativeText, QString());
        EXPECT_EQ(question.confirmTitle, c.action);
        EXPECT_EQ(question.cancelTitle, u"Cancel"_s);
        // Cancel hands nothing back; the window stays.
        EXPECT_FALSE(window.controller.probe().result());

        // Pressing again asks again: the refusal before it was not remembered, and this time the
        // agreed loss of one byte shows as one U+FFFD in the result.
        window.prompter.answers = { true };
        (window.controller.*c.press)();
        EXPECT_EQ(window.controller.probe().result(), c.result(u"caf\uFFFD\n"_s));

        // Out of the hex view, and after an edit that keeps the U+FFFD, the count still stands;
        // a U+FFFD the text itself holds asks nothing.
        Window edited(
            parsedLaunch({ u"--input-stdin"_s, u"--output-behavior"_s, u"pasteBack"_s }, "\xFF\xFFok!"));
        edited.controller.appear();
        edited.controller.hex().setHexView(false);
        // Appending to the lossy text keeps both U+FFFD characters, so the message must still
        // count 2 bytes although the text has been edited and the hex view is off.
        edited.controller.setEditorText(edited.tab().editor() + u"!"_s);
        (edited.controller.*c.press)();
        ASSERT_EQ(edited.prompter.prompts.size(), 1u);
        EXPECT_EQ(
            edited.prompter.prompts[0].message, c.action + u" replaces 2 unreadable bytes with U+FFFD."_s);
        // EF BF BD is the UTF-8 form of U+FFFD itself. Nothing is lost in reading it, so the
        // result comes at once without a prompt; counting U+FFFD in the text alone would ask here
        // wrongly.
        Window honest(
            parsedLaunch({ u"--input-stdin"_s, u"--output-behavior"_s, u"pasteBack"_s }, "\xEF\xBF\xBD"));
        (honest.controller.*c.press)();
        EXPECT_TRUE(honest.prompter.prompts.empty());
        EXPECT_EQ(honest.controller.probe().result(), c.result(u"\uFFFD"_s));
    }
}

TEST(DocumentWindowController, TitleFollowsTheFileAndItsDirtyFlag)
{
    Window window(payloadWith(u"x"_s));
    // The spy is made before appear(), because the notice with the first title is the first post
    // that call makes.
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.controller.appear();
    ASSERT_GE(posts.size(), 1);
    const auto first = posts.at(0).at(0).value<CommandNotification>();
    EXPECT_EQ(first.name, QuorvaneMenuAction::fileStateChanged.toString());
    EXPECT_EQ(first.userInfo.value(u"title"_s), u"Quorvane"_s);

    // This state belongs to no window: displayName() needs only the tab's file URL and takes the
    // last part of the path.
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(
        tab, [&](Quorvane::TabFields& f) { f.currentFileURL = QUrl::fromLocalFile(u"/tmp/notes.md"_s); });
    EXPECT_EQ(ContentView::displayName(tab), u"notes.md"_s);

    // Typing that changes the dirty flag posts the notice as a save or a revert does; a keystroke
    // that leaves the flag as it was posts none.
    const auto noticesAfter = [&](const std::function<void()>& type) {
        // Clearing first limits the count to what this one action posts, and the filter by name
        // leaves out other commands sent over the same bus.
        posts.clear();
        type();
        return std::count_if(posts.begin(), posts.end(), [](const QList<QVariant>& post) {
            return post.at(0).value<CommandNotification>().name
                == QuorvaneMenuAction::fileStateChanged.toString();
        });
    };
    const auto typeInPlace = [&](const QString& text, qsizetype start, const QString& inserted) {
        // Returns the insertion as an action to run later, so that noticesAfter() can empty the
        // spy before the typing happens.
        return [&window, text, start, inserted] {
            window.controller.releaseEditorText();
            window.controller.editorTextEdited(text, start, {}, inserted);
        };
    };
    // From "x" to "xy" the flag turns on, which gives one notice; "xyz" leaves it on, which gives
    // none; setting "x" again turns it off, which gives one more.
    EXPECT_EQ(noticesAfter(typeInPlace(u"xy"_s, 1, u"y"_s)), 1);
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_EQ(noticesAfter(typeInPlace(u"xyz"_s, 2, u"z"_s)), 0);
    EXPECT_EQ(noticesAfter([&] { window.controller.setEditorText(u"x"_s); }), 1);
    EXPECT_FALSE(window.tab().isDirty());
}

TEST(DocumentWindowController, TabShortcutsWrapAndCloseDismissesFindFirst)
{
    Window window(payloadWith(u"first"_s));
    QSignalSpy closeRequests(&window.controller, &DocumentWindowController::closeWindowRequested);
    // Reads the ids afresh on each call, since the list changes as tabs are opened and closed.
    const auto ids = [&] {
        std::vector<QUuid> found;
        for (const QuorvaneDocumentState& tab : window.controller.view().documents())
            found.push_back(tab.id());
        return found;
    };
    window.controller.tabs().selectNextDocument(); // one tab: nothing
    EXPECT_EQ(window.controller.view().selectedDocumentID(), ids()[0]);
    window.controller.tabs().newDocument();
    window.controller.tabs().newDocument();
    // The newest of the three tabs is selected, so next wraps round to index 0. Previous then
    // wraps back to index 2, and a second previous moves plainly to index 1.
    window.controller.tabs().selectNextDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID(), ids()[0]);
    window.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID(), ids()[2]);
    window.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID(), ids()[1]);

    // The editor's find bar goes first, then the window's find panel, then the tab.
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    editor.findBarVisible = true;
    window.controller.handleCloseShortcut();
    EXPECT_FALSE(editor.findBarVisible);
    EXPECT_EQ(ids().size(), 3u);
    // Escape shares the dismissing with the close shortcut but not the closing: with no find bar
    // or panel open, all three tabs stay.
    window.controller.handleEscapeShortcut(); // nothing left to dismiss
    EXPECT_EQ(ids().size(), 3u);
    window.controller.handleCloseShortcut();
    EXPECT_EQ(ids().size(), 2u);
    window.controller.handleCloseShortcut();
    EXPECT_EQ(ids().size(), 1u);
    EXPECT_EQ(closeRequests.size(), 0);
    window.controller.handleCloseShortcut(); // the last tab: the window closes, the tab stays
    EXPECT_EQ(closeRequests.size(), 1);
    EXPECT_EQ(ids().size(), 1u);
}

TEST(DocumentWindowController, ATabComeToTheFrontKeepsItsBytesAsReadAndItsErrorLine)
{
    // A UTF-16 file with a message in its line, left for a tab of another text and come back to.
    const std::string raw("\xFF\xFEh\0i\0", 6);
    Window window(fileLaunch("/tmp/hi.txt", u"hi"_s, DecodedTextEncoding::utf16LE, raw));
    const QUuid first = window.tab().id();
    window.controller.commandContext().setLastError(u"Kept for its tab."_s);
    window.controller.tabs().newDocument();
    window.controller.setEditorText(u"another text"_s);
    // Another tab's line, set while it is not shown, shows when it is.
    QuorvaneDocumentState& unshown = *window.controller.commandContext().documentWithID(first);
    window.controller.commandContext().setLastError(unshown, u"Set while not shown."_s);
    window.controller.tabs().selectDocument(first);

    EXPECT_EQ(window.tab().lastError(), u"Set while not shown."_s);
    EXPECT_FALSE(window.tab().isDirty());
    // All six bytes stay with the tab, the mark included. Encoding "hi" again as UTF-8 would give
    // only two, and the hex view below would then show bytes the file does not have.
    EXPECT_EQ(window.tab().sourceTextRawBytes(), SharedBytes(QuorvaneTesting::bytesOf(raw)));
    // The hex view shows the file's own bytes, not the text's UTF-8.
    window.controller.hex().enterHexView();
    EXPECT_EQ(window.tab().binary(), SharedBytes(QuorvaneTesting::bytesOf(raw)));
}

TEST(DocumentWindowController, DeferredLaunchFileArrivesInItsTabAndNothingIsWrittenOrHandedBackBefore)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "big.txt";
    // A CR LF and a UTF-8 character that must come back exactly.
    const std::string content = "b\r\na\n\xC3\xA9\nb";
    QuorvaneTesting::writeFile(path, content);
    const QString file = QString::fromStdString(path.string());
    // What the launch makes of a text file past the deferred-load size.
    InvocationPayload payload = parsedLaunch({ u"--ephemeral-session"_s, u"--input-file"_s, file,
        u"--preferred-transform"_s, u"text.uppercase"_s });
    // The file has only nine bytes, so the payload is put into the deferred state by hand: no
    // text, no encoding, no raw bytes, hex mode and the flag set.
    payload.sourceText.clear();
    payload.sourceTextEncoding.reset();
    payload.sourceTextRawBytes.reset();
    payload.mode = u"hex"_s;
    payload.deferSourceFileLoad = true;
    ASSERT_TRUE(payload.deferSourceFileLoad);
    Window window(payload);
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    // Save As would be given this very file, so a save that did not wait would write the empty tab
    // over the content compared below.
    window.prompter.saveLocation = QUrl::fromLocalFile(file);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    ASSERT_EQ(runner.held.size(), 1u);
    EXPECT_TRUE(window.tab().sourceFileLoading());

    // The tab is empty while the read runs: Save, Save As, Copy and Paste Back wait.
    EXPECT_FALSE(window.controller.canWriteOrHandBack());
    window.controller.files().save();
    window.controller.files().saveFileAs();
    window.controller.copy();
    window.controller.pasteBack();
    EXPECT_FALSE(window.controller.probe().result());
    EXPECT_TRUE(window.prompter.asked.empty());
    EXPECT_EQ(Platform::readFileText(path), content);

    runner.finishAll();
    EXPECT_FALSE(window.tab().sourceFileLoading());
    // The tab started in hex mode for want of any text; once the bytes prove to be text it must
    // leave the hex view.
    EXPECT_FALSE(window.tab().hexViewEnabled());
    // The launch's transform ran on the text that arrived, not on the empty tab.
    EXPECT_EQ(window.tab().editor(), QString::fromUtf8(content).toUpper());
    EXPECT_TRUE(window.tab().isDirty());
    // Run once before the prompter is set to agree and once after; the clean state is expected
    // only after the second call.
    window.controller.files().revertAll();
    window.prompter.answer = true;
    window.controller.files().revertAll();
    EXPECT_FALSE(window.tab().isDirty());
    window.controller.files().save();
    // Upper-casing, reverting and saving must end in the same nine bytes, CR LF and the two-byte
    // character included.
    EXPECT_EQ(Platform::readFileText(path), content);
    EXPECT_EQ(window.controller.title(), u"big.txt"_s);
}

TEST(DocumentWindowController, LaunchTextOfAMebibyteArrivesAfterTheWindowInTheModeItsNameGives)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "data.json";
    // CR LF, a lone CR, U+2028 and a no-break space must come back exactly.
    std::string content = "[\r\n";
    // Each round ends in a comma, so the 0 added after the loop completes the array and keeps the
    // whole text valid JSON.
    while (content.size() < static_cast<std::size_t>(InvocationParser::windowFirstSize))
        content += "  {\"a\": \"x\xE2\x80\xA8y\xC2\xA0z\"},\r\n  {\"b\": 1},\r";
    content += "  0\r\n]";
    QuorvaneTesting::writeFile(path, content);
    Window window(
        parsedLaunch({ u"--ephemeral-session"_s, u"--file"_s, QString::fromStdString(path.string()) }));
    // Here the parser itself defers the load because of the size; no field of the payload is
    // changed by hand.
    ASSERT_TRUE(window.controller.view().initialPayload.deferSourceFileLoad);
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    EXPECT_TRUE(window.tab().sourceFileLoading());
    // No text has arrived yet, so the JSON mode can only come from the launch and its file name,
    // and it must still hold after the read.
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    EXPECT_FALSE(window.controller.canWriteOrHandBack());

    runner.finishAll();
    EXPECT_FALSE(window.tab().sourceFileLoading());
    EXPECT_FALSE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    EXPECT_EQ(window.tab().editor(), QString::fromUtf8(content));
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_TRUE(window.controller.canWriteOrHandBack());
}

TEST(DocumentWindowController, DeferredBinaryLaunchFileKeepsItsBytesThroughASave)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "blob.bin";
    std::string bytes;
    // 151 is odd, so the values run through all 256 bytes before repeating. They begin 7, 158, 53;
    // 158 is 9E, a UTF-8 continuation byte with nothing before it, so the content cannot pass as
    // UTF-8.
    for (int index = 0; index < 3000; ++index)
        bytes.push_back(static_cast<char>((index * 151 + 7) % 256));
    QuorvaneTesting::writeFile(path, bytes);
    Window window(
        parsedLaunch({ u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(path.string()) }));
    HeldRunner runner;
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    runner.finishAll();
    EXPECT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf(bytes));
    EXPECT_EQ(window.tab().mode(), AppMode::plain);
    EXPECT_FALSE(window.controller.view().activeDocument().differsFromOriginal());
    // Written over another program's change once the user agrees to it.
    Platform::writeFileAtomically(path, std::string_view("changed"));
    window.prompter.answers = { true };
    // The tab has no edits, yet the save still writes: the file now holds "changed", and after one
    // agreed question it has the 3000 bytes again.
    window.controller.files().save();
    EXPECT_EQ(window.prompter.prompts.size(), 1u);
    EXPECT_EQ(Platform::readFileText(path), bytes);
}

TEST(DocumentWindowController, DeferredLaunchFileThatCannotBeReadOrIsTooLargeLeavesTheFileAlone)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path huge = home.path() / "huge.bin";
    {
        // Sparse: no disk space is taken, and the refusal must come before any read.
        std::ofstream file(huge, std::ios::binary);
        // Writing one byte at this offset makes the file one byte larger than binaryRefusalSize,
        // which is why the message gives 256 MiB for both the file and the limit.
        file.seekp(binaryRefusalSize);
        file.put('x');
    }
    Window refused(
        parsedLaunch({ u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(huge.string()) }));
    HeldRunner runner;
    refused.controller.probe().setBackgroundRunner(runner);
    refused.controller.probe().finishAppearance();
    // No read was even queued, so the refusal rests on the size alone.
    EXPECT_TRUE(runner.held.empty());
    EXPECT_EQ(refused.tab().lastError(),
        u"Refusing to open huge.bin \u2014 256 MiB exceeds Quorvane's 256 MiB binary limit. Use a dedicated "
        u"hex "
        u"editor."_s);
    // Without a URL the tab is not tied to the refused file, so a later save has no path to write
    // its empty content to.
    EXPECT_FALSE(refused.tab().currentFileURL());
    EXPECT_FALSE(refused.tab().sourceFileLoading());

    const std::filesystem::path gone = home.path() / "gone.bin";
    QuorvaneTesting::writeFile(gone, "abc");
    Window failed(
        parsedLaunch({ u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(gone.string()) }));
    failed.controller.probe().setBackgroundRunner(runner);
    failed.controller.probe().finishAppearance();
    // Removed after the read is queued and before it runs, so the failure happens inside the
    // background read and not in the launch.
    std::filesystem::remove(gone);
    runner.finishAll();
    EXPECT_EQ(failed.tab().lastError(), u"Could not read gone.bin."_s);
    EXPECT_FALSE(failed.tab().sourceFileLoading());
    failed.controller.files().save(); // no file any more: the save panel asks, and is cancelled
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(DocumentWindowController, ClosingTheLastTabAsksAboutUnsavedChangesInEveryLaunchKind)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "notes.txt";
    QuorvaneTesting::writeFile(path, "text");
    const QString file = QString::fromStdString(path.string());
    // Each launch pairs its arguments with what arrives on standard input, and all four start with
    // the same content, "text", so one set of checks serves them all.
    const std::pair<QStringList, std::string_view> launches[] = {
        { { u"--ephemeral-session"_s, u"--file"_s, file }, {} },
        { { u"--ephemeral-session"_s, u"--input-file"_s, file }, {} },
        { { u"--input-stdin"_s }, "text" },
        { { u"--payload-stdin"_s }, R"({"sourceText":"text","mode":"auto","outputBehavior":"copyOnly"})" },
    };
    for (const auto& [arguments, input] : launches) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        Window window(parsedLaunch(arguments, input));
        QSignalSpy closeRequests(&window.controller, &DocumentWindowController::closeWindowRequested);
        // Unchanged: the window closes without a question.
        window.controller.handleCloseShortcut();
        EXPECT_TRUE(window.prompter.asked.empty());
        EXPECT_EQ(closeRequests.size(), 1);

        window.controller.setEditorText(u"text, edited"_s);
        // The prompter has not been told to agree, so the question is asked and the count of close
        // requests stays at 1; with answer set to true the next try makes it 2.
        window.controller.handleCloseShortcut();
        ASSERT_EQ(window.prompter.asked.size(), 1u);
        EXPECT_TRUE(window.prompter.asked[0].startsWith(u"Close unsaved document? | "_s));
        EXPECT_EQ(closeRequests.size(), 1);
        window.prompter.answer = true;
        window.controller.handleCloseShortcut();
        EXPECT_EQ(closeRequests.size(), 2);
    }
}

// Each command the shell posts reaches the command class that handles it; a crossed or missing
// wiring shows up here, where the panes' direct calls would not reveal it.
TEST(DocumentWindowController, CommandNotificationsReachTheirCommandClasses)
{
    Window window(payloadWith(u"b\na"_s));
    window.controller.appear();
    const std::size_t tabs = window.controller.view().documents().size();
    window.bus.post(QuorvaneMenuAction::newDocument);
    EXPECT_EQ(window.controller.view().documents().size(), tabs + 1);
    // Back to the tab with "b\na": the byte counts further down rely on its three bytes.
    window.controller.tabs().selectPreviousDocument();

    window.bus.post(QuorvaneMenuAction::saveFileAs);
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_TRUE(window.prompter.asked[0].startsWith(u"Save As | "_s));

    window.bus.post(QuorvaneMenuAction::findShortcut);
    EXPECT_TRUE(window.controller.view().sourceFindPanelVisible);

    {
        QuorvaneTesting::FakeSourceEditor editor(window.controller);
        window.bus.post(QuorvaneMenuAction::indentSelection);
        window.bus.post(QuorvaneMenuAction::outdentSelection);
        window.bus.post(QuorvaneMenuAction::outdentSelection);
        window.bus.post(QuorvaneMenuAction::showUndoHistory);
        // The fake records false for an indent and true for an outdent. One of the first and two
        // of the second, in this order, would show the two commands being swapped.
        EXPECT_EQ(editor.indents, (std::vector<bool> { false, true, true }));
        EXPECT_EQ(editor.historyRequests, 1);
    }

    // This command carries its new value with it, unlike the plain ones around it, so the value
    // has to arrive as well as the name.
    window.bus.post(QuorvaneMenuAction::lineNumbersChanged, false);
    EXPECT_FALSE(window.controller.view().showLineNumbers);

    window.bus.post(QuorvaneMenuAction::enterHex);
    EXPECT_TRUE(window.tab().hexViewEnabled());
    window.bus.post(QuorvaneMenuAction::insertByte);
    // The three bytes of "b\na" become four and then three again, so inserting and deleting are
    // told apart.
    EXPECT_EQ(window.tab().binary().size(), 4u);
    window.bus.post(QuorvaneMenuAction::deleteByte);
    EXPECT_EQ(window.tab().binary().size(), 3u);
    // In the hex view Find asks for bytes.
    window.bus.post(QuorvaneMenuAction::findShortcut);
    // Entry 0 is still the Save As question. Only two in all shows that the earlier Find opened
    // the panel without asking anything.
    ASSERT_EQ(window.prompter.asked.size(), 2u);
    EXPECT_TRUE(window.prompter.asked[1].startsWith(u"Find in bytes | "_s));
    window.bus.post(QuorvaneMenuAction::exitHex);
    EXPECT_FALSE(window.tab().hexViewEnabled());
}
