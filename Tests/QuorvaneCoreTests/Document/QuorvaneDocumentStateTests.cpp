#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Core/WindowModel/ContentView.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using QuorvaneTesting::bytesOf;

namespace {

InvocationPayload payloadWithMode(QString mode, QString text = {})
{
    InvocationPayload payload;
    payload.mode = std::move(mode);
    payload.sourceText = std::move(text);
    return payload;
}

} // namespace

TEST(QuorvaneDocumentState, LaunchModeIsLowercasedAndHexBecomesPlainWithTheHexView)
{
    struct Case {
        QString mode;
        AppMode expected;
        bool hex;
    };
    const Case cases[] = {
        { u"HeX"_s, AppMode::plain, true },
        { u"Markdown"_s, AppMode::markdown, false },
        { u"auto"_s, AppMode::automatic, false },
        { u"no-such-mode"_s, AppMode::automatic, false },
    };
    QuorvaneTesting::FakeSettingsStore store;
    CommandBus bus;
    const WindowSettings settings(store, bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        const QuorvaneDocumentState tab = ContentView::launchedDocument(payloadWithMode(c.mode), settings);
        EXPECT_EQ(tab.mode(), c.expected);
        EXPECT_EQ(tab.hexViewEnabled(), c.hex);
        EXPECT_EQ(tab.origin(), QuorvaneDocumentOrigin::invocation);
    }
}

TEST(QuorvaneDocumentState, NonFileAndEphemeralLaunchesMakeEphemeralTabs)
{
    struct Case {
        InvocationSource source;
        bool ephemeralSession;
        QuorvaneDocumentPersistence expected;
    };
    const Case cases[] = {
        { InvocationSource::defaultLaunch, false, QuorvaneDocumentPersistence::restorable },
        { InvocationSource::file, false, QuorvaneDocumentPersistence::restorable },
        { InvocationSource::inputFile, false, QuorvaneDocumentPersistence::restorable },
        { InvocationSource::inputStdin, false, QuorvaneDocumentPersistence::ephemeral },
        { InvocationSource::payload, false, QuorvaneDocumentPersistence::ephemeral },
        { InvocationSource::file, true, QuorvaneDocumentPersistence::ephemeral },
    };
    QuorvaneTesting::FakeSettingsStore store;
    CommandBus bus;
    const WindowSettings settings(store, bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source));
        InvocationPayload payload;
        payload.invocationSource = c.source;
        payload.ephemeralSession = c.ephemeralSession;
        EXPECT_EQ(ContentView::launchedDocument(payload, settings).persistence(), c.expected);
    }
}

TEST(QuorvaneDocumentState, LaunchBytesAndHexTextFillTheHexView)
{
    QuorvaneTesting::FakeSettingsStore store;
    CommandBus bus;
    const WindowSettings settings(store, bus);

    InvocationPayload bytes = payloadWithMode(u"json"_s, u"\uFFFD"_s);
    bytes.sourceBytes = bytesOf("\xFF\x00");
    const QuorvaneDocumentState binaryTab = ContentView::launchedDocument(bytes, settings);
    EXPECT_TRUE(binaryTab.hexViewEnabled());
    EXPECT_EQ(binaryTab.binary(), bytesOf("\xFF\x00"));
    EXPECT_EQ(binaryTab.originalDocument(), QuorvaneDocument::binary(bytesOf("\xFF\x00")));
    EXPECT_EQ(binaryTab.editor(), u"\uFFFD"_s);

    // Text asked for in hex shows its bytes instead of an empty grid.
    const QuorvaneDocumentState hexText
        = ContentView::launchedDocument(payloadWithMode(u"hex"_s, u"a\u00E9"_s), settings);
    EXPECT_EQ(hexText.binary(), bytesOf("a\xC3\xA9"));
    EXPECT_EQ(hexText.originalDocument(), QuorvaneDocument::text(u"a\u00E9"_s));
    InvocationPayload utf16 = payloadWithMode(u"hex"_s, u"a"_s);
    utf16.sourceTextRawBytes = bytesOf("\xFF\xFE"
                                       "a\x00");
    utf16.sourceTextEncoding = DecodedTextEncoding::utf16LE;
    EXPECT_EQ(ContentView::launchedDocument(utf16, settings).binary(),
        bytesOf("\xFF\xFE"
                "a\x00"));

    // A deferred file brings its bytes later.
    InvocationPayload deferred = payloadWithMode(u"hex"_s);
    deferred.sourceFileURL = fileURL(u"/tmp/big.bin"_s);
    deferred.deferSourceFileLoad = true;
    const QuorvaneDocumentState deferredTab = ContentView::launchedDocument(deferred, settings);
    EXPECT_TRUE(deferredTab.hexViewEnabled());
    EXPECT_TRUE(deferredTab.binary().empty());
}

TEST(QuorvaneDocumentState, HideRawFollowsThePreferenceOfTheFileKind)
{
    QuorvaneTesting::FakeSettingsStore store;
    store.values = { { SettingsKeys::hideRawOnOpenMarkdown, true },
        { SettingsKeys::hideRawOnOpenHTML, u"YES"_s }, { SettingsKeys::hideRawOnOpenSVG, u"0"_s } };
    CommandBus bus;
    const WindowSettings settings(store, bus);
    struct Case {
        QString path;
        bool hideRaw;
    };
    const Case cases[] = {
        { u"/notes/README.MD"_s, true },
        { u"/site/index.htm"_s, true },
        { u"/art/logo.svg"_s, false },
        { u"/data/a.json"_s, false },
        { u"/flow/chart.mmd"_s, false },
        { u"/no-extension"_s, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        InvocationPayload payload;
        payload.sourceFileURL = fileURL(c.path);
        EXPECT_EQ(ContentView::launchedDocument(payload, settings).hideRaw(), c.hideRaw);
    }
}

TEST(QuorvaneDocumentState, DocumentsCompareByKindAndContent)
{
    EXPECT_EQ(QuorvaneDocument::text(u"a"_s), QuorvaneDocument::text(u"a"_s));
    EXPECT_NE(QuorvaneDocument::text(u"a"_s), QuorvaneDocument::text(u"b"_s));
    EXPECT_NE(QuorvaneDocument::text({}), QuorvaneDocument::binary({}));
    EXPECT_NE(QuorvaneDocumentState::blank().id(), QuorvaneDocumentState::blank().id());
}
