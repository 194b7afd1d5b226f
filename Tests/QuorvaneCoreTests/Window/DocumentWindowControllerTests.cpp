#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "Quorvane/Core/Shell/BackgroundRunner.h"
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Window/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/WindowPrompter.h"
#include "QtPrinting.h"
#include "QuorvaneTestSupport.h"

#include <QSaveFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

class FakePrompter final : public WindowPrompter {
public:
    bool confirm(const QString& message, const QString& informativeText, const QString&, const QString&) override
    {
        asked.push_back(message + u" | "_s + informativeText);
        return answer;
    }
    std::optional<QString> requestText(const QString& message, const QString& informativeText, const QString&,
                                       const QString&, const QString& text, const QString&) override
    {
        asked.push_back(message + u" | "_s + informativeText + u" | "_s + text);
        return typed;
    }
    std::optional<QUrl> chooseSaveLocation(const QString& title, const QUrl& proposed) override
    {
        asked.push_back(title + u" | "_s + proposed.fileName());
        return saveLocation;
    }

    bool answer = false;
    std::optional<QString> typed;
    std::optional<QUrl> saveLocation;
    std::vector<QString> asked;
};

class FakeLauncher final : public ProcessLauncher {
public:
    std::optional<QString> ownExecutable() const override { return executable; }
    std::optional<QString> startDetached(const QString& program, const QStringList& arguments) override
    {
        started.push_back(QStringList{program} + arguments);
        return failure;
    }

    std::optional<QString> executable = u"/opt/quorvane"_s;
    std::optional<QString> failure;
    std::vector<QStringList> started;
};

InvocationPayload payloadWith(QString text, OutputBehavior behavior = OutputBehavior::pasteBack)
{
    InvocationPayload payload;
    payload.sourceText = std::move(text);
    payload.outputBehavior = behavior;
    payload.invocationSource = InvocationSource::payload;
    payload.ephemeralSession = true;
    payload.launchedViaCLI = true;
    return payload;
}

using QuorvaneTesting::HeldRunner;

InvocationPayload parsedLaunch(const QStringList& arguments, std::string_view standardInput = {})
{
    return InvocationParser::parse(QStringList{u"quorvane"_s} + arguments,
                                   [&] { return QuorvaneTesting::bytesOf(standardInput); });
}

struct Window {
    explicit Window(InvocationPayload payload)
        : controller(std::move(payload), bus, settings, sessions, prompter, launcher)
    {
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    FakePrompter prompter;
    FakeLauncher launcher;
    DocumentWindowController controller;
};

} // namespace

TEST(DocumentWindowController, LaunchTransformAppliesOnceToTheWholeText)
{
    InvocationPayload payload = payloadWith(u"b\na\nb"_s);
    payload.preferredTransform = u"lines.sortUnique"_s;
    Window window(payload);
    QSignalSpy ready(&window.bus, &CommandBus::posted);
    window.controller.appear();
    window.controller.finishAppearance();
    EXPECT_EQ(window.tab().editor, u"a\nb"_s);
    EXPECT_TRUE(window.tab().isDirty);
    window.controller.finishAppearance();
    EXPECT_EQ(window.tab().editor, u"a\nb"_s);

    // Not from the command line: nothing is applied.
    payload.launchedViaCLI = false;
    Window other(payload);
    other.controller.finishAppearance();
    EXPECT_EQ(other.tab().editor, u"b\na\nb"_s);
}

TEST(DocumentWindowController, ApplyTransformsTheSelectionOrTheWholeText)
{
    Window window(payloadWith(u"c\nb\na\r\nz"_s));
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.editorSelection().publish({0, 5}, {{0, 5}}, 9);
    std::vector<std::tuple<IndexRange, QString, std::optional<IndexRange>>> edits;
    window.controller.editorSelection().replaceCharacters = [&](IndexRange range, const QString& text,
                                                               std::optional<IndexRange> selection) {
        edits.emplace_back(range, text, selection);
    };
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor, u"a\nb\nc\r\nz"_s);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(std::get<0>(edits[0]), (IndexRange{0, 5}));
    EXPECT_EQ(std::get<2>(edits[0]), (IndexRange{0, 5}));

    // The menu command applies as the button does.
    window.controller.editorSelection().publish({3, 0}, {{3, 0}}, 9);
    window.controller.transforms().setSelectedTransformId(u"text.uppercase"_s);
    window.bus.post(QuorvaneMenuAction::applyTransform);
    EXPECT_EQ(window.tab().editor, u"A\nB\nC\r\nZ"_s);
}

TEST(DocumentWindowController, FailedTransformLeavesTheTextAndSaysWhyUntilTheNextEdit)
{
    Window window(payloadWith(u"{not json"_s));
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor, u"{not json"_s);
    ASSERT_TRUE(window.tab().lastError);
    EXPECT_TRUE(window.tab().lastError->startsWith(u"Transform failed: "_s));

    window.controller.setEditorText(u"{not json}"_s);
    EXPECT_EQ(window.tab().lastError, std::nullopt);

    // No transform, or an unknown one: nothing happens and nothing is said.
    for (const std::optional<QString>& id : {std::optional<QString>(), std::optional<QString>(u"no.such"_s)}) {
        window.controller.transforms().setSelectedTransformId(id);
        window.controller.transforms().applyTransform();
        EXPECT_EQ(window.tab().editor, u"{not json}"_s);
        EXPECT_EQ(window.tab().lastError, std::nullopt);
    }
}

TEST(DocumentWindowController, EditsKeepOrReplaceTheSelectedTransformAndTrackDirty)
{
    Window window(payloadWith(u"{\"a\": 1}"_s));
    window.controller.appear();
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.setEditorText(u"{\"a\": 2}"_s);
    EXPECT_EQ(window.tab().selectedTransformId, u"json.minify"_s);
    EXPECT_TRUE(window.tab().isDirty);

    // A text that is no longer JSON: the selection moves to the best candidate for it.
    window.controller.setEditorText(u"plain words"_s);
    EXPECT_NE(window.tab().selectedTransformId, u"json.minify"_s);
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(window.tab().selectedTransformId, choices.front().id);

    window.controller.setEditorText(u"{\"a\": 1}"_s);
    EXPECT_FALSE(window.tab().isDirty);
    EXPECT_EQ(window.controller.title(), u"Quorvane"_s);

    // An id the registry does not know survives edits.
    window.controller.transforms().setSelectedTransformId(u"no.such"_s);
    window.controller.setEditorText(u"x"_s);
    EXPECT_EQ(window.tab().selectedTransformId, u"no.such"_s);
}

TEST(DocumentWindowController, CycleWrapsAndRestartsFromTheTop)
{
    Window window(payloadWith(u"b\na"_s));
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_GE(choices.size(), 2u);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[1].id);
    window.controller.transforms().setSelectedTransformId(choices.back().id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);
    window.controller.transforms().setSelectedTransformId(u"no.such"_s);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);

    // A key string neither cycles nor transforms.
    window.controller.setMode(AppMode::zephkeys);
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.transforms().cycleTransformShortcut();
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().selectedTransformId, u"lines.sort"_s);
    EXPECT_EQ(window.tab().editor, u"b\na"_s);
}

TEST(DocumentWindowController, FooterOffersButtonsByOutputBehaviourAndHandsBackTheWholeText)
{
    using Button = DocumentWindowController::ReturnButton;
    const std::pair<OutputBehavior, std::vector<Button>> cases[] = {
        {OutputBehavior::viewOnly, {Button::cancel}},
        {OutputBehavior::copyOnly, {Button::cancel, Button::copy}},
        {OutputBehavior::pasteBack, {Button::cancel, Button::copy, Button::pasteBack}},
    };
    for (const auto& [behavior, buttons] : cases) {
        Window window(payloadWith(u"x"_s, behavior));
        EXPECT_EQ(window.controller.returnButtons(), buttons);
    }

    Window window(payloadWith(u"one\r\ntwo\u2029"_s));
    QSignalSpy finished(&window.controller, &DocumentWindowController::finished);
    window.controller.editorSelection().publish({0, 3}, {{0, 3}}, 9);
    window.controller.pasteBack();
    window.controller.cancel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(window.controller.result(), (QuorvaneResult{QuorvaneResult::PasteBack{u"one\r\ntwo\u2029"_s}}));

    Window cancelling(payloadWith(u"x"_s));
    cancelling.controller.cancel();
    EXPECT_EQ(cancelling.controller.result(), (QuorvaneResult{QuorvaneResult::Cancelled{}}));
}

TEST(DocumentWindowController, TabsSelectAndCloseByTheRules)
{
    Window window(payloadWith(u"first"_s));
    QSignalSpy closeRequests(&window.controller, &DocumentWindowController::closeWindowRequested);
    const QUuid first = window.controller.view().selectedDocumentID;
    window.controller.tabs().newDocument();
    const QUuid second = window.controller.view().selectedDocumentID;
    window.controller.tabs().newDocument();
    const QUuid third = window.controller.view().selectedDocumentID;
    EXPECT_NE(second, first);
    EXPECT_EQ(window.tab().editor, u""_s);

    window.controller.tabs().selectDocument(second);
    window.controller.tabs().closeDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID, third); // the tab now at the closed one's index
    window.controller.tabs().closeDocument(first);                        // an inactive tab: the selection stays
    EXPECT_EQ(window.controller.view().selectedDocumentID, third);
    ASSERT_EQ(window.controller.view().documents.size(), 1u);

    // An edited tab asks first; declining keeps it.
    window.controller.setEditorText(u"edited"_s);
    window.controller.tabs().closeDocument();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0], u"Close unsaved document? | Untitled has unsaved changes."_s);
    EXPECT_EQ(closeRequests.size(), 0);
    window.prompter.answer = true;
    window.controller.tabs().closeDocument();
    EXPECT_EQ(closeRequests.size(), 1);
    EXPECT_EQ(window.controller.view().documents.size(), 1u); // the last tab is never removed
}

TEST(DocumentWindowController, TitleFollowsTheFileAndItsDirtyFlag)
{
    Window window(payloadWith(u"x"_s));
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.controller.appear();
    ASSERT_GE(posts.size(), 1);
    const auto first = posts.at(0).at(0).value<CommandNotification>();
    EXPECT_EQ(first.name, QuorvaneMenuAction::fileStateChanged.toString());
    EXPECT_EQ(first.userInfo.value(u"title"_s), u"Quorvane"_s);

    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    tab.currentFileURL = QUrl::fromLocalFile(u"/tmp/notes.md"_s);
    EXPECT_EQ(DocumentWindowController::displayName(tab), u"notes.md"_s);
}

TEST(DocumentWindowController, EphemeralRelaunchStartsASecondInstanceOnTheSavedFile)
{
    InvocationPayload payload = payloadWith(u"saved"_s);
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(u"/tmp/notes.json"_s);
    payload.mode = u"json"_s;
    Window window(payload);
    ASSERT_TRUE(window.tab().currentFileURL);
    const QUuid tab = window.controller.view().selectedDocumentID;
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    ASSERT_EQ(window.launcher.started.size(), 1u);
    EXPECT_EQ(window.launcher.started[0], (QStringList{u"/opt/quorvane"_s, u"--ephemeral-session"_s, u"--file"_s,
                                                       u"/tmp/notes.json"_s, u"--mode"_s, u"json"_s}));
    EXPECT_EQ(window.controller.title(), u"notes.json"_s);

    // Unsaved changes ask first; declining starts nothing.
    window.controller.setEditorText(u"changed"_s);
    EXPECT_EQ(window.controller.title(), u"notes.json \u2014 Edited"_s);
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    EXPECT_EQ(window.launcher.started.size(), 1u);
    EXPECT_EQ(window.prompter.asked.back(),
              u"Open saved file in an ephemeral session? | notes.json has unsaved changes. The ephemeral session will "
              u"open the saved file on disk, not the unsaved tab contents."_s);

    window.prompter.answer = true;
    window.launcher.failure = u"No such file"_s;
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    EXPECT_EQ(window.tab().lastError, u"Could not open ephemeral session: No such file"_s);
    window.launcher.executable = std::nullopt;
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    EXPECT_EQ(window.tab().lastError, u"Could not locate Quorvane's executable for ephemeral launch."_s);
}

namespace {

InvocationPayload fileLaunch(const std::filesystem::path& path, QString text, DecodedTextEncoding encoding,
                             std::string_view rawBytes)
{
    InvocationPayload payload = payloadWith(std::move(text));
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    payload.sourceTextEncoding = encoding;
    payload.sourceTextRawBytes = QuorvaneTesting::bytesOf(rawBytes);
    return payload;
}

std::string fileText(const std::filesystem::path& path)
{
    return Platform::readFileText(path);
}

} // namespace

TEST(DocumentWindowController, SaveWritesUTF8AndMakesTheTabClean)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "notes.txt";
    // A UTF-16 LE file with a byte-order mark, read as "hi\r\n".
    const std::string utf16{"\xFF\xFEh\0i\0\r\0\n\0", 10};
    QuorvaneTesting::writeFile(path, utf16);
    Window window(fileLaunch(path, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    window.controller.appear();
    EXPECT_TRUE(window.controller.files().canConvertToUTF8());

    window.controller.setEditorText(u"hi\r\nthere\u00A0\r\n"_s);
    EXPECT_EQ(window.controller.title(), u"notes.txt \u2014 Edited"_s);
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.bus.post(QuorvaneMenuAction::saveFile);
    EXPECT_EQ(fileText(path), "hi\r\nthere\xC2\xA0\r\n");
    EXPECT_FALSE(window.tab().isDirty);
    EXPECT_FALSE(window.controller.documentContentsDifferFromOriginal());
    EXPECT_EQ(window.tab().sourceTextEncoding, DecodedTextEncoding::utf8);
    EXPECT_EQ(window.tab().sourceTextRawBytes, QuorvaneTesting::bytesOf("hi\r\nthere\xC2\xA0\r\n"));
    EXPECT_FALSE(window.controller.files().canConvertToUTF8());
    EXPECT_EQ(window.controller.title(), u"notes.txt"_s);
    const auto titles = [&] {
        std::vector<QString> found;
        for (const QList<QVariant>& post : posts) {
            const auto notification = post.at(0).value<CommandNotification>();
            if (notification.name == QuorvaneMenuAction::fileStateChanged.toString())
                found.push_back(notification.userInfo.value(u"title"_s).toString());
        }
        return found;
    }();
    EXPECT_EQ(titles, std::vector<QString>{u"notes.txt"_s});
    EXPECT_TRUE(window.prompter.asked.empty());
}

TEST(DocumentWindowController, SaveFailureSaysWhyAndKeepsTheTabDirty)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "missing" / "notes.txt";
    Window window(fileLaunch(path, u"old"_s, DecodedTextEncoding::utf8, "old"));
    window.controller.setEditorText(u"new"_s);
    window.controller.files().save();
    EXPECT_EQ(window.tab().lastError,
              u"Could not save to notes.txt: "_s + [&] {
                  QSaveFile probe(QString::fromStdString(path.string()));
                  probe.open(QIODevice::WriteOnly);
                  return probe.errorString();
              }());
    EXPECT_TRUE(window.tab().isDirty);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DocumentWindowController, SaveAsProposesANameTakesTheFileAndItsMode)
{
    const QuorvaneTesting::IsolatedHome folder;
    Window window(payloadWith(u"# Title\n\nSome *words*.\n"_s));
    window.controller.appear();
    // Untitled: the save command opens the panel, named for the detected content.
    window.controller.files().save();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0], u"Save As | Untitled.md"_s);
    EXPECT_FALSE(window.tab().currentFileURL);

    const std::filesystem::path path = folder.path() / "data.json";
    window.prompter.saveLocation = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    window.controller.setMode(AppMode::plain);
    window.controller.files().saveFileAs();
    EXPECT_EQ(window.prompter.asked.back(), u"Save As | Untitled.txt"_s);
    EXPECT_EQ(fileText(path), "# Title\n\nSome *words*.\n");
    EXPECT_EQ(window.tab().currentFileURL, window.prompter.saveLocation);
    EXPECT_EQ(window.tab().mode, AppMode::json);
    EXPECT_EQ(window.settings.values.value(u"QuorvaneLastOpenedFilePath"_s), QString::fromStdString(path.string()));
    EXPECT_EQ(window.settings.values.value(u"QuorvaneRecentFiles"_s).toStringList(),
              QStringList{QString::fromStdString(path.string())});
    EXPECT_EQ(window.controller.title(), u"data.json"_s);

    // A file of an unknown kind keeps the mode.
    const std::filesystem::path odd = folder.path() / "data.weird";
    window.prompter.saveLocation = QUrl::fromLocalFile(QString::fromStdString(odd.string()));
    window.controller.files().saveFileAs();
    EXPECT_EQ(window.prompter.asked.back(), u"Save As | data.json"_s);
    EXPECT_EQ(window.tab().mode, AppMode::json);
    EXPECT_EQ(window.tab().currentFileURL, window.prompter.saveLocation);

    // Cancelling the panel changes nothing.
    window.prompter.saveLocation = std::nullopt;
    window.controller.files().saveFileAs();
    EXPECT_EQ(window.tab().currentFileURL, QUrl::fromLocalFile(QString::fromStdString(odd.string())));
}

TEST(DocumentWindowController, HexViewSavesItsBytes)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "blob.bin";
    InvocationPayload payload = fileLaunch(path, u"ab"_s, DecodedTextEncoding::utf8, "ab");
    payload.mode = u"hex"_s;
    Window window(payload);
    ASSERT_TRUE(window.tab().hexViewEnabled);
    window.controller.files().save();
    EXPECT_EQ(fileText(path), "ab");
    EXPECT_EQ(window.tab().originalDocument, QuorvaneDocument::binary(QuorvaneTesting::bytesOf("ab")));
    EXPECT_EQ(window.tab().sourceTextRawBytes, std::nullopt);
}

TEST(DocumentWindowController, RevertAllAsksThenRestoresTheOriginal)
{
    Window window(payloadWith(u"one\r\ntwo"_s));
    window.controller.files().revertAll(); // nothing to revert: no question
    EXPECT_TRUE(window.prompter.asked.empty());

    window.controller.setEditorText(u"changed"_s);
    window.controller.files().revertAll();
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0], u"Revert all changes? | The editor will be restored to its last-opened or "
                                        u"last-saved contents. This can't be undone."_s);
    EXPECT_EQ(window.tab().editor, u"changed"_s);

    window.prompter.answer = true;
    window.controller.files().revertAll();
    EXPECT_EQ(window.tab().editor, u"one\r\ntwo"_s);
    EXPECT_FALSE(window.tab().isDirty);
    EXPECT_FALSE(window.tab().hexViewEnabled);
}

TEST(DocumentWindowController, ConvertToUTF8KeepsTheTextAndMarksTheTab)
{
    const std::string utf16{"\xFE\xFF\0h\0i", 6};
    Window window(fileLaunch("/tmp/never-written.txt", u"hi"_s, DecodedTextEncoding::utf16BE, utf16));
    window.controller.appear();
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    window.controller.files().convertToUTF8();
    EXPECT_EQ(window.tab().editor, u"hi"_s);
    EXPECT_EQ(window.tab().sourceTextEncoding, DecodedTextEncoding::utf8);
    EXPECT_EQ(window.tab().sourceTextRawBytes, QuorvaneTesting::bytesOf("hi"));
    EXPECT_TRUE(window.tab().isDirty);
    EXPECT_FALSE(window.controller.files().canConvertToUTF8());
    EXPECT_EQ(window.controller.title(), u"never-written.txt \u2014 Edited"_s);
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.at(0).at(0).value<CommandNotification>().userInfo.value(u"title"_s),
              u"never-written.txt \u2014 Edited"_s);
}

TEST(DocumentWindowController, TabShortcutsWrapAndCloseDismissesFindFirst)
{
    Window window(payloadWith(u"first"_s));
    QSignalSpy closeRequests(&window.controller, &DocumentWindowController::closeWindowRequested);
    const auto ids = [&] {
        std::vector<QUuid> found;
        for (const QuorvaneDocumentState& tab : window.controller.view().documents)
            found.push_back(tab.id);
        return found;
    };
    window.controller.tabs().selectNextDocument(); // one tab: nothing
    EXPECT_EQ(window.controller.view().selectedDocumentID, ids()[0]);
    window.controller.tabs().newDocument();
    window.controller.tabs().newDocument();
    window.controller.tabs().selectNextDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID, ids()[0]);
    window.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID, ids()[2]);
    window.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID, ids()[1]);

    // The editor's find bar goes first, then the window's find panel, then the tab.
    bool findBarShown = true;
    window.controller.editorSelection().isFindBarVisible = [&] { return findBarShown; };
    window.controller.editorSelection().dismissFindBar = [&] { findBarShown = false; };
    window.controller.handleCloseShortcut();
    EXPECT_FALSE(findBarShown);
    EXPECT_EQ(ids().size(), 3u);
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

TEST(DocumentWindowController, GoToLineAsksWithTheCaretLineAndPassesTheNumberOn)
{
    Window window(payloadWith(u"one\r\ntwo\nthree\n"_s));
    std::vector<qsizetype> lines;
    window.controller.editorSelection().goToLine = [&](qsizetype line) { lines.push_back(line); };
    window.controller.editorSelection().publish({9, 0}, {{9, 0}}, 15);
    const std::pair<std::optional<QString>, std::optional<qsizetype>> cases[] = {
        {u" 3\n"_s, 3}, {u"-2"_s, -2}, {u"999"_s, 999}, {u"+1"_s, 1}, {u"two"_s, std::nullopt},
        {u""_s, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.value_or(u"(cancelled)"_s).toStdString());
        lines.clear();
        window.prompter.typed = typed;
        window.bus.post(QuorvaneMenuAction::goToLine);
        EXPECT_EQ(window.prompter.asked.back(), u"Jump to Line | Enter a line number from 1 to 4. | 3"_s);
        EXPECT_EQ(lines, expected ? std::vector<qsizetype>{*expected} : std::vector<qsizetype>{});
    }

    // The hex view has no lines to jump to: nothing is asked.
    InvocationPayload hex = payloadWith(u"ab"_s);
    hex.mode = u"hex"_s;
    Window bytes(hex);
    ASSERT_TRUE(bytes.tab().hexViewEnabled);
    bytes.controller.editing().promptGoToLine();
    EXPECT_TRUE(bytes.prompter.asked.empty());
}

TEST(DocumentWindowController, ZoomIsClampedStoredAndAnnounced)
{
    Window window(payloadWith(u"x"_s));
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    const std::pair<double, double> cases[] = {{1.21, 1.21}, {0.1, 0.5}, {7.0, 3.0}, {std::nan(""), 3.0}};
    for (const auto& [asked, expected] : cases) {
        SCOPED_TRACE(asked);
        posts.clear();
        window.controller.editing().setZoom(asked);
        EXPECT_EQ(window.controller.view().zoom, expected);
        EXPECT_EQ(window.settings.values.value(u"QuorvaneEditorZoom"_s).toDouble(), expected);
        ASSERT_EQ(posts.size(), 1);
        const auto notification = posts.at(0).at(0).value<CommandNotification>();
        EXPECT_EQ(notification.name, QuorvaneMenuAction::zoomChanged.toString());
        EXPECT_EQ(notification.object, QVariant(expected));
    }
    window.bus.post(QuorvaneMenuAction::zoomReset);
    window.bus.post(QuorvaneMenuAction::zoomIn);
    window.bus.post(QuorvaneMenuAction::zoomIn);
    EXPECT_DOUBLE_EQ(window.controller.view().zoom, 1.21);
    window.bus.post(QuorvaneMenuAction::zoomOut);
    EXPECT_DOUBLE_EQ(window.controller.view().zoom, 1.1);
}

TEST(DocumentWindowController, WrapAndLineNumberSwitchesAreStoredAndAdoptedByEveryWindow)
{
    Window window(payloadWith(u"x"_s));
    ASSERT_TRUE(window.controller.view().editorWordWrap);
    window.bus.post(QuorvaneMenuAction::toggleWordWrap);
    EXPECT_FALSE(window.controller.view().editorWordWrap);
    EXPECT_EQ(window.settings.values.value(u"QuorvaneEditorWordWrap"_s), QVariant(false));
    window.bus.post(QuorvaneMenuAction::toggleLineNumbers);
    EXPECT_TRUE(window.controller.view().showLineNumbers);
    EXPECT_EQ(window.settings.values.value(u"QuorvaneShowLineNumbers"_s), QVariant(true));

    // Another window's announcement: a Bool is taken as it is, anything else reads the store.
    window.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, false);
    EXPECT_FALSE(window.controller.view().highlightCurrentLine);
    window.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, u"yes"_s);
    EXPECT_TRUE(window.controller.view().highlightCurrentLine);
    window.settings.values.insert(u"QuorvaneEditorWordWrap"_s, true);
    window.bus.post(QuorvaneMenuAction::editorWordWrapChanged);
    EXPECT_TRUE(window.controller.view().editorWordWrap);
}

TEST(DocumentWindowController, ModeShortcutStepsThroughEveryModeAndWraps)
{
    Window window(payloadWith(u"{\"a\": 1}"_s));
    window.controller.setMode(AppMode::plain);
    window.bus.post(QuorvaneMenuAction::shortcutMode);
    EXPECT_EQ(window.tab().mode, AppMode::json);
    EXPECT_EQ(window.tab().selectedTransformId, window.controller.transforms().transformChoices().front().id);
    window.controller.setMode(AppMode::swift);
    window.controller.editing().cycleModeShortcut();
    EXPECT_EQ(window.tab().mode, AppMode::automatic);
}

TEST(DocumentWindowController, HideRawAndImmersivePreviewActOnlyInRenderedModes)
{
    Window window(payloadWith(u"# Title"_s));
    QSignalSpy beeps(&window.controller, &DocumentWindowController::beepRequested);
    window.controller.setMode(AppMode::plain);
    window.bus.post(QuorvaneMenuAction::toggleHideRaw);
    EXPECT_FALSE(window.tab().hideRaw);
    window.bus.post(QuorvaneMenuAction::toggleImmersivePreview);
    EXPECT_EQ(beeps.size(), 1);

    window.controller.setMode(AppMode::markdown);
    window.controller.editing().toggleImmersivePreview(); // the source still shows
    EXPECT_EQ(beeps.size(), 2);
    window.controller.editing().toggleHideRaw();
    window.controller.editing().toggleImmersivePreview();
    EXPECT_TRUE(window.controller.view().isImmersivePreview());

    // Showing the source ends immersive preview.
    window.bus.post(QuorvaneMenuAction::showRaw);
    EXPECT_FALSE(window.tab().hideRaw);
    EXPECT_FALSE(window.tab().hidePreviewChrome);
    EXPECT_EQ(beeps.size(), 2);
}

TEST(DocumentWindowController, HexOnAndOffRestoresAnUntouchedUTF16TextExactly)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::string utf16{"\xFF\xFEh\0i\0\r\0\n\0", 10};
    const std::filesystem::path toggled = folder.path() / "toggled.txt";
    const std::filesystem::path plain = folder.path() / "plain.txt";
    QuorvaneTesting::writeFile(toggled, utf16);
    QuorvaneTesting::writeFile(plain, utf16);
    Window window(fileLaunch(toggled, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    window.controller.appear();

    window.controller.hex().setHexView(true);
    EXPECT_EQ(window.tab().binary, QuorvaneTesting::bytesOf(utf16));
    window.controller.hex().setHexView(false);
    EXPECT_FALSE(window.tab().hexViewEnabled);
    EXPECT_EQ(window.tab().editor, u"hi\r\n"_s);
    EXPECT_EQ(window.tab().sourceTextEncoding, DecodedTextEncoding::utf16LE);
    EXPECT_EQ(window.tab().sourceTextRawBytes, QuorvaneTesting::bytesOf(utf16));
    EXPECT_FALSE(window.tab().isDirty);
    EXPECT_EQ(window.controller.title(), u"toggled.txt"_s);

    Window untouched(fileLaunch(plain, u"hi\r\n"_s, DecodedTextEncoding::utf16LE, utf16));
    untouched.controller.appear();
    window.controller.files().save();
    untouched.controller.files().save();
    EXPECT_EQ(fileText(toggled), fileText(plain));

    // After a byte edit the bytes are read back as UTF-8, as any edit would be.
    Window edited(fileLaunch(plain, u"hi\r\n"_s, DecodedTextEncoding::utf8, "hi\r\n"));
    edited.controller.appear();
    edited.controller.hex().setHexView(true);
    edited.controller.hex().editByte(u"0"_s, u"48"_s);
    edited.controller.hex().setHexView(false);
    EXPECT_EQ(edited.tab().editor, u"Hi\r\n"_s);
    EXPECT_TRUE(edited.tab().isDirty);
}

TEST(DocumentWindowController, BytesThatAreNotUTF8StayTheContentUntilTheTextIsEdited)
{
    const QuorvaneTesting::IsolatedHome folder;
    const std::filesystem::path path = folder.path() / "bytes.bin";
    const std::string bytes{"\x00\xFF\x10", 3};
    QuorvaneTesting::writeFile(path, bytes);
    InvocationPayload payload = fileLaunch(path, {}, DecodedTextEncoding::utf8, bytes);
    payload.sourceTextRawBytes = std::nullopt;
    payload.sourceBytes = QuorvaneTesting::bytesOf(bytes);
    Window window(payload);
    window.controller.appear();
    ASSERT_TRUE(window.tab().hexViewEnabled);

    window.controller.hex().setHexView(false);
    EXPECT_EQ(window.tab().editor, QString::fromUtf16(u"\0\uFFFD\x10", 3));
    EXPECT_FALSE(window.tab().isDirty);
    EXPECT_EQ(window.controller.title(), u"bytes.bin"_s);
    window.controller.files().save();
    EXPECT_EQ(fileText(path), bytes);
    window.controller.hex().setHexView(true);
    EXPECT_EQ(window.tab().binary, QuorvaneTesting::bytesOf(bytes));
    window.controller.hex().setHexView(false);
    EXPECT_FALSE(window.tab().isDirty);

    // The first text edit makes the text the content.
    window.controller.setEditorText(window.tab().editor + u"x"_s);
    EXPECT_TRUE(window.tab().isDirty);
    EXPECT_EQ(window.tab().sourceTextRawBytes, std::nullopt);
    window.controller.files().save();
    EXPECT_EQ(fileText(path), std::string("\x00\xEF\xBF\xBD\x10x", 6));
}

TEST(DocumentWindowController, TransformsAndTextCommandsWaitOutsideTheHexView)
{
    InvocationPayload payload = payloadWith(u"b\na"_s);
    Window window(payload);
    window.controller.appear();
    window.controller.transforms().setSelectedTransformId(u"lines.sortUnique"_s);
    EXPECT_TRUE(window.controller.transforms().canApplyTransform());
    window.controller.hex().setHexView(true);
    EXPECT_FALSE(window.controller.transforms().canApplyTransform());
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor, u"b\na"_s);
    window.controller.hex().setHexView(false);
    EXPECT_EQ(window.tab().editor, u"b\na"_s);
    EXPECT_FALSE(window.tab().isDirty);

    // Byte edits do nothing outside the hex view, and a refused edit says why.
    window.controller.hex().editByte(u"0"_s, u"41"_s);
    window.controller.hex().insertByteAtSelection();
    EXPECT_EQ(window.tab().lastError, std::nullopt);
    EXPECT_FALSE(window.tab().isDirty);
    window.controller.hex().setHexView(true);
    window.controller.hex().setHexView(true);
    EXPECT_EQ(window.tab().binarySelection, (IndexRange{}));
    window.controller.hex().editByte(u"3"_s, u"41"_s);
    EXPECT_EQ(window.tab().lastError, u"Edit Byte: invalid offset or value."_s);
    EXPECT_EQ(window.tab().binary, QuorvaneTesting::bytesOf("b\na"));
    window.controller.hex().deleteByteAtSelection();
    EXPECT_EQ(window.tab().binary, QuorvaneTesting::bytesOf("\na"));
    EXPECT_TRUE(window.tab().isDirty);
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
    InvocationPayload payload = parsedLaunch({u"--ephemeral-session"_s, u"--input-file"_s, file,
                                              u"--preferred-transform"_s, u"text.uppercase"_s});
    payload.sourceText.clear();
    payload.sourceTextEncoding.reset();
    payload.sourceTextRawBytes.reset();
    payload.mode = u"hex"_s;
    payload.deferSourceFileLoad = true;
    ASSERT_TRUE(payload.deferSourceFileLoad);
    Window window(payload);
    HeldRunner runner;
    window.controller.setBackgroundRunner(runner);
    window.prompter.saveLocation = QUrl::fromLocalFile(file);
    window.controller.appear();
    window.controller.finishAppearance();
    ASSERT_EQ(runner.held.size(), 1u);
    EXPECT_TRUE(window.tab().sourceFileLoading);

    // The tab is empty while the read runs: Save, Save As, Copy and Paste Back wait.
    EXPECT_FALSE(window.controller.canWriteOrHandBack());
    window.controller.files().save();
    window.controller.files().saveFileAs();
    window.controller.copy();
    window.controller.pasteBack();
    EXPECT_FALSE(window.controller.result());
    EXPECT_TRUE(window.prompter.asked.empty());
    EXPECT_EQ(Platform::readFileText(path), content);

    runner.finishAll();
    EXPECT_FALSE(window.tab().sourceFileLoading);
    EXPECT_FALSE(window.tab().hexViewEnabled);
    // The launch's transform ran on the text that arrived, not on the empty tab.
    EXPECT_EQ(window.tab().editor, QString::fromUtf8(content).toUpper());
    EXPECT_TRUE(window.tab().isDirty);
    window.controller.files().revertAll();
    window.prompter.answer = true;
    window.controller.files().revertAll();
    EXPECT_FALSE(window.tab().isDirty);
    window.controller.files().save();
    EXPECT_EQ(Platform::readFileText(path), content);
    EXPECT_EQ(window.controller.title(), u"big.txt"_s);
}

TEST(DocumentWindowController, DeferredBinaryLaunchFileKeepsItsBytesThroughASave)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "blob.bin";
    std::string bytes;
    for (int index = 0; index < 3000; ++index)
        bytes.push_back(static_cast<char>((index * 151 + 7) % 256));
    QuorvaneTesting::writeFile(path, bytes);
    Window window(parsedLaunch({u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(path.string())}));
    HeldRunner runner;
    window.controller.setBackgroundRunner(runner);
    window.controller.appear();
    window.controller.finishAppearance();
    runner.finishAll();
    EXPECT_TRUE(window.tab().hexViewEnabled);
    EXPECT_EQ(window.tab().binary, QuorvaneTesting::bytesOf(bytes));
    EXPECT_EQ(window.tab().mode, AppMode::plain);
    EXPECT_FALSE(window.controller.documentContentsDifferFromOriginal());
    Platform::writeFileAtomically(path, std::string_view("changed"));
    window.controller.files().save();
    EXPECT_EQ(Platform::readFileText(path), bytes);
}

TEST(DocumentWindowController, DeferredLaunchFileThatCannotBeReadOrIsTooLargeLeavesTheFileAlone)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path huge = home.path() / "huge.bin";
    {
        // Sparse: no disk space is taken, and the refusal must come before any read.
        std::ofstream file(huge, std::ios::binary);
        file.seekp(FileCommands::binaryRefusalSize);
        file.put('x');
    }
    Window refused(parsedLaunch({u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(huge.string())}));
    HeldRunner runner;
    refused.controller.setBackgroundRunner(runner);
    refused.controller.finishAppearance();
    EXPECT_TRUE(runner.held.empty());
    EXPECT_EQ(refused.tab().lastError,
              u"Refusing to open huge.bin \u2014 256 MiB exceeds Quorvane's 256 MiB binary limit. Use Hex Fiend or "
              u"another dedicated tool."_s);
    EXPECT_FALSE(refused.tab().currentFileURL);
    EXPECT_FALSE(refused.tab().sourceFileLoading);

    const std::filesystem::path gone = home.path() / "gone.bin";
    QuorvaneTesting::writeFile(gone, "abc");
    Window failed(parsedLaunch({u"--ephemeral-session"_s, u"--input-file"_s, QString::fromStdString(gone.string())}));
    failed.controller.setBackgroundRunner(runner);
    failed.controller.finishAppearance();
    std::filesystem::remove(gone);
    runner.finishAll();
    EXPECT_EQ(failed.tab().lastError, u"Could not read gone.bin."_s);
    EXPECT_FALSE(failed.tab().sourceFileLoading);
    failed.controller.files().save(); // no file any more: the save panel asks, and is cancelled
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(DocumentWindowController, ClosingTheLastTabAsksAboutUnsavedChangesInEveryLaunchKind)
{
    QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "notes.txt";
    QuorvaneTesting::writeFile(path, "text");
    const QString file = QString::fromStdString(path.string());
    const std::pair<QStringList, std::string_view> launches[] = {
        {{u"--ephemeral-session"_s, u"--file"_s, file}, {}},
        {{u"--ephemeral-session"_s, u"--input-file"_s, file}, {}},
        {{u"--input-stdin"_s}, "text"},
        {{u"--payload-stdin"_s}, R"({"sourceText":"text","mode":"auto","outputBehavior":"copyOnly"})"},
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
        window.controller.handleCloseShortcut();
        ASSERT_EQ(window.prompter.asked.size(), 1u);
        EXPECT_TRUE(window.prompter.asked[0].startsWith(u"Close unsaved document? | "_s));
        EXPECT_EQ(closeRequests.size(), 1);
        window.prompter.answer = true;
        window.controller.handleCloseShortcut();
        EXPECT_EQ(closeRequests.size(), 2);
    }
}
