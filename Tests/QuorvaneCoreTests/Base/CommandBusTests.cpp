/*
 * Checks the names that menu commands and state reports are posted under, and how CommandBus
 * brings a post to its observers. An observer is registered for one name along with a QObject that
 * bounds its life. A post runs the handlers before it returns, so the tests check results at once
 * and need no event loop. What a handler receives is the name, an object held as a variant and a
 * map of further values.
 */
#include "Quorvane/Core/Base/CommandBus.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <set>

using namespace Quorvane;
using namespace Qt::StringLiterals;

// Rebuilds each name from the member's spelling and compares, so a mistyped name or one given to
// the wrong member fails with that member in the trace.
TEST(QuorvaneMenuAction, NamesFollowTheMemberNames)
{
    struct Row {
        QStringView name;
        const char* member;
    };
    const Row rows[] = {
        { QuorvaneMenuAction::newDocument, "newDocument" },
        { QuorvaneMenuAction::openFile, "openFile" },
        { QuorvaneMenuAction::saveFile, "saveFile" },
        { QuorvaneMenuAction::saveFileAs, "saveFileAs" },
        { QuorvaneMenuAction::exportRenderedHTML, "exportRenderedHTML" },
        { QuorvaneMenuAction::exportRenderedHTMLPNG, "exportRenderedHTMLPNG" },
        { QuorvaneMenuAction::exportPagelessPDF, "exportPagelessPDF" },
        { QuorvaneMenuAction::exportMenuStateChanged, "exportMenuStateChanged" },
        { QuorvaneMenuAction::printDefault, "printDefault" },
        { QuorvaneMenuAction::printRender, "printRender" },
        { QuorvaneMenuAction::printSource, "printSource" },
        { QuorvaneMenuAction::applyTransform, "applyTransform" },
        { QuorvaneMenuAction::reloadFile, "reloadFile" },
        { QuorvaneMenuAction::reloadAsBinary, "reloadAsBinary" },
        { QuorvaneMenuAction::pasteFromClipboard, "pasteFromClipboard" },
        { QuorvaneMenuAction::fileStateChanged, "fileStateChanged" },
        { QuorvaneMenuAction::contentReady, "contentReady" },
        { QuorvaneMenuAction::stayOnTopChanged, "stayOnTopChanged" },
        { QuorvaneMenuAction::syntaxHighlightingChanged, "syntaxHighlightingChanged" },
        { QuorvaneMenuAction::editorWordWrapChanged, "editorWordWrapChanged" },
        { QuorvaneMenuAction::lineNumbersChanged, "lineNumbersChanged" },
        { QuorvaneMenuAction::currentLineHighlightChanged, "currentLineHighlightChanged" },
        { QuorvaneMenuAction::automaticUpdateChecksChanged, "automaticUpdateChecksChanged" },
        { QuorvaneMenuAction::zoomChanged, "zoomChanged" },
        { QuorvaneMenuAction::enterHex, "enterHex" },
        { QuorvaneMenuAction::exitHex, "exitHex" },
        { QuorvaneMenuAction::zoomIn, "zoomIn" },
        { QuorvaneMenuAction::zoomOut, "zoomOut" },
        { QuorvaneMenuAction::zoomReset, "zoomReset" },
        { QuorvaneMenuAction::toggleHideRaw, "toggleHideRaw" },
        { QuorvaneMenuAction::showRaw, "showRaw" },
        { QuorvaneMenuAction::toggleImmersivePreview, "toggleImmersivePreview" },
        { QuorvaneMenuAction::toggleWordWrap, "toggleWordWrap" },
        { QuorvaneMenuAction::toggleLineNumbers, "toggleLineNumbers" },
        { QuorvaneMenuAction::goToLine, "goToLine" },
        { QuorvaneMenuAction::showUndoHistory, "showUndoHistory" },
        { QuorvaneMenuAction::indentSelection, "indentSelection" },
        { QuorvaneMenuAction::outdentSelection, "outdentSelection" },
        { QuorvaneMenuAction::jumpToMate, "jumpToMate" },
        { QuorvaneMenuAction::selectMateBlock, "selectMateBlock" },
        { QuorvaneMenuAction::importImageDataURI, "importImageDataURI" },
        { QuorvaneMenuAction::exportImageDataURI, "exportImageDataURI" },
        { QuorvaneMenuAction::editByte, "editByte" },
        { QuorvaneMenuAction::insertByte, "insertByte" },
        { QuorvaneMenuAction::deleteByte, "deleteByte" },
        { QuorvaneMenuAction::openPathPrompt, "openPathPrompt" },
        { QuorvaneMenuAction::findShortcut, "findShortcut" },
        { QuorvaneMenuAction::findNextShortcut, "findNextShortcut" },
        { QuorvaneMenuAction::shortcutMode, "shortcutMode" },
        { QuorvaneMenuAction::shortcutTransform, "shortcutTransform" },
        { QuorvaneMenuAction::shortcutSnippets, "shortcutSnippets" },
    };
    // Members in this set take the shorter prefix: zoomChanged is QuorvaneZoomChanged, while
    // zoomIn is QuorvaneMenuZoomIn. A new member of this kind has to be added here as well as to
    // the table, or the longer prefix is expected of it.
    const std::set<std::string> reports = { "exportMenuStateChanged", "fileStateChanged", "contentReady",
        "stayOnTopChanged", "syntaxHighlightingChanged", "editorWordWrapChanged", "lineNumbersChanged",
        "currentLineHighlightChanged", "automaticUpdateChecksChanged", "zoomChanged" };
    std::set<QString> names;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        QString member = QString::fromLatin1(row.member);
        // Only the first letter changes, so exportRenderedHTML becomes ExportRenderedHTML and its
        // other capitals stay.
        member[0] = member[0].toUpper();
        const QString prefix = reports.contains(row.member) ? u"Quorvane"_s : u"QuorvaneMenu"_s;
        EXPECT_EQ(row.name.toString(), prefix + member);
        names.insert(row.name.toString());
    }
    // A set drops duplicates, so 51 entries from the 51 rows show that no two members share a
    // name. The number must change together with the table.
    EXPECT_EQ(names.size(), 51u);
}

TEST(CommandBus, DeliversPostsToTheirObserversInsideThePost)
{
    CommandBus bus;
    // Serves as the context of both observers and outlives the posts made to them.
    QObject window;
    std::vector<QString> seen;
    bus.observe(QuorvaneMenuAction::toggleWordWrap, &window, [&](const CommandNotification& notification) {
        seen.push_back(notification.name);
        // A handler may post again; that post is handled before this one returns.
        bus.post(QuorvaneMenuAction::editorWordWrapChanged, false);
        // Recorded after the nested post, so its place in the list shows whether that post had
        // already been handled.
        seen.push_back(u"after"_s);
    });
    bus.observe(
        QuorvaneMenuAction::editorWordWrapChanged, &window, [&](const CommandNotification& notification) {
            // The object of the post arrives as a variant; the false posted above gives the entry
            // that ends in off.
            seen.push_back(notification.name + (notification.object.toBool() ? u" on"_s : u" off"_s));
        });
    bus.post(QuorvaneMenuAction::toggleWordWrap);
    // The nested report stands between the command and the final entry. Queued delivery would put
    // it last or leave it out.
    EXPECT_EQ(seen,
        (std::vector<QString> {
            u"QuorvaneMenuToggleWordWrap"_s, u"QuorvaneEditorWordWrapChanged off"_s, u"after"_s }));

    std::optional<CommandNotification> open;
    {
        // Destroyed at the end of this block, while the bus and the variable that the handler
        // writes to live on.
        QObject shortLived;
        bus.observe(
            QuorvaneMenuAction::openFile, &shortLived, [&](const CommandNotification& n) { open = n; });
        const QVariantMap userInfo = { { u"mode"_s, u"hex"_s }, { u"fragment"_s, u"top"_s } };
        bus.post(QuorvaneMenuAction::openFile, QUrl::fromLocalFile(u"/a.txt"_s), userInfo);
        // Stops the test if nothing was delivered, since the lines below dereference the optional.
        ASSERT_TRUE(open);
        EXPECT_EQ(open->object.toUrl(), QUrl::fromLocalFile(u"/a.txt"_s));
        EXPECT_EQ(open->userInfo, userInfo);
    }
    // Emptied first, so a value found below could only come from the second post reaching the
    // handler whose context is gone. The post itself must do no harm when nobody is left to
    // observe it.
    open.reset();
    bus.post(QuorvaneMenuAction::openFile);
    EXPECT_FALSE(open);
}
