/*
 * Feeds argument lists to the invocation parser and compares the payload it returns or the exact
 * text of the error it throws. A fixture supplies real files in a temporary folder and stands in
 * for standard input with a callback that counts its calls, so the tests can also prove that input
 * was left unread. The cases go from errors and special files through help, version and options to
 * mode detection, deferred loading, undecodable bytes and payload envelopes. Much of what is
 * pinned is precedence: which of several arguments, sources or errors wins.
 */
#include "Quorvane/Core/Shell/InvocationParser.h"

#include "Platform/FileDescriptor.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using testing::HasSubstr;
using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Takes the length from the view, so zero bytes inside the text are copied too.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and a read
// count of zero.
class InvocationParserTest : public testing::Test {
protected:
    // Writing to a name a second time replaces the old content. The file is closed when this
    // returns, so the parser sees all of it.
    QString write(const QString& name, std::string_view content)
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    // Sparse, so a large file costs no disk.
    QString writeSized(const QString& name, qint64 size)
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    // Only builds the path and creates nothing, which makes it fit for files that must be missing
    // as well as for those a test makes itself.
    QString path(const QString& name) const { return folder_.filePath(name); }

    // Puts a program path in front, as in a real argument list, so tests pass only what a user
    // would type. The text is handed over through a callback, which leaves it to the parser
    // whether standard input is read at all.
    InvocationPayload parse(const QStringList& arguments, std::string_view standardInput = {})
    {
        return InvocationParser::parse(
            QStringList { u"/usr/bin/quorvane"_s } + arguments, [this, standardInput] {
                // Counts calls, not bytes: a read of empty input counts as well.
                ++standardInputReads_;
                return bytesOf(standardInput);
            });
    }

    // The whole description of the error that parsing throws.
    std::string failure(const QStringList& arguments, std::string_view standardInput = {})
    {
        try {
            parse(arguments, standardInput);
        } catch (const InvocationError& error) {
            // The error carries its text twice, as a QString and through what(); the two must not
            // drift apart.
            EXPECT_EQ(error.description().toStdString(), error.what());
            return error.what();
        }
        // A parse that succeeds gives this text, so the caller's comparison fails and shows what
        // was expected. Exceptions of other types pass through and fail the test.
        return "no error";
    }

    QTemporaryDir folder_;
    int standardInputReads_ = 0;
};

} // namespace

TEST_F(InvocationParserTest, ErrorTexts)
{
    // Never created, so each use of it must end in an error.
    const QString missing = path(u"missing.txt"_s);
    const QString folder = folder_.path();
    const QString payload = write(u"payload.json"_s, "{\"mode\":\"auto\"}");
    struct Case {
        QStringList arguments;
        std::string expected;
    };
    // The first fault in argument order is reported: -x is named although two plain words stand
    // before it and --help after it. A repeated option has each of its values checked, so a good
    // viewOnly does not hide a bad paste. Files are looked at only after the arguments, the
    // payload file first, as the last case shows with two missing files. The option in parentheses
    // tells the user which path was meant, and a path given without an option is reported as
    // --file/-i.
    const Case cases[] = {
        { { u"-"_s }, "Unknown flag: -" },
        { { u"--"_s }, "Unknown flag: --" },
        { { u"--Mode"_s, u"json"_s }, "Unknown flag: --Mode" },
        { { u"a"_s, u"b"_s, u"-x"_s, u"--help"_s }, "Unknown flag: -x" },
        { { u"-psn_0_1"_s }, "Unknown flag: -psn_0_1" },
        { { u"--mode"_s }, "Missing value for --mode" },
        { { u"x"_s, u"-i"_s }, "Missing value for -i" },
        { { u"--fragment"_s }, "Missing value for --fragment" },
        { { u"--on-top"_s, u"maybe"_s }, "Invalid value for --on-top: maybe" },
        { { u"--on-top"_s, u""_s }, "Invalid value for --on-top: " },
        { { u"--output-behavior"_s, u"copyonly"_s }, "Invalid value for --output-behavior: copyonly" },
        { { u"--output-behavior"_s, u"viewOnly"_s, u"--output-behavior"_s, u"paste"_s },
            "Invalid value for --output-behavior: paste" },
        { { missing }, "No such file: " + missing.toStdString() + " (from --file/-i)" },
        { { u"-i"_s, missing }, "No such file: " + missing.toStdString() + " (from --file/-i)" },
        { { u"~/quorvane-no-such-file"_s }, "No such file: ~/quorvane-no-such-file (from --file/-i)" },
        { { u""_s }, "No such file:  (from --file/-i)" },
        { { u"--i"_s, folder },
            "Expected a file path, but got a directory: " + folder.toStdString() + " (from --file/-i)" },
        { { u"--input-file"_s, missing }, "No such file: " + missing.toStdString() + " (from --input-file)" },
        { { u"--payload-file"_s, folder },
            "Expected a file path, but got a directory: " + folder.toStdString() + " (from --payload-file)" },
        { { u"--payload-file"_s, payload }, "Invalid JSON payload: missing key \"sourceText\"" },
        { { u"--input-stdin"_s, u"--payload-stdin"_s },
            "--input-stdin and --payload-stdin cannot be combined: standard input can be read only once" },
        { { u"--payload-file"_s, missing, u"--file"_s, missing },
            "No such file: " + missing.toStdString() + " (from --payload-file)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(failure(c.arguments), c.expected);
    }
    // Even the case that asks for standard input twice is refused before a byte is read, so input
    // is not used up by a launch that fails.
    EXPECT_EQ(standardInputReads_, 0);
}

TEST_F(InvocationParserTest, InvalidPayloadFromStandardInput)
{
    EXPECT_THAT(failure({ u"--payload-stdin"_s }, "not json"), StartsWith("Invalid JSON payload: "));
    try {
        // This is valid JSON, but an array. It passes the JSON parser and must be turned down by
        // the later check for an object.
        parse({ u"--payload-stdin"_s }, "[1]");
        FAIL() << "no error";
    } catch (const InvocationError& error) {
        EXPECT_EQ(error.kind(), InvocationError::Case::invalidPayload);
        EXPECT_EQ(error.reason(), u"the payload is not a JSON object"_s);
    }
}

TEST_F(InvocationParserTest, UnreadableFileNamesTheReason)
{
    // A socket exists and is no folder, yet opening it fails even for root.
    const QString socketPath = path(u"socket"_s);
    // Binding is enough to create the socket's entry in the folder; nobody has to listen or
    // connect.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The path field of a socket address has a small fixed size. A strictly smaller length also
    // leaves room for the closing zero, which the zeroed struct already holds.
    ASSERT_LT(static_cast<std::size_t>(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(failure({ u"--file"_s, socketPath }),
        "Cannot read file: " + socketPath.toStdString()
            + " (from --file/-i). Not a regular file but a socket");
    ::close(descriptor);
}

// A FIFO without a writer would hold the launch for good, and /dev/zero never ends.
TEST_F(InvocationParserTest, FifosAndDevicesAreRefusedWithoutWaiting)
{
    const QString fifo = path(u"pipe"_s);
    // No process opens the other end, so a plain open for reading would block here. A regression
    // would show as a test that hangs, not as one that fails.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::string pipe = fifo.toStdString();
    const std::string isFifo = "Not a regular file but a named pipe (FIFO)";
    struct Case {
        QStringList arguments;
        std::string expected;
    };
    // The type is checked for each way of naming a file, so all three options appear, each with
    // its own name in the message.
    const Case cases[] = {
        { { fifo }, "Cannot read file: " + pipe + " (from --file/-i). " + isFifo },
        { { u"--input-file"_s, fifo }, "Cannot read file: " + pipe + " (from --input-file). " + isFifo },
        { { u"--payload-file"_s, fifo }, "Cannot read file: " + pipe + " (from --payload-file). " + isFifo },
        { { u"/dev/zero"_s },
            "Cannot read file: /dev/zero (from --file/-i). Not a regular file but a device" },
        { { u"--input-file"_s, u"/dev/urandom"_s },
            "Cannot read file: /dev/urandom (from --input-file). Not a regular file but a device" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(failure(c.arguments), c.expected);
    }
}

// What `quorvane <(echo hi)` and `echo hi | quorvane /dev/stdin` hand over: a descriptor of the
// launch itself, which only it can read.
TEST_F(InvocationParserTest, PathsToTheLaunchsOwnDescriptorsAreReadHereAndTiedToNoFile)
{
    // Writes the text before anyone reads it, so it must fit into the pipe's buffer or the write
    // would block. Closing the write end is what lets the reader reach the end of the data.
    const auto pipeHolding = [](std::string_view text) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
        return Platform::FileDescriptor(ends[0]);
    };
    // A path under /proc with the test's own process number must be recognised just like
    // /proc/self.
    const QString process = QString::number(::getpid());
    struct Case {
        QStringList arguments; // %1 stands for the descriptor
        std::string_view text;
        QString mode;
    };
    // Content decides the mode for --file and for a lone path, while --input-file keeps auto
    // unless a mode is given. In the last case C3 opens a two-byte UTF-8 sequence that 28 cannot
    // continue, so the bytes go to the hex view.
    const Case cases[] = {
        { { u"/dev/fd/%1"_s }, "hi\n", u"plain"_s },
        { { u"/proc/self/fd/%1"_s }, "{\"a\": 1}", u"json"_s },
        { { u"--file"_s, u"/proc/"_s + process + u"/fd/%1"_s }, "hi", u"plain"_s },
        { { u"--input-file"_s, u"/dev/fd/%1"_s, u"--mode"_s, u"xml"_s }, "<a/>", u"xml"_s },
        { { u"--input-file"_s, u"/dev/fd/%1"_s }, "{}", u"auto"_s },
        { { u"/dev/fd/%1"_s }, "\xC3\x28", u"hex"_s },
    };
    for (const Case& c : cases) {
        // A pipe can be read only once, so each case gets its own. The object has to live until
        // parsing is done, since the path refers to its open descriptor.
        const Platform::FileDescriptor pipe = pipeHolding(c.text);
        QStringList arguments;
        for (const QString& argument : c.arguments)
            arguments.append(argument.contains(u"%1"_s) ? argument.arg(pipe.get()) : argument);
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const InvocationPayload payload = parse(arguments);
        // Undecodable content is compared as bytes, because its text form has lost the original
        // values.
        if (c.mode == u"hex"_s)
            EXPECT_EQ(payload.sourceBytes, bytesOf(c.text));
        else
            EXPECT_EQ(payload.sourceText, QString::fromStdString(std::string(c.text)));
        EXPECT_EQ(payload.mode, c.mode);
        // Read like standard input: not forwarded, not kept in the session, saved only by Save As.
        EXPECT_EQ(payload.invocationSource, InvocationSource::inputStdin);
        EXPECT_EQ(payload.sourceFileURL, std::nullopt);
        EXPECT_EQ(payload.sourceFileVersion, std::nullopt);
        EXPECT_FALSE(payload.deferSourceFileLoad);
        EXPECT_FALSE(takesPartInSession(payload));
    }

    // A payload file given the same way.
    const Platform::FileDescriptor pipe
        = pipeHolding(R"({"sourceText":"from a pipe","mode":"markdown","outputBehavior":"pasteBack"})");
    // The envelope decides the source here, so it is payload and not inputStdin as in the cases
    // above.
    const InvocationPayload payload = parse({ u"--payload-file"_s, u"/dev/fd/%1"_s.arg(pipe.get()) });
    EXPECT_EQ(payload.sourceText, u"from a pipe"_s);
    EXPECT_EQ(payload.invocationSource, InvocationSource::payload);
    // The descriptors were read through their paths; the callback for standard input was never
    // used.
    EXPECT_EQ(standardInputReads_, 0);
}

TEST_F(InvocationParserTest, HelpWinsUntilTheFirstError)
{
    // Help stops the parser where it stands and comes before any check of files or combinations.
    // So --bogus after -h is never reached, the missing file is not looked up, and two options
    // that both want standard input raise no complaint.
    for (const QStringList& arguments :
        { QStringList { u"--help"_s }, QStringList { u"x"_s, u"-h"_s, u"--bogus"_s },
            QStringList { u"--file"_s, path(u"missing"_s), u"--help"_s },
            QStringList { u"--input-stdin"_s, u"--payload-stdin"_s, u"-h"_s } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_EQ(failure(arguments), "Help requested");
    }
    // In the other order the unknown flag is met first and wins.
    EXPECT_EQ(failure({ u"--bogus"_s, u"--help"_s }), "Unknown flag: --bogus");
    // A value option takes the next argument whatever it looks like.
    EXPECT_EQ(parse({ u"--mode"_s, u"--help"_s }).mode, u"--help"_s);
    // Here --file is swallowed as the mode, so no file is asked for and the launch counts as a
    // default one.
    EXPECT_EQ(parse({ u"--mode"_s, u"--file"_s }).invocationSource, InvocationSource::defaultLaunch);
}

TEST_F(InvocationParserTest, VersionIsAskedAnywhere)
{
    struct Case {
        QStringList arguments;
        bool expected;
    };
    // The version flag is looked for in the whole list without parsing it, so it is found behind
    // --help, behind an unknown flag and even where --mode would take it as its value. The match
    // is exact: other letter case and shortened forms do not count.
    const Case cases[] = {
        { { u"quorvane"_s, u"-v"_s }, true },
        { { u"quorvane"_s, u"--help"_s, u"-v"_s }, true },
        { { u"quorvane"_s, u"--bogus"_s, u"--version"_s }, true },
        { { u"quorvane"_s, u"--mode"_s, u"-v"_s }, true },
        { { u"quorvane"_s, u"--Version"_s, u"-V"_s, u"--ver"_s }, false },
        { { u"quorvane"_s }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(InvocationParser::requestsVersion(c.arguments), c.expected);
    }
}

TEST_F(InvocationParserTest, OptionsFillThePayload)
{
    // A bare program name leaves every field at its default, including the mark for a command line
    // launch.
    const InvocationPayload none = InvocationParser::parse({ u"/usr/bin/quorvane"_s });
    EXPECT_EQ(none, InvocationPayload {});
    EXPECT_FALSE(none.launchedViaCLI);

    // Beside other arguments, notes.md is not opened and leaves no trace in the payload; a path
    // alone is taken as a file. The mode is lowercased, YES becomes true, and the fragment is
    // trimmed before one leading # is dropped, which gives page-16.
    const InvocationPayload payload = parse({ u"notes.md"_s, u"--mode"_s, u"Markdown"_s, u"--on-top"_s,
        u"YES"_s, u"--output-behavior"_s, u"viewOnly"_s, u"--preferred-transform"_s, u"any.thing"_s, u"-es"_s,
        u"--fragment"_s, u" \n#page-16 "_s });
    InvocationPayload expected;
    expected.mode = u"markdown"_s;
    expected.alwaysOnTopOverride = true;
    expected.outputBehavior = OutputBehavior::viewOnly;
    expected.preferredTransform = u"any.thing"_s;
    expected.ephemeralSession = true;
    expected.initialFragment = u"page-16"_s;
    expected.launchedViaCLI = true;
    expected.modeGiven = true;
    // Comparing the whole payload also proves that no field outside this list was changed.
    EXPECT_EQ(payload, expected);

    struct Case {
        QStringList arguments;
        std::optional<bool> onTop;
        QString mode;
        std::optional<QString> fragment;
        bool modeGiven = false;
    };
    // The last value of a repeated option wins, so 1 followed by 0 gives false. Just one # is
    // removed from a fragment: ##a becomes #a, and a lone # gives a fragment that is present but
    // empty, which differs from none given. Only --mode sets modeGiven.
    const Case cases[] = {
        { { u"--on-top"_s, u"Off"_s }, false, u"auto"_s, std::nullopt },
        { { u"--on-top"_s, u"1"_s, u"--on-top"_s, u"0"_s }, false, u"auto"_s, std::nullopt },
        { { u"--mode"_s, u"JSON"_s, u"--mode"_s, u"Hex"_s }, std::nullopt, u"hex"_s, std::nullopt, true },
        { { u"--fragment"_s, u"#"_s }, std::nullopt, u"auto"_s, u""_s },
        { { u"--fragment"_s, u"##a"_s }, std::nullopt, u"auto"_s, u"#a"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const InvocationPayload result = parse(c.arguments);
        EXPECT_EQ(result.alwaysOnTopOverride, c.onTop);
        EXPECT_EQ(result.mode, c.mode);
        EXPECT_EQ(result.initialFragment, c.fragment);
        EXPECT_EQ(result.modeGiven, c.modeGiven);
        EXPECT_TRUE(result.launchedViaCLI);
    }
}

TEST_F(InvocationParserTest, ModeDetectionForFileLaunches)
{
    struct Case {
        QString name;
        std::string_view content;
        QStringList options;
        QString mode;
    };
    // A telling file name beats the content: data.json is json even though its text is not.
    // Without one the content is examined, and what matches nothing is plain, as are a link, a
    // graph and an empty file. A mode from the options beats both, so given.json ends up as xml.
    const Case cases[] = {
        { u"data.json"_s, "not json at all", {}, u"json"_s },
        { u"data"_s, "{\"a\": [1, 2]}", {}, u"json"_s },
        { u"drawing"_s, "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", {},
            u"svg"_s },
        { u"feed"_s, "<rss><item/></rss>", {}, u"xml"_s },
        { u"page"_s, "<html><body><p>x</p></body></html>", {}, u"html"_s },
        { u"notes"_s, "# Title\n\ntext", {}, u"markdown"_s },
        { u"link"_s, "https://example.com", {}, u"plain"_s },
        { u"graph"_s, "graph TD\n  A --> B", {}, u"plain"_s },
        { u"empty"_s, "", {}, u"plain"_s },
        { u".zshrc"_s, "export A=1", {}, u"shell"_s },
        { u"app.ts"_s, "export const a: number = 1;\n", {}, u"typescript"_s },
        { u"app.mts"_s, "export {};\n", {}, u"typescript"_s },
        { u"given.json"_s, "{}", { u"--mode"_s, u"XML"_s }, u"xml"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = write(c.name, c.content);
        const InvocationPayload payload = parse(QStringList { u"--file"_s, file } + c.options);
        EXPECT_EQ(payload.mode, c.mode);
        EXPECT_EQ(payload.invocationSource, InvocationSource::file);
        EXPECT_EQ(payload.sourceFileURL, QUrl::fromLocalFile(file));
        EXPECT_EQ(payload.sourceText,
            QString::fromUtf8(c.content.data(), static_cast<qsizetype>(c.content.size())));
        EXPECT_EQ(payload.sourceTextEncoding, DecodedTextEncoding::utf8);
        // Decoded text keeps its original bytes beside it.
        EXPECT_EQ(payload.sourceTextRawBytes, bytesOf(c.content));
        EXPECT_FALSE(payload.deferSourceFileLoad);
    }

    const QString json = write(u"object"_s, "{\"a\": 1}");
    // A single path without an option behaves like --file, detection included.
    const InvocationPayload single = parse({ json });
    EXPECT_EQ(single.mode, u"json"_s);
    EXPECT_EQ(single.invocationSource, InvocationSource::file);
    // The same content that --file recognises as JSON stays auto here, since --input-file does not
    // detect.
    const InvocationPayload input = parse({ u"--input-file"_s, json });
    EXPECT_EQ(input.mode, u"auto"_s);
    EXPECT_EQ(input.invocationSource, InvocationSource::inputFile);
    EXPECT_EQ(input.sourceFileURL, QUrl::fromLocalFile(json));
}

TEST_F(InvocationParserTest, FileLaunchPathsAreMadeAbsolute)
{
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    const QString previous = QDir::currentPath();
    write(u"here.txt"_s, "x");
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    const InvocationPayload payload = parse({ u"here.txt"_s });
    QDir::setCurrent(previous);
    // The relative name was resolved while parsing, so the URL still points at the file after the
    // directory has changed back.
    EXPECT_EQ(payload.sourceFileURL, QUrl::fromLocalFile(path(u"here.txt"_s)));
}

TEST_F(InvocationParserTest, LargeBinaryAndFormatFilesAreDeferred)
{
    // Two packets of 188 bytes, each starting with 47, have the shape of an MPEG transport stream.
    // They tell video.ts from script.ts, which has the same extension but holds TypeScript.
    std::string stream(2 * 188, '\xFF');
    stream[0] = stream[188] = '\x47';
    using InvocationParser::deferredLoadSize;
    using InvocationParser::windowFirstSize;
    // `mode` is what --file gives; --input-file detects nothing and keeps "auto" unless the mode
    // comes from the hex road or the options.
    struct Case {
        QString file;
        QStringList options;
        bool deferred;
        QString mode;
        // True when --input-file ends with the same mode as --file; otherwise it is expected to
        // give auto.
        bool inputKeepsMode;
    };
    // The sizes probe both limits from each side. At deferredLoadSize big.txt becomes hex; one
    // byte less is still deferred but keeps plain; one byte under windowFirstSize is loaded at
    // once. The small binary formats go by extension in any letter case, whatever they contain, so
    // tiny.bin with plain text in it is deferred too. A mode from the options changes the mode but
    // not the deferral, as photo.PNG shows.
    const Case cases[] = {
        { writeSized(u"big.txt"_s, deferredLoadSize), {}, true, u"hex"_s, true },
        { writeSized(u"big.json"_s, deferredLoadSize), { u"--mode"_s, u"json"_s }, true, u"json"_s, true },
        // From 1 MiB the window comes first too, but the file keeps the mode its name gives.
        { writeSized(u"almost.txt"_s, deferredLoadSize - 1), {}, true, u"plain"_s, false },
        { writeSized(u"middle.json"_s, windowFirstSize), {}, true, u"json"_s, false },
        { writeSized(u"middle.json5"_s, windowFirstSize), { u"--mode"_s, u"yaml"_s }, true, u"yaml"_s, true },
        { writeSized(u"nameless"_s, windowFirstSize), {}, true, u"auto"_s, false },
        { writeSized(u"smaller.txt"_s, windowFirstSize - 1), {}, false, u"plain"_s, false },
        { write(u"tiny.bin"_s, "text"), {}, true, u"hex"_s, true },
        { write(u"letter.DOCX"_s, "text"), {}, true, u"hex"_s, true },
        { write(u"clip.mp4"_s, "text"), {}, true, u"hex"_s, true },
        { write(u"photo.PNG"_s, "text"), { u"--mode"_s, u"plain"_s }, true, u"plain"_s, true },
        { write(u"video.ts"_s, stream), {}, true, u"hex"_s, true },
        { write(u"script.ts"_s, "let a = 1;"), {}, false, u"typescript"_s, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        for (const QString& flag : { u"--file"_s, u"--input-file"_s }) {
            SCOPED_TRACE(flag.toStdString());
            const InvocationPayload payload = parse(QStringList { flag, c.file } + c.options);
            EXPECT_EQ(payload.deferSourceFileLoad, c.deferred);
            EXPECT_EQ(payload.sourceFileURL, QUrl::fromLocalFile(c.file));
            // The two conditions are joined before the choice is made. For almost.txt this expects
            // plain with --file and auto with --input-file.
            EXPECT_EQ(payload.mode, flag == u"--file" || c.inputKeepsMode ? c.mode : u"auto"_s);
            if (c.deferred) {
                EXPECT_TRUE(payload.sourceText.isEmpty());
                // A deferred payload carries no content in any form, so the file URL is the only
                // way to it.
                EXPECT_FALSE(payload.sourceBytes || payload.sourceTextEncoding || payload.sourceTextRawBytes);
            } else {
                EXPECT_TRUE(payload.sourceTextRawBytes);
            }
        }
    }
}

TEST_F(InvocationParserTest, UndecodableContentGoesToTheHexView)
{
    // FF never occurs in UTF-8, and a single byte cannot be UTF-16 either.
    const QString blob = write(u"blob"_s, "\xFF");
    const InvocationPayload file = parse({ u"--file"_s, blob });
    EXPECT_EQ(file.sourceText, u"\uFFFD"_s);
    // Undecodable bytes are held in sourceBytes. The fields for encoding and raw text bytes stay
    // empty, because they describe text that was decoded.
    EXPECT_EQ(file.sourceBytes, bytesOf("\xFF"));
    EXPECT_EQ(file.sourceTextEncoding, std::nullopt);
    EXPECT_EQ(file.sourceTextRawBytes, std::nullopt);
    EXPECT_EQ(file.mode, u"hex"_s);
    // Hex was the parser's own choice here, so it must not look like one the user made.
    EXPECT_FALSE(file.modeGiven);
    // A given mode holds even for bytes that cannot be decoded.
    const InvocationPayload given = parse({ u"--file"_s, blob, u"--mode"_s, u"plain"_s });
    EXPECT_EQ(given.mode, u"plain"_s);
    EXPECT_TRUE(given.modeGiven);

    // Even-length bytes that are no UTF-8 are not taken for UTF-16 unless they read as real text.
    using namespace std::string_view_literals;
    // The lengths are 4 and 16 bytes, both even, so length alone would allow UTF-16. The sv suffix
    // keeps the zero bytes, at which a plain C string would end.
    for (const std::string_view bytes :
        { "caf\xE9"sv, "PK\x03\x04\x14\0\0\0\0\0\x82\x0C\x8F\x5D\x48\xC9"sv }) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const InvocationPayload binary = parse({ u"--file"_s, write(u"even.txt"_s, bytes) });
        EXPECT_EQ(binary.mode, u"hex"_s);
        EXPECT_EQ(binary.sourceBytes, bytesOf(bytes));
        EXPECT_EQ(binary.sourceTextEncoding, std::nullopt);
    }

    // Each bad byte turns into one replacement character while the bracket between them survives.
    // Only sourceBytes can give the input back.
    const InvocationPayload piped = parse({ u"--input-stdin"_s }, "\xC3(\xFF");
    EXPECT_EQ(piped.invocationSource, InvocationSource::inputStdin);
    EXPECT_EQ(piped.sourceText, u"\uFFFD(\uFFFD"_s);
    EXPECT_EQ(piped.sourceBytes, bytesOf("\xC3(\xFF"));
    EXPECT_EQ(piped.mode, u"hex"_s);
    EXPECT_EQ(piped.sourceFileURL, std::nullopt);
}

TEST_F(InvocationParserTest, StandardInputText)
{
    // The byte order mark is dropped from the text but kept in the raw bytes, and the line ending
    // stays CR LF. The literal is split because a hex escape takes every hex digit after it and
    // would swallow the a.
    const InvocationPayload piped = parse({ u"--input-stdin"_s, u"--mode"_s, u"yaml"_s },
        "\xEF\xBB\xBF"
        "a: 1\r\n");
    EXPECT_EQ(piped.sourceText, u"a: 1\r\n"_s);
    EXPECT_EQ(piped.sourceTextEncoding, DecodedTextEncoding::utf8);
    EXPECT_EQ(piped.sourceTextRawBytes,
        bytesOf("\xEF\xBB\xBF"
                "a: 1\r\n"));
    EXPECT_EQ(piped.mode, u"yaml"_s);
    EXPECT_EQ(piped.invocationSource, InvocationSource::inputStdin);
    EXPECT_EQ(standardInputReads_, 1);

    // A file takes precedence: standard input is not even read.
    const QString file = write(u"first.txt"_s, "file");
    const InvocationPayload both = parse({ u"--input-stdin"_s, u"--input-file"_s, file }, "piped");
    EXPECT_EQ(both.sourceText, u"file"_s);
    EXPECT_EQ(both.invocationSource, InvocationSource::inputFile);
    // Still the one read from the first launch in this test.
    EXPECT_EQ(standardInputReads_, 1);
}

TEST_F(InvocationParserTest, PayloadLaunches)
{
    const std::string_view envelope
        = R"({"sourceText":"from payload","mode":"markdown","outputBehavior":"pasteBack","initialFragment":"p"})";
    const QString payloadFile = write(u"payload.json"_s, envelope);

    // The envelope replaces what the options say: markdown beats json, pasteBack beats viewOnly,
    // and the ephemeral flag is lost. Only the mark for a command line launch remains.
    const InvocationPayload piped = parse(
        { u"--payload-stdin"_s, u"--output-behavior"_s, u"viewOnly"_s, u"-es"_s, u"--mode"_s, u"json"_s },
        envelope);
    EXPECT_EQ(piped.sourceText, u"from payload"_s);
    EXPECT_EQ(piped.mode, u"markdown"_s);
    EXPECT_EQ(piped.outputBehavior, OutputBehavior::pasteBack);
    EXPECT_FALSE(piped.ephemeralSession);
    EXPECT_EQ(piped.initialFragment, u"p"_s);
    EXPECT_EQ(piped.invocationSource, InvocationSource::payload);
    EXPECT_TRUE(piped.launchedViaCLI);

    // Empty input is no error, unlike text that is not JSON. The launch goes on as if no payload
    // had been asked for, and this time the options do count.
    const InvocationPayload empty = parse({ u"--payload-stdin"_s, u"--mode"_s, u"json"_s }, "");
    EXPECT_EQ(empty.invocationSource, InvocationSource::defaultLaunch);
    EXPECT_EQ(empty.mode, u"json"_s);

    // With a file, the content comes from the file and the rest of the envelope from the payload;
    // the mode given stops detection but is itself discarded with the payload.
    const QString file = write(u"data.json"_s, "{}");
    // The fragment is the exception among the options: q replaces the p of the envelope.
    const InvocationPayload withFile = parse({ u"--payload-file"_s, payloadFile, u"--file"_s, file,
        u"--mode"_s, u"xml"_s, u"--fragment"_s, u"q"_s });
    EXPECT_EQ(withFile.invocationSource, InvocationSource::file);
    EXPECT_EQ(withFile.sourceText, u"{}"_s);
    EXPECT_EQ(withFile.mode, u"markdown"_s);
    EXPECT_EQ(withFile.outputBehavior, OutputBehavior::pasteBack);
    EXPECT_EQ(withFile.initialFragment, u"q"_s);
    EXPECT_EQ(withFile.sourceFileURL, QUrl::fromLocalFile(file));
}

TEST(InvocationParser, UsageTextIsExact)
{
    QFile expected(QStringLiteral(QUORVANE_TEST_DATA "/UsageText.expected"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QString usage = InvocationParser::usageText();
    EXPECT_EQ(usage, QString::fromUtf8(expected.readAll()));
    // 47 line breaks and none at the end make 48 lines. The expected file is compared as it is, so
    // it must not end in a line break either.
    EXPECT_EQ(usage.count(u'\n'), 47);
    EXPECT_FALSE(usage.endsWith(u'\n'));
}
