/*
 * Follows a file from launch through format detection and rendering to the tab that shows the
 * result tree, and checks the hex commands that share that tab. Window joins a real controller to
 * fakes for settings, sessions, prompts and background work, and to an engine whose output carries
 * a render count, so a test can tell which render reached the tab. The usual order is launch(),
 * which loads the file, then finishAll() on the runner, which delivers the held results; between
 * the two a test can switch tabs, close them or start another render. Some tests use the real
 * engine instead.
 */
#include "Quorvane/Core/Commands/KorvidController.h"
#include "TabBuilding.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Bytes/FormatEngine.h"
#include "Quorvane/Core/Bytes/KorvidFormatEngine.h"
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Records a text field with its buttons and placeholder, and a byte edit by its offset.
QString transcript(const QuorvaneFakes::Prompt& prompt)
{
    using Kind = QuorvaneFakes::Prompt::Kind;
    // The parts keep a fixed order, and an empty field still gets its separators, so a prompt with
    // no text reads "Find Next |  | e.g.". Other kinds of prompt give a null string.
    switch (prompt.kind) {
    case Kind::text:
        return prompt.message + u" | "_s + prompt.informativeText + u" | "_s + prompt.confirmTitle + u" | "_s
            + prompt.text + u" | "_s + prompt.placeholder;
    case Kind::byteEdit:
        return u"Edit byte at "_s + prompt.text;
    default:
        return {};
    }
}

// Passing transcript here makes the prompts readable as single strings in asked, which the prompt
// tests compare.
struct SilentPrompter : QuorvaneFakes::FakePrompter {
    SilentPrompter()
        : QuorvaneFakes::FakePrompter(transcript)
    {
    }
};

using NoLauncher = QuorvaneFakes::FakeProcessLauncher;

// Work that the finished parses hand over runs in the same turn.
struct HeldRunner : QuorvaneFakes::HeldRunner {
    // Running until idle lets a single finishAll() carry a tab from detection through to its
    // rendered tree.
    HeldRunner()
        : QuorvaneFakes::HeldRunner(Rounds::untilIdle)
    {
    }
};

// Renders a one-chunk result tree whose field counts the renders; detects PNG signatures.
class ScriptedEngine final : public FormatEngine {
public:
    QString render(
        const QUrl&, OutputFormat format, const std::optional<QString>& specIdentifier) const override
    {
        // The count and the format are recorded before the failure check, so a render that throws
        // is counted as well.
        ++renders;
        specs.push_back(specIdentifier.value_or(u"(detect)"_s));
        if (failure)
            throw std::runtime_error(*failure);
        // HTML is answered before resultTree is looked at, so a scripted tree affects the other
        // formats alone.
        if (format == OutputFormat::html)
            return u"<html></html>"_s;
        if (resultTree)
            return *resultTree;
        // The count replaces %1, so the third call yields "value":"3" and a stale result can be
        // told from a fresh one.
        return uR"({"name":"png","children":[{"name":"Chunk [IHDR]","type":"chunk","offset":8,"length":25,)"
               uR"("fields":[{"name":"render","value":"%1"}],"children":[]}]})"_s.arg(renders);
    }
    QString detect(const SharedBytes& bytes) const override
    {
        // The size is tested first so that index 3 exists. The first byte is not compared, so
        // changing it does not alter the outcome.
        if (bytes.size() >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
            return u"png"_s;
        // An exception is how this engine reports that no format fits; it does not return an empty
        // name.
        throw std::runtime_error("could not detect format");
    }
    std::vector<QString> availableFormats() const override { return { u"mp4"_s, u"png"_s }; }

    // Mutable because render() is const in the interface yet has to record its calls.
    mutable int renders = 0;
    // One entry per render call, in call order; a call without a format is noted as "(detect)".
    mutable std::vector<QString> specs;
    // Once set, each later render throws this text until it is reset.
    std::optional<std::string> failure;
    // Rendered instead of the one-chunk tree.
    std::optional<QString> resultTree;
};

// The controller is declared last because it is built from the bus, settings, sessions, prompter
// and launcher above it. Members are built in declaration order and destroyed in reverse, so those
// objects outlive it; moving the controller up would break that.
struct Window {
    explicit Window(InvocationPayload payload)
        : controller(std::move(payload), bus, settings, sessions, prompter, launcher)
    {
        // The runner and the engine are put in place before launch() so that the first parse
        // already uses them.
        controller.probe().setBackgroundRunner(runner);
        controller.korvid().setFormatEngine(engine);
    }

    // Returns the document that is active at the time of the call, so after a tab switch it must
    // be called again.
    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }
    // Finishes the deferred part of the appearance as well, but background work stays in the
    // runner until finishAll().
    void launch()
    {
        controller.appear();
        controller.probe().finishAppearance();
    }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    SilentPrompter prompter;
    NoLauncher launcher;
    HeldRunner runner;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    DocumentWindowController controller;
};

InvocationPayload fileLaunch(const std::filesystem::path& path, QStringList extra = {})
{
    // Goes through the real argument parser, with the extra arguments after the path. The callback
    // returns no bytes, so the content has to come from the file.
    return InvocationParser::parse(QStringList { u"quorvane"_s, u"--ephemeral-session"_s, u"--file"_s,
                                       QString::fromStdString(path.string()) }
            + extra,
        [] { return std::vector<std::uint8_t> {}; });
}

// The eight signature bytes alone, with no chunk after them; enough for detection.
const std::string pngBytes { "\x89PNG\r\n\x1a\n", 8 };

// A valid one-page PDF with its cross-reference table.
std::string onePagePdf()
{
    // Object n sits at index n - 1, which the references rely on: "3 0 R" is the third entry. The
    // stream text is 33 characters long, so /Length must change along with it.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 33 >>\nstream\nBT /F1 12 Tf 20 100 Td (Hi) Tj ET\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    // "0 5" covers the free entry 0 and the four objects; adding an object means raising it and
    // /Size together.
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // The offset is taken before the object is appended, so it marks its first byte: the first
        // is 9, the length of the header line. Padding to ten digits gives the fixed 20-byte
        // entries the format requires.
        table += QString::number(pdf.size()).rightJustified(10, u'0').toStdString() + " 00000 n \n";
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is appended, since startxref must give the offset at which the table
    // begins.
    const std::size_t start = pdf.size();
    return pdf + table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start)
        + "\n%%EOF\n";
}

} // namespace

TEST(KorvidAdoption, LaunchFileIsAdoptedAfterTheDeferredLoadAndRendered)
{
    const QuorvaneTesting::IsolatedHome home;
    struct Case {
        const char* name;
        std::optional<QString> specOverride;
    };
    // By extension at once (the extension's format is the override), or by detection.
    const Case cases[] = { { "photo.png", u"png"_s }, { "photo.dat", std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = home.path() / c.name;
        QuorvaneTesting::writeFile(path, pngBytes);
        Window window(fileLaunch(path));
        window.launch();
        // Nothing about the format is checked until this has run, because both cases render
        // through the runner.
        window.runner.finishAll();

        const QuorvaneDocumentState& tab = window.tab();
        ASSERT_TRUE(tab.isKorvidFile());
        EXPECT_EQ(tab.korvidDetectedFormat(), u"png"_s);
        EXPECT_EQ(tab.korvidSpecOverride(), c.specOverride);
        EXPECT_FALSE(tab.korvidBusy());
        EXPECT_EQ(tab.mode(), AppMode::json);
        EXPECT_EQ(tab.previewTab(), PreviewTab::compact);
        EXPECT_EQ(window.controller.view().previewLabel(), u"Metadata (JSON Tree)"_s);
        EXPECT_TRUE(tab.hexViewEnabled());
        EXPECT_EQ(tab.binary(), QuorvaneTesting::bytesOf(pngBytes));
        // The grid's bytes, the bytes as read and the original are one buffer.
        EXPECT_TRUE(tab.binary().sharesStorageWith(*tab.sourceTextRawBytes()));
        EXPECT_TRUE(tab.binary().sharesStorageWith(*tab.originalDocument().binaryValue()));
        EXPECT_FALSE(tab.isDirty());
        // The optional is asserted before it is dereferenced; the rows must equal those compacted
        // afresh from the render text.
        ASSERT_TRUE(tab.korvidCompactNodes());
        EXPECT_EQ(
            *tab.korvidCompactNodes(), KorvidCompactTree::compact(tab.korvidRenderText().toStdString()));
        EXPECT_EQ(window.controller.title(), QString::fromUtf8(c.name));

        // A format-engine tab stays in the hex view, and transforms stay off.
        window.controller.hex().exitHexView();
        EXPECT_TRUE(window.tab().hexViewEnabled());
        EXPECT_FALSE(window.controller.transforms().canApplyTransform());
    }

    // Bytes no format takes stay a plain hex tab, silently.
    const std::filesystem::path other = home.path() / "noise.dat";
    // Three bytes are too few for the scripted detection, which throws. Unlike a failed render,
    // that must not reach the error line.
    QuorvaneTesting::writeFile(other, std::string("\x00\xFF\x10", 3));
    Window window(fileLaunch(other));
    window.launch();
    window.runner.finishAll();
    EXPECT_FALSE(window.tab().isKorvidFile());
    EXPECT_FALSE(window.tab().korvidBusy());
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_TRUE(window.tab().hexViewEnabled());
}

TEST(KorvidAdoption, RealEngineRendersAPngAsItsResultTree)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "tiny.png";
    QuorvaneTesting::writeFile(path, pngBytes);
    Window window(fileLaunch(path));
    // Replaces the scripted engine before launch(), so that the first render already comes from
    // the real one.
    window.controller.korvid().setFormatEngine(std::make_shared<KorvidFormatEngine>());
    window.launch();
    window.runner.finishAll();
    ASSERT_TRUE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    // Both spacings around the colon are accepted, so the check does not hang on how the JSON is
    // laid out.
    EXPECT_TRUE(window.tab().korvidRenderText().contains(u"\"name\" : \"png\""_s)
        || window.tab().korvidRenderText().contains(u"\"name\": \"png\""_s))
        << window.tab().korvidRenderText().toStdString();
    EXPECT_EQ(KorvidFormatEngine().detect(QuorvaneTesting::bytesOf(pngBytes)), u"png"_s);
    const std::vector<QString> formats = KorvidFormatEngine().availableFormats();
    // Looks for one known name rather than the whole list, which leaves room for further formats.
    EXPECT_NE(std::find(formats.begin(), formats.end(), u"mp4"_s), formats.end());
}

// A root with fields and no children has no compact rows: showing Compact would show nothing.
TEST(KorvidRender, AResultWithoutCompactRowsOpensOnTheTree)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "photo.png";
    QuorvaneTesting::writeFile(path, pngBytes);
    Window window(fileLaunch(path));
    // The root has a field but an empty children list, which compacts to a list that is present
    // yet empty. The tab must tell that apart from having no result.
    window.engine->resultTree = uR"({"name":"PDF","type":"document","offset":0,"length":448,)"
                                uR"("fields":[{"name":"version","value":"1.4"}],"children":[]})"_s;
    window.launch();
    window.runner.finishAll();
    ASSERT_TRUE(window.tab().isKorvidFile());
    ASSERT_TRUE(window.tab().korvidCompactNodes());
    EXPECT_TRUE(window.tab().korvidCompactNodes()->empty());
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    EXPECT_EQ(window.tab().previewTab(), PreviewTab::tree);

    // Compact stays on offer and stays chosen until the next render.
    window.controller.inspectors().setPreviewTab(PreviewTab::compact);
    EXPECT_EQ(window.tab().previewTab(), PreviewTab::compact);

    // A render that has rows opens on Compact again; one that fails leaves the choice alone.
    window.engine->resultTree.reset();
    // Pretty is chosen first so that ending on Compact can be credited to the render and not to
    // the earlier choice.
    window.controller.inspectors().setPreviewTab(PreviewTab::pretty);
    window.controller.korvid().refreshKorvidRender();
    window.runner.finishAll();
    EXPECT_FALSE(window.tab().korvidCompactNodes()->empty());
    EXPECT_EQ(window.tab().previewTab(), PreviewTab::compact);
    // A failing render brings no new tree, so there is nothing to choose a preview by and Pretty
    // must remain.
    window.engine->failure = "truncated";
    window.controller.inspectors().setPreviewTab(PreviewTab::pretty);
    window.controller.korvid().refreshKorvidRender();
    window.runner.finishAll();
    EXPECT_EQ(window.tab().previewTab(), PreviewTab::pretty);
}

// Its compact form has no rows, so Compact would open on an empty pane.
TEST(KorvidRender, AOnePagePdfOpensOnTheTree)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "one.pdf";
    QuorvaneTesting::writeFile(path, onePagePdf());
    Window window(fileLaunch(path));
    // With the real engine this checks that an actual PDF result has the shape that the scripted
    // tree above imitates.
    window.controller.korvid().setFormatEngine(std::make_shared<KorvidFormatEngine>());
    window.launch();
    window.runner.finishAll();
    ASSERT_TRUE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    // The engine's PDF result is a root with fields and no children.
    EXPECT_TRUE(window.tab().korvidRenderText().contains(u"\"pdf_version\""_s));
    ASSERT_TRUE(window.tab().korvidCompactNodes());
    EXPECT_TRUE(window.tab().korvidCompactNodes()->empty());
    EXPECT_EQ(window.tab().previewTab(), PreviewTab::tree);
}

TEST(KorvidRender, StaleResultsAreDroppedAndResultsReachTheTabThatStartedThem)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "photo.png";
    QuorvaneTesting::writeFile(path, pngBytes);
    Window window(fileLaunch(path));
    window.launch();
    window.runner.finishAll();
    // The count is pinned here because the later checks rely on it: the next renders are numbers
    // 2, 3 and 4.
    ASSERT_EQ(window.engine->renders, 1);

    // Two renders: the first comes back after the second started and is dropped.
    window.controller.korvid().reparseKorvid(u"mp4"_s);
    window.controller.korvid().reparseKorvid(u"png"_s);
    EXPECT_TRUE(window.tab().korvidBusy());
    window.runner.finishAll();
    // All three calls reached the engine, so the stale render is not cancelled; its result is
    // thrown away on delivery.
    EXPECT_EQ(window.engine->specs, (std::vector<QString> { u"png"_s, u"mp4"_s, u"png"_s }));
    // The mp4 render was number 2 and the second png render number 3, so a 3 shows that the newer
    // one won.
    EXPECT_TRUE(window.tab().korvidRenderText().contains(u"\"value\":\"3\""_s));
    EXPECT_EQ(window.controller.view().previewFormatNote(), u"(png \u00b7 png)"_s);

    // A tab switched away mid-render still gets its result; the newly active tab is untouched.
    const QUuid korvidTab = window.tab().id();
    window.controller.korvid().refreshKorvidRender();
    window.controller.tabs().newDocument();
    window.runner.finishAll();
    EXPECT_FALSE(window.tab().isKorvidFile());
    EXPECT_EQ(window.tab().korvidRenderText(), QString());
    window.controller.tabs().selectDocument(korvidTab);
    // This is render 4, started before the switch: the result was matched to its tab and not to
    // the active one.
    EXPECT_TRUE(window.tab().korvidRenderText().contains(u"\"value\":\"4\""_s));
    EXPECT_FALSE(window.tab().korvidBusy());

    // A closed tab drops its result.
    window.controller.korvid().refreshKorvidRender();
    window.controller.tabs().newDocument();
    window.controller.tabs().closeDocument(korvidTab);
    window.runner.finishAll();
    // The launch tab and two new documents make three, less the closed one. Neither of those left
    // may have picked up the orphaned result.
    ASSERT_EQ(window.controller.view().documents().size(), 2u);
    for (const QuorvaneDocumentState& tab : window.controller.view().documents())
        EXPECT_EQ(tab.korvidRenderText(), QString());

    // A failed render says why and stops being busy.
    Window failing(fileLaunch(path));
    failing.engine->failure = "parse error at byte 3: truncated chunk";
    failing.launch();
    failing.runner.finishAll();
    // The engine's own message is shown behind a "Korvid: " prefix.
    EXPECT_EQ(failing.tab().lastError(), u"Korvid: parse error at byte 3: truncated chunk"_s);
    EXPECT_FALSE(failing.tab().korvidBusy());
}

TEST(KorvidRender, AutoDetectKeepsTheFormatWhenTheFileIsGoneAndSaveAndUpdateWritesTheBytes)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "photo.png";
    QuorvaneTesting::writeFile(path, pngBytes);
    Window window(fileLaunch(path));
    window.launch();
    window.runner.finishAll();

    // Changes 89 to 88, which makes the tab dirty and gives the save something to write.
    window.controller.hex().editByte(u"0"_s, u"88"_s);
    EXPECT_TRUE(window.tab().isDirty());
    window.controller.korvid().saveAndUpdate();
    EXPECT_FALSE(window.tab().isDirty());
    std::string written = pngBytes;
    written[0] = '\x88';
    EXPECT_EQ(Platform::readFileText(path), written);
    // The file is already written at this point while the render is still held, so saving does not
    // wait for the engine.
    EXPECT_TRUE(window.tab().korvidBusy());
    window.runner.finishAll();
    EXPECT_FALSE(window.tab().korvidBusy());

    // With the file removed, asking for detection cannot read it again, and the format found
    // earlier has to stand.
    std::filesystem::remove(path);
    window.controller.korvid().reparseKorvid(std::nullopt);
    EXPECT_EQ(window.tab().korvidSpecOverride(), std::nullopt);
    EXPECT_EQ(window.tab().korvidDetectedFormat(), u"png"_s);
    window.runner.finishAll();
    // Clearing the override still starts a render, now without a named format, so the engine is
    // left to detect it.
    EXPECT_EQ(window.engine->specs.back(), u"(detect)"_s);
}

TEST(HexLaunch, UTF16TextLaunchedInHexLeavesItClean)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "wide.txt";
    const std::string utf16 { "\xFF\xFEh\0i\0", 6 };
    QuorvaneTesting::writeFile(path, utf16);
    // Here the parser itself decides on text and encoding, and the mode argument opens the tab in
    // the hex view although the content is text.
    Window window(fileLaunch(path, { u"--mode"_s, u"hex"_s }));
    window.launch();
    window.runner.finishAll();
    ASSERT_TRUE(window.tab().hexViewEnabled());
    EXPECT_EQ(window.tab().binary(), QuorvaneTesting::bytesOf(utf16));
    window.controller.hex().exitHexView();
    EXPECT_EQ(window.tab().editor(), u"hi"_s);
    EXPECT_EQ(window.tab().sourceTextEncoding(), DecodedTextEncoding::utf16LE);
    EXPECT_FALSE(window.tab().isDirty());
    EXPECT_EQ(window.controller.title(), u"wide.txt"_s);
}

TEST(HexPrompts, EditByteAndByteFindAskThenActOnTheActiveTab)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "data.bin";
    // Ten bytes: three AA at 0 to 2, then 00 and 10, then hello from offset 5. The searches below
    // depend on this layout.
    QuorvaneTesting::writeFile(path, std::string("\xAA\xAA\xAA\x00\x10hello", 10));
    Window window(fileLaunch(path));
    window.launch();
    window.runner.finishAll();
    ASSERT_TRUE(window.tab().hexViewEnabled());

    // Edit Byte starts at the caret; Cancel changes nothing, Apply edits and selects.
    window.controller.hex().setBinarySelection({ 31, 0 });
    window.controller.hex().promptEditByte();
    EXPECT_EQ(window.prompter.asked.back(), u"Edit byte at 0x1F"_s);
    EXPECT_FALSE(window.tab().isDirty());
    // The pair is offset and value as typed; the offset may carry a 0x prefix, and the value is
    // read as hexadecimal without one.
    window.prompter.byteEdit = std::pair { u"0x3"_s, u"7f"_s };
    window.controller.hex().promptEditByte();
    EXPECT_EQ(window.tab().binary()[3], 0x7F);
    EXPECT_EQ(window.tab().binarySelection(), (IndexRange { 3, 1 }));
    EXPECT_TRUE(window.tab().isDirty());

    // Find Next before any query opens the prompt; a confirmed query is kept for every window.
    lastHexQuery().reset();
    window.controller.hex().setBinarySelection({ 0, 0 });
    window.prompter.typed = u"  AA AA "_s;
    // The search begins after the caret position, so from 0 the first hit is at 1, although AA AA
    // also matches at 0. Matches may overlap.
    window.controller.hex().findNextInHex();
    EXPECT_EQ(window.prompter.asked.back(),
        u"Find in bytes | Address (0x\u2026/decimal), hex pattern (AB CD EF), or text. Quote a string with "
        u"\" to "
        u"disambiguate. | Find Next |  | e.g. 0x100  \u00b7  AB CD EF  \u00b7  \"hello\""_s);
    EXPECT_EQ(window.tab().binarySelection(), (IndexRange { 1, 2 }));
    // From 1 there is no further match, as offset 2 holds AA followed by 7F, so the search wraps
    // round to 0.
    window.controller.hex().findNextInHex();
    EXPECT_EQ(window.tab().binarySelection(), (IndexRange { 0, 2 }));
    window.controller.hex().findNextInHex();
    EXPECT_EQ(window.tab().binarySelection(), (IndexRange { 1, 2 }));

    Window other(fileLaunch(path));
    other.launch();
    other.runner.finishAll();
    // The query confirmed in the first window is used at once here, without a prompt.
    other.controller.hex().findNextInHex();
    EXPECT_TRUE(other.prompter.asked.empty());
    EXPECT_EQ(other.tab().binarySelection(), (IndexRange { 1, 2 }));
    // The prompt shows the last query; messages go to the error line.
    other.prompter.typed = u"1024"_s;
    other.controller.hex().promptHexFind();
    // Single spaces around the text show that the query was kept trimmed; it was typed with two on
    // either side.
    EXPECT_NE(other.prompter.asked.back().indexOf(u"| AA AA |"_s), -1);
    EXPECT_EQ(other.tab().lastError(), u"Address 0x400 out of range (0..0x9)."_s);
    // The quotes force a text search. It selects five bytes from offset 5, and the success clears
    // the earlier error.
    other.prompter.typed = u"\"hello\""_s;
    other.controller.hex().promptHexFind();
    EXPECT_EQ(other.tab().binarySelection(), (IndexRange { 5, 5 }));
    EXPECT_EQ(other.tab().lastError(), std::nullopt);
    // Cleared again so that no query is carried into tests that run later in the same process.
    lastHexQuery().reset();
}

TEST(KorvidRender, ARestoredFormatEngineTabIsRenderedAgain)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::filesystem::path path = home.path() / "photo.png";
    QuorvaneTesting::writeFile(path, pngBytes);
    Window first(fileLaunch(path));
    first.launch();
    first.runner.finishAll();
    QuorvaneDocumentState kept = first.tab();
    // The file was launched with an ephemeral session, so the copy is marked restorable before a
    // session entry is made from it.
    QuorvaneTesting::rebuild(
        kept, [&](Quorvane::TabFields& f) { f.persistence = QuorvaneDocumentPersistence::restorable; });
    const std::optional<QuorvaneSessionDocument> entry = ContentView::sessionDocument(kept);
    ASSERT_TRUE(entry);

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    // The store is filled before the controller is built, because the controller restores its tabs
    // during construction. That is why Window, which builds both together, is not used here.
    sessions.reading = { QuorvaneSessionFile { entry->id, { *entry } }, false };
    SilentPrompter prompter;
    NoLauncher launcher;
    HeldRunner runner;
    DocumentWindowController restored(
        InvocationParser::parse({ u"quorvane"_s }, [] { return std::vector<std::uint8_t> {}; }), bus,
        settings, sessions, prompter, launcher);
    restored.probe().setBackgroundRunner(runner);
    restored.korvid().setFormatEngine(std::make_shared<ScriptedEngine>());
    // Before appear() the tab already knows that it belongs to the format engine, but it has no
    // tree: the render text is not restored and must be produced again.
    ASSERT_TRUE(restored.view().activeDocument().isKorvidFile());
    EXPECT_TRUE(restored.view().activeDocument().korvidRenderText().isEmpty());
    restored.appear();
    restored.probe().finishAppearance();
    runner.finishAll();
    EXPECT_FALSE(restored.view().activeDocument().korvidRenderText().isEmpty());
    EXPECT_EQ(restored.view().activeDocument().mode(), AppMode::json);
}
