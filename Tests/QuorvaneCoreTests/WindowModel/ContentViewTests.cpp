/*
 * Covers the part of a window's model that decides which tabs a window opens with and how each
 * tab's text is treated. The session tests write tabs or raw text into the fixture's session
 * store, then read them back through initialDocuments, which merges them with a launch, or through
 * a whole ContentView. The fixture's stores outlive a single view, so a test can build a second
 * window over what the first one saved. The EffectiveMode tests need no store: they set fields on
 * a blank tab and ask the static rules for its mode or its right to run scripts.
 */
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "TabBuilding.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Preview/SVGTransformPickerTarget.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "QuorvaneTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Returns a tab with the given text and otherwise a blank tab's fields, so it has no file and any
// mode or name has to be set by the test itself.
QuorvaneDocumentState textTab(QString text)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = std::move(text); });
    return tab;
}

// The tab's text is its own path, so a test can tell from the text alone whether a restored tab or
// a launch supplied the content. It is marked as edited; a test that needs a clean tab must clear
// the flag.
QuorvaneDocumentState fileTab(const QString& path)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.currentFileURL = QUrl::fromLocalFile(path);
        f.isDirty = true;
        f.editor = path;
    });
    return tab;
}

// Writes the tabs to the store in the given order. The result of sessionDocument is dereferenced
// without a check, so pass only tabs that yield a session entry. The selected id is stored as
// given, even when it names none of the tabs, which the fallback test relies on.
void storeSession(
    SessionStore& store, const std::vector<QuorvaneDocumentState>& tabs, std::optional<QUuid> selected)
{
    QuorvaneSessionFile file { selected, {} };
    for (const QuorvaneDocumentState& tab : tabs)
        file.documents.push_back(*ContentView::sessionDocument(tab));
    store.save(file);
}

// Keeps the order of the tabs, so comparing two results checks their sequence as well as which
// tabs are there.
std::vector<QUuid> ids(const std::vector<QuorvaneDocumentState>& tabs)
{
    std::vector<QUuid> result;
    for (const QuorvaneDocumentState& tab : tabs)
        result.push_back(tab.id());
    return result;
}

// The text differs from the path that fileTab uses as its text, so the two sources of one file's
// content can't be confused in a check.
InvocationPayload fileLaunch(const QString& path)
{
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(path);
    payload.sourceText = u"launched"_s;
    return payload;
}

using ContentViewTest = QuorvaneTesting::StoredWindowTest;

} // namespace

TEST_F(ContentViewTest, PlainLaunchRestoresTheSessionAndItsSelection)
{
    const std::vector<QuorvaneDocumentState> tabs
        = { textTab(u"one"_s), textTab(u"two"_s), textTab(u"three"_s) };
    // The middle tab is selected because a selection that was lost would fall back to the first
    // one and go unnoticed there.
    storeSession(sessions_, tabs, tabs[1].id());
    ContentView::InitialDocuments initial = ContentView::initialDocuments({}, settings_, sessions_);
    EXPECT_EQ(ids(initial.documents), ids(tabs));
    EXPECT_EQ(initial.selectedID, tabs[1].id());
    EXPECT_EQ(initial.documents[2].editor(), u"three"_s);
    EXPECT_EQ(initial.documents[2].origin(), QuorvaneDocumentOrigin::ui);

    // This selection is a fresh id that belongs to none of the stored tabs, so the first tab has
    // to be selected instead.
    storeSession(sessions_, tabs, QUuid::createUuid());
    EXPECT_EQ(ContentView::initialDocuments({}, settings_, sessions_).selectedID, tabs[0].id());
}

// Both rounds store a.txt, a tab without a file and b.txt, then launch b.txt. The result is in
// both the order b.txt, a.txt, no file; what differs is whose text and id the first tab has.
TEST_F(ContentViewTest, LaunchTabComesFirstAndReplacesACleanRestoredTabOfItsFileButNotAnEditedOne)
{
    for (const bool edited : { false, true }) {
        SCOPED_TRACE(edited);
        std::vector<QuorvaneDocumentState> tabs
            = { fileTab(u"/work/a.txt"_s), textTab(u"no file"_s), fileTab(u"/work/b.txt"_s) };
        // Index 2 is the tab whose file the launch names. fileTab marks it as edited, so the clean
        // round has to reset the flag before the session is stored.
        QuorvaneTesting::rebuild(tabs[2], [&](Quorvane::TabFields& f) { f.isDirty = edited; });
        storeSession(sessions_, tabs, tabs[1].id());
        // A redundant dot segment names the same file.
        InvocationPayload launch = fileLaunch(u"/work/./b.txt"_s);
        launch.initialFragment = u"intro"_s;
        const ContentView::InitialDocuments initial
            = ContentView::initialDocuments(launch, settings_, sessions_);
        // Three tabs and not four: the launch and the restored tab of the same file end up as one,
        // which also proves that the two spellings of the path were matched.
        ASSERT_EQ(initial.documents.size(), 3u);
        const QuorvaneDocumentState& first = initial.documents[0];
        // The launch decides the selection, although the session had stored the tab without a file
        // as the selected one.
        EXPECT_EQ(initial.selectedID, first.id());
        if (edited) {
            // The edits stay, still unsaved; the launch brings only its fragment.
            EXPECT_EQ(first.id(), tabs[2].id());
            EXPECT_EQ(first.editor(), u"/work/b.txt"_s);
            EXPECT_TRUE(first.isDirty());
        } else {
            EXPECT_EQ(first.editor(), u"launched"_s);
            EXPECT_EQ(first.origin(), QuorvaneDocumentOrigin::invocation);
        }
        EXPECT_EQ(first.initialFragment(), u"intro"_s);
        // The tabs the launch does not concern follow in their stored order, with the ids they had
        // in the session.
        EXPECT_EQ(initial.documents[1].id(), tabs[0].id());
        EXPECT_EQ(initial.documents[2].id(), tabs[1].id());
    }
}

// A stored tab named kept is there to be restored in every round. Its absence from the result
// shows that none of these launches reads the session into its window.
TEST_F(ContentViewTest, LaunchesOutsideTheSessionStartWithTheirOwnTabOnly)
{
    storeSession(sessions_, { textTab(u"kept"_s) }, std::nullopt);
    InvocationPayload ephemeral = fileLaunch(u"/work/a.txt"_s);
    ephemeral.ephemeralSession = true;
    InvocationPayload standardInput;
    standardInput.invocationSource = InvocationSource::inputStdin;
    standardInput.sourceText = u"piped"_s;
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::payload;
    // An ephemeral launch with no text and no source still gets a tab, an empty one, because a
    // window needs a document to show.
    InvocationPayload ephemeralEmpty;
    ephemeralEmpty.ephemeralSession = true;
    for (const InvocationPayload& launch : { ephemeral, standardInput, payload, ephemeralEmpty }) {
        const ContentView::InitialDocuments initial
            = ContentView::initialDocuments(launch, settings_, sessions_);
        ASSERT_EQ(initial.documents.size(), 1u);
        EXPECT_EQ(initial.documents[0].editor(), launch.sourceText);
        EXPECT_EQ(initial.selectedID, initial.documents[0].id());
    }
}

// Separates a session that is readable but has nothing to restore from one that can't be read.
// Both give a blank tab, but only the second leaves an error line and a backup.
TEST_F(ContentViewTest, NothingToRestoreGivesOneBlankTabAndADamagedSessionIsKeptAndSaidOnce)
{
    QuorvaneDocumentState ephemeral = textTab(u"gone"_s);
    QuorvaneTesting::rebuild(
        ephemeral, [&](Quorvane::TabFields& f) { f.persistence = QuorvaneDocumentPersistence::ephemeral; });
    // The entry is built from an ordinary tab and marked ephemeral afterwards, which gives a
    // well-formed file whose only document must not be restored. The selected id names a tab that
    // is not in the file.
    QuorvaneSessionFile file { ephemeral.id(), { *ContentView::sessionDocument(textTab(u"x"_s)) } };
    file.documents[0].persistence = QuorvaneDocumentPersistence::ephemeral;
    const std::string said = "The saved session could not be read; it was kept as Session.json.bak.";
    struct Case {
        std::string session;
        bool damaged;
    };
    // The last row is valid JSON but an array at the top level, and it counts as damaged just like
    // text that does not parse.
    const Case cases[] = { { file.encodeJSON(), false }, { "{not json", true }, { "[]", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        // Clears the backup of the preceding round, so that the one looked for below can only come
        // from this round. Removing a file that does not exist is no error here.
        std::filesystem::remove(sessions_.backupURL());
        QuorvaneTesting::writeFile(sessions_.sessionURL(), c.session);
        ContentView view({}, {}, settings_, sessions_);
        ASSERT_EQ(view.documents().size(), 1u);
        EXPECT_EQ(view.activeDocument().editor(), QString());
        EXPECT_EQ(view.activeDocument().lastError(),
            c.damaged ? std::optional(QString::fromStdString(said)) : std::nullopt);
        EXPECT_EQ(std::filesystem::exists(sessions_.backupURL()), c.damaged);
        if (c.damaged) {
            // The backup has to hold the unreadable text byte for byte, since the session file
            // itself is about to be overwritten.
            EXPECT_EQ(Platform::readFileText(sessions_.backupURL()), c.session);
        }
        // The window's save replaces the damaged file: the next window has nothing to say.
        view.saveSessionState(false);
        EXPECT_FALSE(ContentView({}, {}, settings_, sessions_).activeDocument().lastError());
    }

    // A launch's tab is the one that says it, and a session of readable and unreadable entries
    // keeps the readable ones.
    const QuorvaneSessionFile kept { std::nullopt, { *ContentView::sessionDocument(textTab(u"kept"_s)) } };
    std::string partly = kept.encodeJSON();
    // The bad entry goes right after the opening bracket of the documents and carries its own
    // comma, so the file stays valid JSON. Its id is a number, which makes that single entry
    // unreadable while the one after it is intact.
    partly.insert(partly.find('[') + 1, R"({"id": 3},)");
    QuorvaneTesting::writeFile(sessions_.sessionURL(), partly);
    const ContentView::InitialDocuments initial
        = ContentView::initialDocuments(fileLaunch(u"/work/a.txt"_s), settings_, sessions_);
    // One tab from the launch and one from the readable entry; the unreadable entry leaves no
    // empty tab behind.
    ASSERT_EQ(initial.documents.size(), 2u);
    EXPECT_EQ(initial.documents[0].lastError(), QString::fromStdString(said));
    EXPECT_EQ(initial.documents[1].editor(), u"kept"_s);
    EXPECT_FALSE(initial.documents[1].lastError());
}

TEST_F(ContentViewTest, WindowReadsItsPreferencesOnce)
{
    // The zoom and the line numbers are stored as strings and must still be read as a number and a
    // flag. The current line highlight is left out, so the check on it below sees its default,
    // which is on.
    store_.values = { { u"QuorvaneEditorZoom"_s, u"2.5"_s }, { u"QuorvaneEditorWordWrap"_s, false },
        { u"QuorvaneShowLineNumbers"_s, u"true"_s } };
    const ContentView view({}, {}, settings_, sessions_);
    EXPECT_EQ(view.zoom, 2.5);
    EXPECT_FALSE(view.editorWordWrap);
    EXPECT_TRUE(view.showLineNumbers);
    EXPECT_TRUE(view.highlightCurrentLine);
    // A zoom of zero and one that is not a number both fall back to 1.0, so the editor can't end
    // up with a scale that shows nothing.
    for (const QVariant& zoom : { QVariant(0), QVariant(u"wide"_s) }) {
        store_.values = { { u"QuorvaneEditorZoom"_s, zoom } };
        EXPECT_EQ(ContentView({}, {}, settings_, sessions_).zoom, 1.0);
    }
}

TEST_F(ContentViewTest, IniFileKeepsPreferencesForTheNextWindow)
{
    {
        // The writer's scope ends before the file is looked for and read. The reader is a store of
        // its own, so the values it finds have to come from the file.
        IniSettingsStore writer;
        writer.setValue(u"QuorvaneEditorWordWrap"_s, false);
        // Written as an integer: zero has to read back as an off flag.
        writer.setValue(u"QuorvaneHighlightCurrentLine"_s, 0);
        writer.setValue(u"QuorvaneEditorZoom"_s, 1.75);
    }
    EXPECT_TRUE(std::filesystem::exists(home_.path() / "com.dunmere.Quorvane.ini"));
    IniSettingsStore reader;
    const WindowSettings settings(reader, bus_);
    EXPECT_FALSE(settings.editorWordWrap());
    EXPECT_FALSE(settings.highlightCurrentLine());
    // This preference was not written, so the result is its default.
    EXPECT_TRUE(settings.syntaxHighlighting());
    EXPECT_EQ(settings.editorZoom(), 1.75);
}

TEST_F(ContentViewTest, ActiveDocumentIsTheSelectedTabElseTheFirst)
{
    storeSession(sessions_, { textTab(u"first"_s), textTab(u"second"_s) }, std::nullopt);
    ContentView view({}, {}, settings_, sessions_);
    ASSERT_EQ(view.documents().size(), 2u);
    view.selectDocument(view.documents()[1].id());
    EXPECT_EQ(view.activeDocumentIndex(), 1);
    // The addresses are compared, not the contents: activeDocument has to give the element of the
    // list itself, or a change made through it would be lost on a copy.
    EXPECT_EQ(&view.activeDocument(), &view.documents()[1]);

    QuorvaneTesting::rebuild(view.activeDocument(), [&](Quorvane::TabFields& f) { f.editor = u"changed"_s; });
    EXPECT_EQ(view.documents()[1].editor(), u"changed"_s);
    EXPECT_EQ(view.documents()[0].editor(), u"first"_s);

    // With no tab of the selected id the first tab is the active one.
    view.selectDocument(QUuid());
    EXPECT_EQ(view.activeDocumentIndex(), 0);
    EXPECT_EQ(&view.activeDocument(), &view.documents()[0]);
}

// Checks which mode a tab is shown in, given its own mode, its format and its text.
TEST(EffectiveMode, FollowsFormatFilesModesAndContent)
{
    struct Case {
        bool korvid;
        AppMode mode;
        std::optional<QString> format;
        QString text;
        AppMode expected;
    };
    // The rows with korvid set keep HTML and JSON as they are; the other modes there give HTML for
    // OneNote and JSON for png or no format, so even the text graph TD stays JSON. In the
    // remaining rows a fixed mode ignores the text, as with ascii over a JSON object, and
    // automatic goes by it. A text that opens with graph TD is Mermaid even when SVG markup
    // follows.
    const Case cases[] = {
        { true, AppMode::plain, u"OneNote"_s, {}, AppMode::html },
        { true, AppMode::plain, u"png"_s, {}, AppMode::json },
        { true, AppMode::plain, std::nullopt, {}, AppMode::json },
        { true, AppMode::html, u"png"_s, {}, AppMode::html },
        { true, AppMode::json, u"onenote"_s, {}, AppMode::json },
        { true, AppMode::automatic, std::nullopt, u"graph TD"_s, AppMode::json },
        { false, AppMode::ascii, std::nullopt, u"{\"a\": 1}"_s, AppMode::ascii },
        { false, AppMode::zephkeys, std::nullopt, u"<svg/>"_s, AppMode::zephkeys },
        { false, AppMode::automatic, std::nullopt, u"graph TD\n<svg></svg>"_s, AppMode::mermaid },
        { false, AppMode::automatic, std::nullopt, u"<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"_s,
            AppMode::svg },
        { false, AppMode::automatic, std::nullopt, u"{\"a\": [1, 2]}"_s, AppMode::json },
        { false, AppMode::automatic, std::nullopt, u"<root><a/></root>"_s, AppMode::xml },
        { false, AppMode::automatic, std::nullopt, u"<html><body>x</body></html>"_s, AppMode::html },
        { false, AppMode::automatic, std::nullopt, u"# Title\n\n- item\n- item"_s, AppMode::markdown },
        { false, AppMode::automatic, std::nullopt, u"https://example.com/a?b=c"_s, AppMode::plain },
        { false, AppMode::automatic, std::nullopt, u"aGVsbG8gd29ybGQgaGVsbG8gd29ybGQ="_s, AppMode::plain },
        { false, AppMode::automatic, std::nullopt, u" \n\t"_s, AppMode::plain },
        { false, AppMode::automatic, std::nullopt, u"just some words"_s, AppMode::plain },
    };
    for (const Case& c : cases) {
        // Several rows have the same mode or an empty text, so the trace names both.
        SCOPED_TRACE(c.text.toStdString() + " / " + rawValue(c.mode).toStdString());
        QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
        QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
            f.isKorvidFile = c.korvid;
            f.mode = c.mode;
            f.korvidDetectedFormat = c.format;
            f.editor = c.text;
        });
        EXPECT_EQ(ContentView::effectiveMode(tab), c.expected);
    }
}

// A page runs its own scripts only when it is the user's HTML document: a file named as one, or a
// tab the user (or the launch's caller) put in HTML mode. HTML by content alone runs none.
TEST(EffectiveMode, OnlyTheUsersOwnHTMLDocumentRunsItsScripts)
{
    // All cases share this text, whose image has a script in its error handler. Only the file
    // name, the mode and whether it was chosen can therefore change the answer.
    const QString page = u"<p>hi</p><img src=x onerror=\"alert(1)\">"_s;
    struct Case {
        const char* name;
        std::optional<QString> file;
        AppMode mode;
        bool chosen;
        bool runs;
    };
    // The extension counts in either letter case, as PAGE.HTM shows, but not against a mode that
    // is not HTML, as the last row shows. Choosing automatic is not choosing HTML: the text may be
    // detected as a page, yet its scripts stay off.
    const Case cases[] = {
        { "named .html", u"/tmp/page.html"_s, AppMode::html, false, true },
        { "named .HTM, auto", u"/tmp/PAGE.HTM"_s, AppMode::automatic, false, true },
        { "named .xhtml", u"/tmp/page.xhtml"_s, AppMode::automatic, false, true },
        { "a .csv detected as HTML", u"/tmp/report.csv"_s, AppMode::html, false, false },
        { "no extension, detected", u"/tmp/notes"_s, AppMode::html, false, false },
        { "no extension, auto", u"/tmp/notes"_s, AppMode::automatic, false, false },
        { "untitled, auto", std::nullopt, AppMode::automatic, false, false },
        { "no extension, HTML chosen", u"/tmp/notes"_s, AppMode::html, true, true },
        { "untitled, HTML chosen", std::nullopt, AppMode::html, true, true },
        { "auto chosen", u"/tmp/notes"_s, AppMode::automatic, true, false },
        { "named .html, shown as text", u"/tmp/page.html"_s, AppMode::plain, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvaneDocumentState tab = textTab(page);
        // Untitled cases skip this step and keep the blank tab's lack of a file.
        if (c.file)
            QuorvaneTesting::rebuild(
                tab, [&](Quorvane::TabFields& f) { f.currentFileURL = QUrl::fromLocalFile(*c.file); });
        QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
            f.mode = c.mode;
            f.modeChosen = c.chosen;
        });
        EXPECT_EQ(ContentView::runsOwnPageScripts(tab), c.runs);
    }
    // A format engine's page is never the user's own document.
    QuorvaneDocumentState korvid = textTab(QString());
    // The name, the mode and the explicit choice would each speak for running scripts, so the
    // false result below can only come from the tab being a korvid file.
    QuorvaneTesting::rebuild(korvid, [&](Quorvane::TabFields& f) {
        f.isKorvidFile = true;
        f.korvidDetectedFormat = u"onenote"_s;
        f.korvidRenderText = page;
        f.mode = AppMode::html;
        f.modeChosen = true;
        f.currentFileURL = QUrl::fromLocalFile(u"/tmp/page.html"_s);
    });
    EXPECT_FALSE(ContentView::runsOwnPageScripts(korvid));

    // The launch: --mode (or the stored default) and a payload choose; a mode read from the file does not.
    for (const auto& [source, given, chosen] : { std::tuple { InvocationSource::file, false, false },
             std::tuple { InvocationSource::file, true, true },
             std::tuple { InvocationSource::inputStdin, true, true },
             std::tuple { InvocationSource::payload, false, true } }) {
        // The mode is html in all four rounds, so modeChosen depends on the source and on
        // modeGiven alone. A payload counts as a choice even with modeGiven false, a file does
        // not.
        InvocationPayload payload;
        payload.mode = u"html"_s;
        payload.invocationSource = source;
        payload.modeGiven = given;
        EXPECT_EQ(QuorvaneDocumentState::from(payload).modeChosen(), chosen);
    }
}

// One rule for the preview and every print and export: only the app's diagram pages and an HTML
// page that runs its own have the engine run the page's scripts.
TEST(EffectiveMode, OnlyDiagramPagesAndTheUsersOwnHTMLRunPageScripts)
{
    // The name alone does not decide: the SVG text in a.html runs nothing in automatic mode, and
    // page.html runs nothing in plain mode. Markdown and Mermaid run scripts without any file,
    // since their pages are the app's own.
    const struct {
        AppMode mode;
        QString text;
        std::optional<QString> file;
        bool runs;
    } cases[] = {
        { AppMode::markdown, u"# Title"_s, std::nullopt, true },
        { AppMode::mermaid, u"graph LR\n  A --> B"_s, std::nullopt, true },
        { AppMode::automatic, u"graph LR\n  A --> B"_s, std::nullopt, true },
        { AppMode::svg, u"<svg><noscript>x</noscript></svg>"_s, std::nullopt, false },
        { AppMode::automatic, u"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"_s, u"/tmp/a.html"_s, false },
        { AppMode::json, u"{}"_s, std::nullopt, false },
        { AppMode::xml, u"<a/>"_s, std::nullopt, false },
        { AppMode::html, u"<p>x</p>"_s, u"/tmp/page.html"_s, true },
        { AppMode::html, u"<p>x</p>"_s, u"/tmp/notes"_s, false },
        { AppMode::plain, u"<p>x</p>"_s, u"/tmp/page.html"_s, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QuorvaneDocumentState tab = textTab(c.text);
        QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.mode = c.mode; });
        if (c.file)
            QuorvaneTesting::rebuild(
                tab, [&](Quorvane::TabFields& f) { f.currentFileURL = QUrl::fromLocalFile(*c.file); });
        EXPECT_EQ(ContentView::runsPageScripts(tab), c.runs);
    }
}

// Detection over a long text is costly, so its result is remembered. This test checks that
// remembering it neither shares the text nor outlives a real change of content.
TEST(EffectiveMode, ALongAutoTextIsNotHeldAndKeepsItsKindWhileTypedIn)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.mode = AppMode::automatic;
        // The text is 400,002 units long and assigned from a temporary. Were it also kept in a
        // local variable, the tab's string would be shared and the isDetached check would fail
        // because of the test itself.
        f.editor = u"["_s + QString(400'000, u' ') + u"]"_s;
    });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::json);
    // Nothing else holds the text: the editor's next keystroke changes it in place, copying nothing.
    EXPECT_TRUE(tab.editor().isDetached());

    // Typed in, more than a few thousand units but little for its length: still the kind found.
    QuorvaneTesting::rebuild(
        tab, [&](Quorvane::TabFields& f) { f.editor.replace(1, 0, QString(5000, u'x')); });
    // With 5,000 letters after the bracket the text no longer parses as JSON, so this answer can
    // only be the remembered kind. The insertion is a little over one percent of the length.
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::json);
    // Replaced by another text of another length: detected again.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = u"# Title\n\n- item\n- item"_s; });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::markdown);
}

// Follows a long text that is replaced and then restored, as undo does, and next a different text
// of exactly the same length.
TEST(EffectiveMode, ALongTextThatComesBackKeepsItsKindAndAnotherOfItsLengthIsDetected)
{
    QuorvaneDocumentState tab = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.mode = AppMode::automatic; });
    const QString json = u"["_s + QString(400'000, u' ') + u"]"_s;
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = json; });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::json);
    // Undone across a change of the whole text and back: the same length and ends.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = u"# Title\n\n- item"_s; });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::markdown);
    // Builds a deep copy from the raw characters. Assigning json directly would share its data
    // with the local variable, and the isDetached check below would then fail.
    QuorvaneTesting::rebuild(
        tab, [&](Quorvane::TabFields& f) { f.editor = QString(json.constData(), json.size()); });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::json);
    EXPECT_TRUE(tab.editor().isDetached());
    // Another text of that length is detected afresh.
    QString markdown = u"# Title\n\n- item\n"_s;
    // Pads the 16 units of Markdown with letters up to the 400,002 units of the JSON text. The
    // length then matches what was remembered and only the content tells the two apart.
    markdown += QString(json.size() - markdown.size(), u'a');
    // A short text comes in between, so the long one below arrives as a whole new text and not as
    // typing in the JSON.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = u"x"_s; });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::plain);
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) { f.editor = markdown; });
    EXPECT_EQ(ContentView::effectiveMode(tab), AppMode::markdown);
}

// Both targets get indexes that have nothing behind them and must ignore these without an error.
TEST(ContentViewTargets, RunOnlyWhatIsThere)
{
    ContentView::SnippetsShortcutTarget target;
    int runs = 0;
    target.handlers[7] = [&] { ++runs; };
    // No handler is registered for 3, so this call runs nothing and the count of one below belongs
    // to 7.
    target.handleSnippetSelection(3);
    target.handleSnippetSelection(7);
    EXPECT_EQ(runs, 1);

    // Owned by a pointer so that the test can destroy the field while the picker still refers to
    // it.
    auto field = std::make_unique<QObject>();
    field->setProperty("text", u"kept"_s);
    const SVGTransformPickerTarget picker(field.get(), { u"rotate(90)"_s, QString() });
    // With two entries, -1 and 2 lie outside the list, and entry 1 is an empty string. None of the
    // three may overwrite the text in the field.
    for (const qsizetype index : { -1, 1, 2 })
        picker.choose(index);
    EXPECT_EQ(field->property("text").toString(), u"kept"_s);
    picker.choose(0);
    EXPECT_EQ(field->property("text").toString(), u"rotate(90)"_s);
    field.reset();
    picker.choose(0); // the field is gone: nothing happens
}
