/*
 * Checks how the loaders of the web engine and desktop libraries pick a candidate, report failure
 * and refuse to load, and how such a failure reaches the user. Pure rules, such as the sandbox
 * decision and the merging of engine switches, are run over tables of cases. For the visible side,
 * a guard object first fixes the loader's process-wide answer, then one helper drives the preview
 * pane, Help, an export and a print and collects the text each gives. Those texts must all equal
 * the one message the loader builds, so the guard has to outlive the helper call.
 */
#include "Quorvane/Panes/WebEngineModule.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/DesktopModule.h"
#include "Quorvane/Panes/DocumentPrinting.h"
#include "Quorvane/Panes/HelpWindowController.h"
#include "Quorvane/Panes/PreviewPane.h"
#include "Quorvane/WebEngine/PreviewWebView.h"
#include "WidgetTestServices.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include "Platform/DesktopApplications.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Makes the program's loader give `result` in place of its own answer, until it goes.
class LoaderAnswer {
public:
    explicit LoaderAnswer(WebEngineModuleLoader::Result result)
    {
        WebEngineModuleLoader::overrideForTesting(result);
    }
    // Clears the override instead of putting back an earlier one, so two of these must not be
    // nested: the inner one's end would also end the outer one's answer.
    ~LoaderAnswer() { WebEngineModuleLoader::overrideForTesting(std::nullopt); }
    // A copy would clear the override when it went, while the first object was still meant to hold
    // it.
    LoaderAnswer(const LoaderAnswer&) = delete;
    LoaderAnswer& operator=(const LoaderAnswer&) = delete;
};

// As if the library could not be loaded.
class MissingLibrary {
public:
    const QString reason = u"/nowhere/libQuorvaneWebEngine.so: not found"_s;
    // Built from reason, so it must stay declared after it: members are initialised in order of
    // declaration.
    const LoaderAnswer answer { WebEngineModuleLoader::Result { nullptr, reason } };
};

// Answers false without opening anything, so no real print dialog can hold up the run.
class NoPrintDialog final : public PrintDialogRunner {
public:
    bool run(QPrinter&) override { return false; }
};

// Default facts with only root changed. The tables start from this, and by itself it is a case
// that must be refused.
WebEngineModuleLoader::SandboxFacts rootFacts()
{
    WebEngineModuleLoader::SandboxFacts facts;
    facts.root = true;
    return facts;
}

// What each way of showing a page says in its place: the preview pane, Help, an export and a print.
struct StandIns {
    // A text stays empty when its widget or error was not of the expected kind, which then shows
    // as a mismatch with the caller's non-empty message.
    QString pane, help, exportError, printAlert;
};

StandIns standInTexts()
{
    StandIns texts;
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(QuorvaneWidgetTesting::payloadLaunch(u"# Title"_s), services.bus,
        services.settings, services.sessionStore, services.prompter, services.launcher);
    PreviewPane pane(controller);
    pane.show();
    controller.setMode(AppMode::markdown);
    pane.render();
    // The page is made once the window has shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QLabel*>(pane.webView()) != nullptr; }, 30000));
    // A failed EXPECT does not stop the function, so the cast is checked again before the label is
    // read.
    if (auto* label = qobject_cast<QLabel*>(pane.webView()))
        texts.pane = label->text();

    // Unlike the pane, Help has its view as soon as it is constructed, so nothing is waited for
    // here.
    const HelpWindowController help(PreviewWebServices {});
    if (auto* label = qobject_cast<QLabel*>(&help.view()))
        texts.help = label->text();

    NoPrintDialog dialog;
    WebEngineDocumentExporter exporter(dialog);
    // Set by the completion, which must not run inside exportPDF itself: the flag is checked as
    // still false right after the call, and only then is the event loop run for up to 30 seconds.
    bool called = false;
    exporter.exportPDF(u"<p>x</p>"_s, PageScripts::run, QUrl::fromLocalFile(u"/tmp/never.pdf"_s), 1200,
        [&](const std::optional<QuorvaneExportSupport::ExportError>& given) {
            called = true;
            if (given)
                texts.exportError = given->localizedDescription;
        });
    EXPECT_FALSE(called); // later, as a job's completion
    EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, 30000));

    // The print's alert is modal: read and close it once it is up.
    QTimer closer;
    // Runs from the event loop of the open alert. Ticks that find no active message box do
    // nothing, and the timer repeats, so it does not matter how long the alert takes to appear.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.printAlert = alert->informativeText();
            alert->done(QMessageBox::Ok);
        }
    });
    // Must start before printHTML: while the modal alert is up, that call does not return, and
    // only this timer can close it.
    closer.start(20);
    exporter.printHTML(u"<p>x</p>"_s, PageScripts::run, u"Title"_s, nullptr);
    return texts;
}

} // namespace

TEST(WebEngineModuleLoader, LoadsTheLibraryAndSaysWhyEveryOtherCandidateFailed)
{
    // A file that exists but cannot be loaded fails at a different step from a missing path, and
    // the error must name both.
    QTemporaryFile notALibrary;
    ASSERT_TRUE(notALibrary.open());
    notALibrary.write("not an ELF file");
    // Puts the bytes on disk before the loader opens the file by name.
    notALibrary.flush();
    const WebEngineModuleLoader::Result failed
        = WebEngineModuleLoader::load({ u"/nowhere/libQuorvaneWebEngine.so"_s, notALibrary.fileName() });
    EXPECT_EQ(failed.module, nullptr);
    EXPECT_TRUE(failed.error.contains(u"/nowhere/libQuorvaneWebEngine.so: not found"_s))
        << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains(notALibrary.fileName())) << failed.error.toStdString();

    // A later candidate that loads wipes out the earlier failure: the error ends empty although
    // the first path was missing.
    const WebEngineModuleLoader::Result loaded = WebEngineModuleLoader::load(
        { u"/nowhere/libQuorvaneWebEngine.so"_s, QStringLiteral(QUORVANE_WEBENGINE_MODULE) });
    EXPECT_NE(loaded.module, nullptr);
    EXPECT_EQ(loaded.error, QString());

    const QStringList candidates = WebEngineModuleLoader::candidatePaths(u"/opt/q/bin"_s);
    // Fatal, because the lines below index both entries. The order matters too: the library beside
    // the program comes before the one in the quorvane directory.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], u"/opt/q/bin/libQuorvaneWebEngine.so"_s);
    EXPECT_TRUE(candidates[1].endsWith(u"/quorvane/libQuorvaneWebEngine.so"_s))
        << candidates[1].toStdString();
}

TEST(WebEngineModuleLoader, WithoutTheLibraryThePreviewHelpExportsAndPrintsSayWhy)
{
    const MissingLibrary missing;
    // Built from a result passed in directly, while the widgets get theirs through the override,
    // so equal texts show that both routes end in the same wording.
    const QString expected
        = WebEngineModuleLoader::unavailableText(WebEngineModuleLoader::Result { nullptr, missing.reason });
    EXPECT_TRUE(expected.contains(missing.reason));
    const StandIns texts = standInTexts();
    EXPECT_EQ(texts.pane, expected);
    EXPECT_EQ(texts.help, expected);
    EXPECT_EQ(texts.exportError, expected);
    EXPECT_EQ(texts.printAlert, expected);
    EXPECT_EQ(WebEngineDocumentExporter::unavailable().localizedDescription, expected);
}

TEST(WebEngineModuleLoader, EngineThatWouldRefuseToStartIsNeverLoaded)
{
    using Facts = WebEngineModuleLoader::SandboxFacts;
    // Applies one change to default facts, so each row states only what sets it apart. Rows that
    // begin with rootFacts() must assign it first, since it replaces the whole struct.
    const auto with = [](auto change) {
        Facts facts;
        change(facts);
        return facts;
    };
    struct Case {
        const char* name;
        Facts facts;
        bool refused;
    };
    const Case cases[] = {
        { "an ordinary user", Facts {}, false },
        { "root", rootFacts(), true },
        { "mixed ids", with([](Facts& f) { f.mixedIds = true; }), true },
        { "root, variable set to 1", with([](Facts& f) {
             f = rootFacts();
             f.disableSandbox = u"1"_s;
         }),
            false },
        // The engine looks only at whether the variable is set.
        { "root, variable set empty", with([](Facts& f) {
             f = rootFacts();
             f.disableSandbox = QString();
         }),
            false },
        { "root, flags with the switch", with([](Facts& f) {
             // The switch counts wherever it stands among the flags, here second after
             // --disable-gpu.
             f = rootFacts();
             f.chromiumFlags = u"--disable-gpu --no-sandbox"_s;
         }),
            false },
        { "root, flags with a one-dash switch and a value", with([](Facts& f) {
             f = rootFacts();
             f.chromiumFlags = u"-no-sandbox=1"_s;
         }),
            false },
        { "root, flags without it", with([](Facts& f) {
             // --no-sandboxes begins with the wanted switch but is a longer name, so matching by
             // prefix would wrongly let this case through.
             f = rootFacts();
             f.chromiumFlags = u"--disable-gpu --no-sandboxes"_s;
         }),
            true },
        { "root, switch past the end of switches", with([](Facts& f) {
             // A bare -- ends the switches, so what follows is a plain argument and turns nothing
             // off.
             f = rootFacts();
             f.chromiumFlags = u"-- --no-sandbox"_s;
         }),
            true },
        { "root, switch inside a quoted value", with([](Facts& f) {
             // The quotes make one argument, --lang with the value "x --no-sandbox", so a plain
             // text search for the switch would give the wrong answer.
             f = rootFacts();
             f.chromiumFlags = u"--lang=\"x --no-sandbox\""_s;
         }),
            true },
        { "root, program arguments with it", with([](Facts& f) {
             f = rootFacts();
             f.webEngineArguments = { u"--no-sandbox"_s };
         }),
            false },
        // Set flags replace the program's engine arguments.
        { "root, flags set, arguments with it", with([](Facts& f) {
             // Even empty flags count as set, so the --no-sandbox among the arguments is not
             // looked at and root is refused.
             f = rootFacts();
             f.chromiumFlags = u""_s;
             f.webEngineArguments = { u"--no-sandbox"_s };
         }),
            true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<QString> refusal = WebEngineModuleLoader::sandboxRefusal(test.facts);
        EXPECT_EQ(refusal.has_value(), test.refused);
        // Tests the optional itself, not the expected outcome, so a wrong result is never
        // dereferenced below.
        if (!refusal)
            continue;
        EXPECT_TRUE(refusal->contains(u"QTWEBENGINE_DISABLE_SANDBOX=1"_s)) << refusal->toStdString();
        EXPECT_TRUE(refusal->contains(u"--no-sandbox"_s)) << refusal->toStdString();
        // The mixed ids row is the one refused without root, and its message must not claim that
        // the program runs as root.
        EXPECT_EQ(refusal->contains(u"runs as root"_s), test.facts.root) << refusal->toStdString();
    }

    // A library that loads is not even looked at, and no engine starts.
    const WebEngineModuleLoader::Result refused
        = WebEngineModuleLoader::load({ QStringLiteral(QUORVANE_WEBENGINE_MODULE) }, rootFacts());
    // The same path loads in the first test, so the null module here comes from the facts alone.
    EXPECT_EQ(refused.module, nullptr);
    EXPECT_TRUE(refused.sandboxRefused);
    EXPECT_EQ(refused.error, WebEngineModuleLoader::sandboxRefusal(rootFacts()));
    EXPECT_FALSE(
        WebEngineModuleLoader::load({ QStringLiteral(QUORVANE_WEBENGINE_MODULE) }, Facts {}).sandboxRefused);

    // Every way of showing a page says why, and how to allow it.
    const LoaderAnswer answer(refused);
    const QString expected = u"The page cannot be shown: "_s + refused.error;
    EXPECT_EQ(WebEngineModuleLoader::unavailableText(), expected);
    const StandIns texts = standInTexts();
    EXPECT_EQ(texts.pane, expected);
    EXPECT_EQ(texts.help, expected);
    EXPECT_EQ(texts.exportError, expected);
    EXPECT_EQ(texts.printAlert, expected);
}

// The engine starts with the sealing switches last, after what the user gave it, which still
// turns its sandbox off where it must be.
TEST(WebEngineModuleLoader, EngineStartsSealedWithTheUsersOwnSwitches)
{
    const QStringList sealed = PreviewWebView::sealedEngineSwitches();
    // This switch contains blanks, so it is the one that shows whether quoting works in the joined
    // string.
    ASSERT_TRUE(sealed.contains(u"--host-resolver-rules=MAP * ~NOTFOUND"_s));
    const QString policy = u"--force-webrtc-ip-handling-policy=disable_non_proxied_udp"_s;
    const QString rest = u"--proxy-server=http://255.255.255.255:1 --proxy-bypass-list=<-loopback> "
                         "\"--host-resolver-rules=MAP * ~NOTFOUND\""_s;
    // Split into three parts because only the middle one, the list of disabled features, changes
    // with the user's input.
    const QString ours = policy + u" --disable-features=WebRtcHideLocalIpsWithMdns "_s + rest;
    struct Case {
        const char* name;
        // No value means the variable is not set, and then the arguments are used. A set variable,
        // even an empty one, replaces them, which is why --ignored appears in no expected string.
        std::optional<QString> variable;
        QStringList arguments;
        QString flags;
    };
    const Case cases[] = {
        { "nothing of the user's", std::nullopt, {}, ours },
        { "the variable, as written", u"--no-sandbox --lang=\"a b\""_s, { u"--ignored"_s },
            u"--no-sandbox --lang=\"a b\" "_s + ours },
        { "the variable set empty", u""_s, { u"--ignored"_s }, ours },
        { "program arguments, quoted where blank", std::nullopt, { u"--no-sandbox"_s, u"--lang=a b"_s },
            u"--no-sandbox \"--lang=a b\" "_s + ours },
        // The engine keeps the last list only: ours carries the user's features too.
        { "the user's own features", u"--disable-features=Foo,Bar --enable-features=Baz"_s, {},
            u"--disable-features=Foo,Bar --enable-features=Baz "_s + policy
                + u" --disable-features=Foo,Bar,WebRtcHideLocalIpsWithMdns "_s + rest },
        { "features among the arguments", std::nullopt, { u"--disable-features=Foo"_s },
            u"--disable-features=Foo "_s + policy + u" --disable-features=Foo,WebRtcHideLocalIpsWithMdns "_s
                + rest },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString flags = PreviewWebView::engineFlagsWith(sealed, test.variable, test.arguments);
        EXPECT_EQ(flags, test.flags);
        // Splitting the string again must give the sealed switches back, unchanged and last. Rows
        // with Foo are left out because their feature list is merged, as in
        // Foo,WebRtcHideLocalIpsWithMdns, and so differs from the sealed one.
        const QStringList split = QProcess::splitCommand(flags);
        if (!flags.contains(u"Foo")) {
            EXPECT_EQ(split.mid(split.size() - sealed.size()), sealed);
        }
    }
    // Ties the two rules together: the user's --no-sandbox argument is carried into the flags, and
    // since set flags replace the arguments, it has to be found there for root to be accepted.
    WebEngineModuleLoader::SandboxFacts facts = rootFacts();
    facts.chromiumFlags = PreviewWebView::engineFlagsWith(sealed, std::nullopt, { u"--no-sandbox"_s });
    EXPECT_EQ(WebEngineModuleLoader::sandboxRefusal(facts), std::nullopt);
}

TEST(DesktopModuleLoader, LoadsThePrintingAndDesktopLibraryOnlyWhereItIs)
{
    const DesktopModuleLoader::Result failed
        = DesktopModuleLoader::load({ u"/nowhere/libQuorvaneDesktop.so"_s });
    EXPECT_EQ(failed.module, nullptr);
    EXPECT_TRUE(failed.error.contains(u"/nowhere/libQuorvaneDesktop.so: not found"_s))
        << failed.error.toStdString();
    // With no candidates nothing is tried, yet the error must still say something.
    EXPECT_FALSE(DesktopModuleLoader::load({}).error.isEmpty());

    const DesktopModuleLoader::Result loaded = DesktopModuleLoader::load(
        { u"/nowhere/libQuorvaneDesktop.so"_s, QStringLiteral(QUORVANE_DESKTOP_MODULE) });
    // Fatal, because the module is dereferenced below.
    ASSERT_NE(loaded.module, nullptr) << loaded.error.toStdString();
    EXPECT_EQ(loaded.error, QString());
    EXPECT_NE(loaded.module->makeDesktopApplications(), nullptr);
    EXPECT_NE(loaded.module->makeItemRevealer(), nullptr);
}
