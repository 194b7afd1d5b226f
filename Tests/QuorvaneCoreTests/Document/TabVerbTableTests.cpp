/*
 * Runs a table of tab verbs over a set of prepared tabs and checks that the TabChanges a verb
 * returns covers the fields it altered. Each pairing gets its own copy of the starting tab; its
 * fields are copied, the verb runs, and changedFields compares the two sets through
 * withEachTabField. A field that differs must share a bit with the answer, unless no change is
 * tied to that field. The check goes one way: an answer that tells of more than what changed still
 * passes.
 */
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/TabFieldList.h"

#include "QtPrinting.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneTesting::bytesOf;

namespace {

// Two different addresses, so that a load or a save under the other one moves the tab to a new
// file. The text tabs start on `file`, the format-engine tab on `other`.
const QUrl file = QUrl::fromLocalFile(u"/tmp/table.txt"_s);
const QUrl other = QUrl::fromLocalFile(u"/tmp/other.png"_s);
// The two versions differ in one number of the stamp, 7 against 8, which is enough for a verb
// given `later` to find a new version on a tab loaded with `version`.
const DiskVersion version { Platform::FileStamp { 7, 4, 1, 1 }, std::nullopt };
const DiskVersion later { Platform::FileStamp { 8, 4, 1, 1 }, std::nullopt };

// The fields whose values differ between the two, by name, with the change that tells of each.
std::vector<std::pair<std::string, TabChanges>> changedFields(const TabFields& before, const TabFields& after)
{
    std::vector<std::pair<std::string, TabChanges>> changed;
    // The outer visit keeps the pack of old fields open while the inner one opens the new fields,
    // so that one fold can walk both side by side. This needs withEachTabField to pass the fields
    // in the same order and number both times.
    withEachTabField(before, [&](const auto&... was) {
        withEachTabField(after, [&](const auto&... now) {
            ((was.value == now.value ? void() : void(changed.emplace_back(now.name, now.change))), ...);
        });
    });
    return changed;
}

// Tabs in the states the verbs meet: every field away from its default in one of them.
std::vector<std::pair<const char*, QuorvaneDocumentState>> startingTabs()
{
    std::vector<std::pair<const char*, QuorvaneDocumentState>> tabs;
    tabs.emplace_back("blank", QuorvaneDocumentState::blank());

    QuorvaneDocumentState text = QuorvaneDocumentState::blank();
    // The text is marked UTF-16LE so that verbs which turn a tab to UTF-8 find an encoding to
    // change. The answers are dropped throughout this function, as only the state left behind
    // matters here.
    std::ignore = text.loadText(
        file, { u"line one\n"_s, DecodedTextEncoding::utf16LE }, SharedBytes(bytesOf("line one\n")), version);
    std::ignore = text.acceptLargeBinary();
    tabs.emplace_back("a file's text", text);

    // A copy, so that `text` stays as loaded and can also be the base of the hex tab below.
    QuorvaneDocumentState typed = text;
    std::ignore = typed.setText(u"line two\n"_s);
    // Settling follows the edit because it judges the text that setText left.
    std::ignore = typed.settleChangedText(nullptr, false);
    std::ignore = typed.setError(u"a session message"_s, true);
    std::ignore = typed.setSelectedNodePath(u"$.a"_s);
    std::ignore = typed.setHideRaw(true);
    std::ignore = typed.setPreviewChromeHidden(true);
    std::ignore = typed.setMode(AppMode::json, true);
    tabs.emplace_back("typed text", typed);

    // Made from the loaded text, not the typed one, and no byte is edited, so the tab still holds
    // what it needs to leave the view unedited.
    QuorvaneDocumentState hex = text;
    std::ignore = hex.enterHexView();
    std::ignore = hex.setBinarySelection({ 1, 2 });
    std::ignore = hex.fitHexWidth(16);
    tabs.emplace_back("the hex view", hex);

    QuorvaneDocumentState unreadable = QuorvaneDocumentState::blank();
    // 0xFF never occurs in UTF-8, so these two bytes have no exact text. The load opens the hex
    // view, and leaving it as text then shows `a` and one U+FFFD, with 1 as the count of
    // unreadable bytes.
    std::ignore = unreadable.loadBytes(
        file, SharedBytes(bytesOf("a\xFF")), version, QuorvaneDocumentState::BytesAsRead::kept);
    std::ignore = unreadable.leaveHexViewAsText(u"a\uFFFD"_s, 1);
    tabs.emplace_back("bytes standing for the text", unreadable);

    QuorvaneDocumentState korvid = QuorvaneDocumentState::blank();
    // The last argument is filled here and empty in the table's loadKorvidFile, so the two loads
    // differ in it.
    std::ignore = korvid.loadKorvidFile(other, SharedBytes(bytesOf("\x89PNG")), version, u"png"_s, u"mp4"_s);
    CompactDisplayNode root;
    root.displayLabel = "root";
    // One row behind a shared pointer: the table's showKorvidRender passes a null pointer instead,
    // and so has rows to replace on this tab.
    std::ignore = korvid.showKorvidRender(
        u"{}"_s, std::make_shared<const std::vector<CompactDisplayNode>>(1, root), AppMode::json);
    // Both the engine's work and the read are left running, so that endKorvidWork and stopLoading
    // have something to end.
    std::ignore = korvid.startKorvidWork();
    std::ignore = korvid.startLoading();
    tabs.emplace_back("a format-engine file being read", korvid);
    return tabs;
}

} // namespace

// Every verb, from every starting tab: each field it changed is told by its answer, so that a
// field added to the tab, or a verb that changes one more, cannot go unreported.
TEST(TabVerbTable, EveryVerbAnswersEveryFieldItChanged)
{
    using Verb = std::function<TabChanges(QuorvaneDocumentState&)>;
    const SharedBytes bytes(bytesOf("new bytes"));
    // Some verbs stand here more than once, with arguments that take them down different paths.
    // The first string of an entry only names it in a failure.
    const std::vector<std::pair<const char*, Verb>> verbs {
        { "loadText",
            [&](auto& tab) {
                return tab.loadText(file, { u"new"_s, DecodedTextEncoding::utf8 }, bytes, later);
            } },
        { "loadBytes kept",
            [&](auto& tab) {
                return tab.loadBytes(other, bytes, later, QuorvaneDocumentState::BytesAsRead::kept);
            } },
        { "loadBytes dropped",
            [&](auto& tab) {
                return tab.loadBytes(file, bytes, version, QuorvaneDocumentState::BytesAsRead::dropped);
            } },
        { "loadKorvidFile",
            [&](auto& tab) { return tab.loadKorvidFile(other, bytes, later, u"png"_s, std::nullopt); } },
        { "reloadKorvidBytes", [&](auto& tab) { return tab.reloadKorvidBytes(bytes, later); } },
        { "dropFile", [](auto& tab) { return tab.dropFile(); } },
        { "restoreFromFile read",
            [&](auto& tab) {
                // Here the bytes, version and decoded text are given and the last two arguments
                // are empty; the next entry turns that round, with no file content but a text and
                // bytes of its own.
                return tab.restoreFromFile(true, bytes, later,
                    DecodedText { u"new bytes"_s, DecodedTextEncoding::utf8 }, true, std::nullopt,
                    std::nullopt);
            } },
        { "restoreFromFile unread",
            [&](auto& tab) {
                return tab.restoreFromFile(false, {}, std::nullopt, std::nullopt, false, u"unsaved"_s,
                    std::vector<std::uint8_t> { 1, 2 });
            } },
        { "startLoading", [](auto& tab) { return tab.startLoading(other); } },
        { "stopLoading", [](auto& tab) { return tab.stopLoading(); } },
        { "setText", [](auto& tab) { return tab.setText(u"typed"_s); } },
        { "releaseText", [](auto& tab) { return tab.releaseText(); } },
        { "enterHexView", [](auto& tab) { return tab.enterHexView(); } },
        { "leaveHexViewUnedited", [](auto& tab) { return tab.leaveHexViewUnedited(); } },
        { "leaveHexViewAsText", [](auto& tab) { return tab.leaveHexViewAsText(u"x\uFFFD"_s, 1); } },
        { "editBytes",
            [](auto& tab) {
                // The callback changes the buffer and the selection in place, and its result says
                // whether an edit was made. Appending a byte changes whatever buffer the tab
                // holds, even an empty one, where overwriting the first byte would have nothing to
                // work on.
                return tab.editBytes([](SharedBytes& changed, IndexRange& selection) {
                    changed.edit().push_back(0);
                    selection = { 0, 1 };
                    return true;
                });
            } },
        { "editBytes that made none",
            [](auto& tab) { return tab.editBytes([](SharedBytes&, IndexRange&) { return false; }); } },
        { "saved as text", [&](auto& tab) { return tab.saved(later, SharedBytes(bytesOf("typed"))); } },
        { "saved as it was read",
            [&](auto& tab) {
                // Bytes written as read: only a tab that holds some.
                return tab.sourceTextRawBytes() || tab.hexViewEnabled() ? tab.saved(later, std::nullopt)
                                                                        : TabChanges();
            } },
        { "savedAs", [](auto& tab) { return tab.savedAs(other, AppMode::markdown); } },
        { "revert", [](auto& tab) { return tab.revert(); } },
        { "convertToUTF8", [](auto& tab) { return tab.convertToUTF8(); } },
        { "takeTextAsUTF8", [](auto& tab) { return tab.takeTextAsUTF8(); } },
        { "settleChangedText", [](auto& tab) { return tab.settleChangedText(nullptr, false); } },
        { "settleChangedText as read", [](auto& tab) { return tab.settleChangedText(nullptr, true); } },
        { "setMode chosen", [](auto& tab) { return tab.setMode(AppMode::xml, true); } },
        { "setMode as it is", [](auto& tab) { return tab.setMode(tab.mode(), !tab.modeChosen()); } },
        { "setError", [](auto& tab) { return tab.setError(u"failed"_s); } },
        { "setError cleared", [](auto& tab) { return tab.setError(std::nullopt); } },
        { "setError the same about the session",
            [](auto& tab) { return tab.setError(tab.lastError(), !tab.lastErrorIsAboutSession()); } },
        { "setHideRaw", [](auto& tab) { return tab.setHideRaw(!tab.hideRaw()); } },
        { "setPreviewChromeHidden", [](auto& tab) { return tab.setPreviewChromeHidden(true); } },
        { "setPreviewTab", [](auto& tab) { return tab.setPreviewTab(PreviewTab::pretty); } },
        { "setSelectedNodePath", [](auto& tab) { return tab.setSelectedNodePath(u"$.b"_s); } },
        { "setSvgPreviewBackground",
            [](auto& tab) { return tab.setSvgPreviewBackground(PreviewBackground::dark); } },
        { "setSvgPreviewFrame", [](auto& tab) { return tab.setSvgPreviewFrame(true); } },
        { "setBinarySelection",
            [](auto& tab) {
                // The hex tab starts with { 1, 2 }, so this is a different range there.
                return tab.setBinarySelection({ 0, 3 });
            } },
        { "setHexWidth", [](auto& tab) { return tab.setHexWidth(32); } },
        { "fitHexWidth", [](auto& tab) { return tab.fitHexWidth(tab.hexWidth()); } },
        { "setSelectedTransformId", [](auto& tab) { return tab.setSelectedTransformId(u"sort"_s); } },
        { "setInitialFragment", [](auto& tab) { return tab.setInitialFragment(u"#x"_s); } },
        { "setPersistence",
            [](auto& tab) { return tab.setPersistence(QuorvaneDocumentPersistence::ephemeral); } },
        { "setScratchText", [](auto& tab) { return tab.setScratchText(u"keys"_s); } },
        { "setAsciiOptions",
            [](auto& tab) {
                ZephCore::AsciiExtractOptions options;
                options.minLen = 3;
                return tab.setAsciiOptions(options);
            } },
        { "acceptLargeBinary", [](auto& tab) { return tab.acceptLargeBinary(); } },
        { "leaveKorvidFile", [](auto& tab) { return tab.leaveKorvidFile(); } },
        { "startKorvidWork", [](auto& tab) { return tab.startKorvidWork(); } },
        { "endKorvidWork", [](auto& tab) { return tab.endKorvidWork(); } },
        { "showKorvidRender",
            [](auto& tab) { return tab.showKorvidRender(u"[]"_s, nullptr, AppMode::json); } },
        { "setKorvidSpecOverride", [](auto& tab) { return tab.setKorvidSpecOverride(u"pdf"_s); } },
        { "setKorvidDetectedFormat", [](auto& tab) { return tab.setKorvidDetectedFormat(u"mp3"_s); } },
    };
    for (const auto& [tabName, start] : startingTabs()) {
        // Verbs also run on tabs where they have little to do, such as leaving the hex view on a
        // blank tab. One that changes nothing passes, since there is then no field to compare.
        for (const auto& [verbName, verb] : verbs) {
            SCOPED_TRACE(std::string(verbName) + " on " + tabName);
            // A fresh copy for each verb: changes carried over from the one before would make the
            // result depend on the table's order.
            QuorvaneDocumentState tab = start;
            // Held by value, since the verb is about to alter the tab's own fields.
            const TabFields before = tab.fields();
            const TabChanges answer = verb(tab);
            // One shared bit is enough: if the answer is text and dirty, a changed field tied to
            // dirty passes and one tied to file alone fails. EXPECT rather than ASSERT lets one
            // run list all the fields a verb left out.
            for (const auto& [field, change] : changedFields(before, tab.fields()))
                EXPECT_TRUE(!change || (answer & change)) << field << " changed unreported";
        }
    }
}
