/*
 * Drives the whole launch path, QuorvaneApp::main, inside the test process and checks its visible
 * effects: exit status, standard output, standard error and the clipboard. The fixture hands main
 * a Process made of string streams, a fake clipboard and a fake application. A test therefore sets
 * application_.result first, calls launch, and then compares what main wrote with what the fakes
 * recorded. The fakes live as long as the fixture, so their records pile up over the launches of
 * one test, and checks placed after a loop cover every case in it.
 */
#include "Quorvane/Core/Shell/QuorvaneApp.h"

#include "Platform/Fakes/FakeClipboard.h"
#include "Platform/FileDescriptor.h"
#include "Platform/SocketPeerCredentials.h"
#include "Platform/StandardOutput.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Shell/QuorvaneVersion.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <sstream>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

class FakeApplication final : public QuorvaneApplication {
public:
    // Answers at once with the preset result, so no launch waits for a window. Both arguments are
    // recorded on each call, which keeps runs and serving aligned by index.
    std::optional<QuorvaneResult> run(const InvocationPayload& payload, bool servesForwardedOpens) override
    {
        runs.push_back(payload);
        serving.push_back(servesForwardedOpens);
        return result;
    }
    // Keeps the bare description; the "Error: " prefix and the usage text belong to standard error
    // alone.
    void showLaunchErrorAlert(const InvocationError& error) override
    {
        alerts.push_back(error.description());
    }

    // Stays in force for later launches until a test replaces it. Left empty, it makes main return
    // 1 without output.
    std::optional<QuorvaneResult> result;
    std::vector<InvocationPayload> runs;
    std::vector<bool> serving;
    std::vector<QString> alerts;
};

struct LaunchRun {
    int status = -1;
    std::string output;
    std::string error;
};

class QuorvaneAppTest : public testing::Test {
protected:
    // Adds the program name in front, because main expects the full argument list. The process
    // refers to the local streams, so their text is read only after main has returned.
    LaunchRun launch(QStringList arguments, std::string standardInput = {})
    {
        arguments.prepend(u"/usr/bin/quorvane"_s);
        std::ostringstream output;
        std::ostringstream error;
        QuorvaneApp::Process process { output, error,
            [standardInput] { return QuorvaneTesting::bytesOf(standardInput); }, clipboard_, application_,
            peers_ };
        const int status = QuorvaneApp::main(arguments, process);
        return { status, output.str(), error.str() };
    }

    // Declared first, so it is in place before the other members are built and is destroyed after
    // them.
    QuorvaneTesting::IsolatedHome home_;
    Platform::FakeClipboard clipboard_;
    FakeApplication application_;
    Platform::SocketPeerCredentials peers_;
};

// Taken from the parser itself, so these expectations follow a change of wording instead of
// pinning it.
const std::string usage = InvocationParser::usageText().toStdString();

} // namespace

TEST_F(QuorvaneAppTest, VersionHelpAndArgumentErrorsNeverStartTheApplication)
{
    struct Case {
        QStringList arguments;
        int status;
        std::string output;
        std::string error;
    };
    // The rows pin precedence: a version flag wins over --help and even over an unknown flag
    // before it, so "--bogus --version" ends with 0, while "--bogus" alone ends with 2. Requested
    // text goes to standard output, and usage shown because of an error goes to standard error.
    const Case cases[] = {
        { { u"--help"_s, u"-v"_s }, 0, QuorvaneVersion::banner() + "\n", "" },
        { { u"--bogus"_s, u"--version"_s }, 0, QuorvaneVersion::banner() + "\n", "" },
        { { u"-h"_s }, 0, usage + "\n", "" },
        { { u"--bogus"_s }, 2, "", "Error: Unknown flag: --bogus\n\n" + usage + "\n" },
        { { u"--mode"_s }, 2, "", "Error: Missing value for --mode\n\n" + usage + "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const LaunchRun run = launch(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.error, c.error);
    }
    EXPECT_TRUE(application_.runs.empty());
    EXPECT_TRUE(application_.alerts.empty());
    EXPECT_TRUE(clipboard_.changes.empty());
}

TEST_F(QuorvaneAppTest, FileErrorsAlsoShowTheLaunchAlert)
{
    const QString missing = QString::fromStdString((home_.path() / "missing.txt").string());
    const QString folder = QString::fromStdString(home_.path().string());
    const LaunchRun run = launch({ u"--file"_s, missing });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(
        run.error, "Error: No such file: " + missing.toStdString() + " (from --file/-i)\n\n" + usage + "\n");
    // The home folder exists, so this reaches the directory error and not the missing-file one.
    // The message names the flag as --input-file, whereas --file is reported as --file/-i.
    EXPECT_EQ(launch({ u"--input-file"_s, folder }).status, 2);
    EXPECT_EQ(application_.alerts,
        (std::vector<QString> { u"No such file: "_s + missing + u" (from --file/-i)"_s,
            u"Expected a file path, but got a directory: "_s + folder + u" (from --input-file)"_s }));
    EXPECT_TRUE(application_.runs.empty());
}

TEST_F(QuorvaneAppTest, ReturnedTextGoesToTheClipboardAndStandardOutputExactly)
{
    struct Case {
        QuorvaneResult result;
        std::string text;
    };
    // Line endings and special spaces must come through unchanged as UTF-8: U+2028 becomes E2 80
    // A8 and U+00A0 becomes C2 A0. The expected literal is split before "d" and "e" because a hex
    // escape swallows every hex digit after it, so \xA8d would be read as one escape.
    const Case cases[] = {
        { { QuorvaneResult::Copy { u"abc"_s } }, "abc" },
        { { QuorvaneResult::Copy { QString() } }, "" },
        { { QuorvaneResult::PasteBack { u"a\r\nb\rc\u2028d\u00A0e\u202F\n"_s } },
            "a\r\nb\rc\xE2\x80\xA8"
            "d\xC2\xA0"
            "e\xE2\x80\xAF\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        application_.result = c.result;
        const LaunchRun run = launch({ u"--input-stdin"_s }, "input");
        EXPECT_EQ(run.status, 0);
        // Standard output gets one newline after the text; the clipboard gets the text alone.
        EXPECT_EQ(run.output, c.text + "\n");
        EXPECT_EQ(run.error, "");
        // The second case also proves that an empty copy is still a clipboard change: if it were
        // skipped, the last entry would still be "abc".
        EXPECT_EQ(clipboard_.changes.back(), c.text);
    }
    EXPECT_EQ(application_.runs.back().sourceText, u"input"_s);
    EXPECT_EQ(application_.runs.back().invocationSource, InvocationSource::inputStdin);
    // A window for text from standard input never takes the files of other launches.
    EXPECT_EQ(application_.serving, std::vector<bool>(3, false));
}

TEST_F(QuorvaneAppTest, CancelNoResultAndViewOnlyEmitNothing)
{
    struct Case {
        std::optional<QuorvaneResult> result;
        int status;
    };
    // Cancelling and returning no result at all both give 1, while view-only counts as success
    // with 0.
    const Case cases[] = {
        { QuorvaneResult { QuorvaneResult::Cancelled {} }, 1 },
        { std::nullopt, 1 },
        { QuorvaneResult { QuorvaneResult::ViewOnly {} }, 0 },
    };
    for (const Case& c : cases) {
        application_.result = c.result;
        const LaunchRun run = launch({});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output + run.error, "");
    }
    // Three runs show that each status came from the application's answer and not from an argument
    // error before it.
    EXPECT_EQ(application_.runs.size(), 3u);
    // Each launch after the last has ended is the running instance again.
    EXPECT_EQ(application_.serving, std::vector<bool>(3, true));
    EXPECT_TRUE(clipboard_.changes.empty());
}

TEST_F(QuorvaneAppTest, ClipboardFailureIsNotReportedAsSuccess)
{
    clipboard_.failure = "cannot open X display :9";
    application_.result = QuorvaneResult { QuorvaneResult::Copy { u"kept"_s } };
    const LaunchRun run = launch({});
    EXPECT_EQ(run.status, 1);
    // The text is still written when the clipboard fails, so a calling script gets it; the status
    // and the error line carry the failure.
    EXPECT_EQ(run.output, "kept\n");
    EXPECT_EQ(run.error, "Error: cannot open X display :9\n");
}

TEST_F(QuorvaneAppTest, TextThatCannotReachStandardOutputStillReachesTheClipboardButFails)
{
    // Linux lets /dev/full be opened for writing but fails each write with ENOSPC, which gives the
    // "No space left on device" text below.
    const Platform::FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(full.get(), 0);
    // A real descriptor takes the place of launch's string stream, which could not fail this way.
    // It is declared after the descriptor's owner, so it is destroyed first.
    Platform::StandardOutput output(full.get());
    std::ostringstream error;
    QuorvaneApp::Process process { output.stream(), error, [] { return std::vector<std::uint8_t>(); },
        clipboard_, application_, peers_ };
    application_.result = QuorvaneResult { QuorvaneResult::PasteBack { u"kept"_s } };
    // As the program's entry ends every launch.
    EXPECT_EQ(output.close(QuorvaneApp::main({ u"/usr/bin/quorvane"_s }, process), 1, error), 1);
    EXPECT_EQ(error.str(), "Error: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(clipboard_.changes.back(), "kept");
}
