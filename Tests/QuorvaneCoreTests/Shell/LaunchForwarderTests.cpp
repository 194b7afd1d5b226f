/*
 * Checks when a launch of the quorvane program hands its file to an instance already running, when
 * it becomes that instance, and when it opens a window of its own. The first tests call the
 * forwarder and the server in this process, with faked peer credentials where the user at the
 * other end matters. The QuorvaneProcess tests start the real program without a display, so a
 * launch that goes on to its own window shows itself by exit status 1 and the display error. Two
 * things link the processes: an instance lock and a local socket, and the tests hold or release
 * each separately.
 */
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"

#include "Platform/Fakes/FakePeerCredentials.h"
#include "Platform/FileLock.h"
#include "Platform/SocketPeerCredentials.h"
#include "ProcessRun.h"
#include "QtPrinting.h"
#include "Quorvane/Core/Shell/ForwardedOpenServer.h"
#include "Quorvane/Core/Shell/QuorvaneVersion.h"
#include "QuorvaneTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The path holds a space and a non-ASCII letter so that the tests see how both travel through the
// JSON. No test here creates that file, so this payload suits calls that pass the path on without
// reading it.
InvocationPayload fileLaunch(QString mode, std::optional<QString> fragment)
{
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::file;
    payload.launchedViaCLI = true;
    payload.sourceFileURL = QUrl::fromLocalFile(u"/tmp/a b/ü.json"_s);
    payload.mode = std::move(mode);
    payload.initialFragment = std::move(fragment);
    return payload;
}

// Asks the system about the real peer. It serves the tests in which both ends belong to this user;
// where another user is needed, a FakePeerCredentials takes its place.
const Platform::SocketPeerCredentials peers;

// A status of -1 means that the program did not start, did not finish in time or crashed. The pid
// stays 0 if it did not start, and both texts stay empty unless it finished.
struct ProgramRun {
    int status = -1;
    qint64 pid = 0;
    QByteArray output;
    QByteArray error;
};

// Runs the quorvane program without a display, with this test's data and runtime folders.
ProgramRun runQuorvane(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    // Copies this process's environment as it is at the call, so whatever a test has set up must
    // be in place before the program is run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForStarted(10'000))
        return run;
    run.pid = process.processId();
    process.write(input);
    // Gives the program an end of file on its standard input. Without it, a launch that reads its
    // input to the end would wait until the timeout below.
    process.closeWriteChannel();
    // Blocks without running this thread's event loop, so a ForwardedOpenServer in this process
    // takes no connection meanwhile. Callers have to wait for its signal after this helper
    // returns. On a timeout, the destructor of QProcess kills the program.
    if (!process.waitForFinished(20'000))
        return run;
    // The exit code means nothing after a crash, so -1 keeps a crash from passing for an expected
    // 0 or 1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.error = process.readAllStandardError();
    return run;
}

// Takes the lock under the name the forwarder itself gives, so a launched program competes for the
// same one. The attempt can fail, so callers check held() first; the lock lasts as long as the
// returned object.
Platform::FileLock instanceLock()
{
    return Platform::FileLock::tryTake(
        QFile::encodeName(QuorvaneLaunchForwarder::instanceLockName()).toStdString());
}

// Starts the quorvane program without a display and without waiting for it.
void startQuorvane(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
    // A fatal assertion needs a function returning void and leaves just this helper: the calling
    // test goes on after a failure here.
    ASSERT_TRUE(process.waitForStarted(10'000));
}

} // namespace

TEST(QuorvaneLaunchForwarder, NotificationCarriesModeAndFragmentOnlyWhenSet)
{
    // The comparison is on the whole text, so the alphabetical order of the keys and the absence
    // of spaces are part of what is expected.
    EXPECT_EQ(QuorvaneLaunchForwarder::notificationJSON(fileLaunch(u"json"_s, u"x"_s), 42),
        R"({"name":"com.dunmere.Quorvane.forwardOpen","object":"com.dunmere.Quorvane",)"
        R"("userInfo":{"fragment":"x","mode":"json","path":"/tmp/a b/ü.json","senderPID":42}})");
    // Mode "auto" counts as no mode. The fragment here is set but holds an empty string, and it is
    // left out just as a missing one would be.
    EXPECT_EQ(QuorvaneLaunchForwarder::notificationJSON(fileLaunch(u"auto"_s, QString()), 7),
        R"({"name":"com.dunmere.Quorvane.forwardOpen","object":"com.dunmere.Quorvane",)"
        R"("userInfo":{"path":"/tmp/a b/ü.json","senderPID":7}})");
}

TEST(QuorvaneLaunchForwarder, ReceiverNeedsTheNotificationWithAStringPath)
{
    struct Case {
        std::string_view json;
        std::optional<ForwardedOpen> expected;
    };
    // A mode is taken as it was sent, "HEX" staying in capitals, and a fragment of the wrong type
    // is dropped without losing the open. A missing or non-string path, another name, a missing
    // object or broken JSON rejects the whole notification.
    const Case cases[] = {
        { R"({"name":"com.dunmere.Quorvane.forwardOpen","object":"com.dunmere.Quorvane","userInfo":{"path":"/a","mode":"HEX","fragment":5,"senderPID":9}})",
            ForwardedOpen { u"/a"_s, u"HEX"_s, std::nullopt, 9 } },
        { R"({"name":"com.dunmere.Quorvane.forwardOpen","object":"com.dunmere.Quorvane","userInfo":{"mode":"json"}})",
            std::nullopt },
        { R"({"name":"com.dunmere.Quorvane.forwardOpen","object":"com.dunmere.Quorvane","userInfo":{"path":1}})",
            std::nullopt },
        { R"({"name":"other","object":"com.dunmere.Quorvane","userInfo":{"path":"/a"}})", std::nullopt },
        { R"({"name":"com.dunmere.Quorvane.forwardOpen","userInfo":{"path":"/a"}})", std::nullopt },
        { "[[[[[[[[[[[[", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(QuorvaneLaunchForwarder::decodeNotification(c.json), c.expected);
    }
}

TEST(QuorvaneLaunchForwarder, OnlyLaunchesThatTakePartInTheSessionServe)
{
    // Declared first so that it is destroyed last, after the servers that keep their socket there.
    const QuorvaneTesting::IsolatedHome home;
    InvocationPayload standardInput;
    standardInput.invocationSource = InvocationSource::inputStdin;
    InvocationPayload payload;
    payload.invocationSource = InvocationSource::payload;
    // A file launch in all but the flag, which shows that ephemeralSession alone is enough to keep
    // a launch from serving.
    InvocationPayload ephemeral = fileLaunch(u"auto"_s, std::nullopt);
    ephemeral.ephemeralSession = true;
    for (const InvocationPayload& launch : { standardInput, payload, ephemeral })
        EXPECT_EQ(ForwardedOpenServer::listenIfTakingPart(launch, peers), nullptr);

    std::unique_ptr<ForwardedOpenServer> first = ForwardedOpenServer::listenIfTakingPart({}, peers);
    ASSERT_NE(first, nullptr);
    // Only this user may connect, and the private folder it was made in is gone.
    const QFileInfo socket(QuorvaneLaunchForwarder::serverName());
    // Qt reports the current user's rights beside the owner's, so both sets are masked out. Any
    // bit left over would be a right for the group or for others: a socket with mode 0660 would
    // leave ReadGroup and WriteGroup.
    EXPECT_EQ(socket.permissions()
            & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser),
        QFile::Permissions());
    // The folder's name starts with a dot, and AllEntries does not list such names without Hidden.
    EXPECT_EQ(
        socket.dir().entryList({ u".quorvane-socket-*"_s }, QDir::AllEntries | QDir::Hidden), QStringList());
    // A second instance leaves the socket to the one already serving.
    EXPECT_EQ(ForwardedOpenServer::listenIfTakingPart(fileLaunch(u"auto"_s, std::nullopt), peers), nullptr);
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(QuorvaneLaunchForwarder::serverName()));
    // The server made here is a temporary that closes at the end of the statement, so the name is
    // free again for the forked child below.
    EXPECT_NE(ForwardedOpenServer::listenIfTakingPart({}, peers), nullptr);

    // An instance that died without closing leaves a socket nobody answers; the next one takes it.
    const TestSupport::ProcessRun crashed = TestSupport::runForked([] {
        const std::unique_ptr<ForwardedOpenServer> server
            = ForwardedOpenServer::listenIfTakingPart({}, peers);
        // _exit runs no destructors, so the socket file stays behind as after a crash. The status
        // tells the parent whether the child was listening at all.
        _exit(server ? 0 : 1);
    });
    ASSERT_EQ(crashed.status, 0);
    // Without the leftover file, the last check would merely repeat the ordinary case of a free
    // name.
    ASSERT_TRUE(QFileInfo::exists(QuorvaneLaunchForwarder::serverName()));
    EXPECT_NE(ForwardedOpenServer::listenIfTakingPart({}, peers), nullptr);
}

TEST(QuorvaneLaunchForwarder, OnlyAListenerOfThisUserGetsTheOpen)
{
    const QuorvaneTesting::IsolatedHome home;
    // Whoever listens under the name, as another user could in a shared temporary folder.
    QLocalServer listener;
    // A plain QLocalServer rather than a ForwardedOpenServer, so that the test can read the raw
    // bytes that reach the socket.
    ASSERT_TRUE(listener.listen(QuorvaneLaunchForwarder::serverName()));
    struct Case {
        const char* name;
        std::optional<std::uint32_t> peer;
        bool forwards;
    };
    // One more than this user's id is simply a different id. An unknown peer is treated like a
    // foreign one: the launch keeps its path to itself.
    const Case cases[] = {
        { "another user", ::getuid() + 1, false },
        { "cannot tell", std::nullopt, false },
        { "this user", ::getuid(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::FakePeerCredentials credentials(c.peer, ::getuid());
        EXPECT_EQ(QuorvaneLaunchForwarder::forwardToRunningInstanceIfNeeded(
                      fileLaunch(u"auto"_s, std::nullopt), credentials),
            c.forwards);
        // Exactly one question per attempt shows that the refusals went through the credentials
        // check and did not come from a failed connection.
        EXPECT_EQ(credentials.askedDescriptors().size(), 1U);
        // A connection arrives in the refused cases too, because the launch must connect before it
        // can ask who is listening.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 30'000));
        QLocalSocket* connection = listener.nextPendingConnection();
        // Waiting for the sender to close makes sure that readAll sees everything it sent. The
        // state is tested first because waitForDisconnected returns false on a socket that is
        // already closed.
        ASSERT_TRUE(
            connection->state() == QLocalSocket::UnconnectedState || connection->waitForDisconnected(30'000));
        const QByteArray received = connection->readAll();
        // Looks for the ASCII part of the path alone, so the result does not depend on how the "ü"
        // is encoded.
        EXPECT_EQ(received.contains("/tmp/a b/"), c.forwards) << received.toStdString();
        delete connection;
    }
}

TEST(ForwardedOpenServer, DropsOpensSentByAnotherUser)
{
    const QuorvaneTesting::IsolatedHome home;
    struct Case {
        const char* name;
        std::optional<std::uint32_t> sender;
        int opens;
    };
    const Case cases[] = {
        { "another user", ::getuid() + 1, 0 },
        { "cannot tell", std::nullopt, 0 },
        { "this user", ::getuid(), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server so that it outlives it: the server puts its question when a
        // connection comes in, not when it starts to listen.
        const Platform::FakePeerCredentials credentials(c.sender, ::getuid());
        const std::unique_ptr<ForwardedOpenServer> server
            = ForwardedOpenServer::listenIfTakingPart({}, credentials);
        ASSERT_NE(server, nullptr);
        QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);
        // The sender itself sees this user's listener and hands its open over.
        EXPECT_TRUE(QuorvaneLaunchForwarder::forwardToRunningInstanceIfNeeded(
            fileLaunch(u"auto"_s, std::nullopt), peers));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !credentials.askedDescriptors().empty(); }, 30'000));
        // The signal may already have come during the wait above, and received.wait would then
        // wait for a second one, so the count is checked first. Where no open is expected, waiting
        // would just use up the whole timeout.
        if (c.opens > 0) {
            EXPECT_TRUE(received.count() == c.opens || received.wait(30'000));
        }
        // A dropped connection's notification never arrives: its socket is gone once asked.
        QCoreApplication::processEvents();
        EXPECT_EQ(received.count(), c.opens);
        EXPECT_EQ(credentials.askedDescriptors().size(), 1U);
    }
}

TEST(ForwardedOpenServer, OpensWaitInTheQueueWhileTheWindowIsBeingBuilt)
{
    const QuorvaneTesting::IsolatedHome home;
    const std::unique_ptr<ForwardedOpenServer> server = ForwardedOpenServer::listenIfTakingPart({}, peers);
    ASSERT_NE(server, nullptr);
    // Must come before the launch connects, or the server could take the open at once.
    server->setServing(false);
    QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);
    // The launch reports success although nobody has read the open yet: a connection waiting in
    // the queue is enough for it.
    EXPECT_TRUE(QuorvaneLaunchForwarder::forwardToRunningInstanceIfNeeded(
        fileLaunch(u"auto"_s, std::nullopt), peers));
    // A question asked while the window is built turns the event loop: nothing is taken then.
    QTest::qWait(200);
    EXPECT_EQ(received.count(), 0);
    server->setServing(true);
    // The open sent before serving was switched on must still arrive, and just once.
    EXPECT_TRUE(received.count() == 1 || received.wait(30'000));
    EXPECT_EQ(received.count(), 1);
}

TEST(QuorvaneProcess, VersionNeedsNoDisplay)
{
    // Given together with --help, --version wins: the output is the banner and one newline, with
    // nothing of the help text.
    const ProgramRun run = runQuorvane({ u"--help"_s, u"--version"_s });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.toStdString(), QuorvaneVersion::banner() + "\n");
    EXPECT_EQ(run.error, QByteArray());
}

TEST(QuorvaneProcess, OutputThatCannotBeWrittenIsNoSuccess)
{
    struct Case {
        const char* argument;
        TestSupport::BrokenOutput output;
        std::string reason;
    };
    // The reasons are the system's own texts for the two errors. Writing to a pipe without a
    // reader also raises SIGPIPE, which ends a process by default, so the second case needs the
    // write to fail with an error instead.
    const Case cases[] = {
        { "--version", TestSupport::BrokenOutput::fullDevice, "No space left on device" },
        { "--help", TestSupport::BrokenOutput::closedPipe, "Broken pipe" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const TestSupport::ProcessRun run
            = TestSupport::runProgramWithBrokenOutput({ QUORVANE_PROGRAM, c.argument }, c.output);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "Error: cannot write to standard output: " + c.reason + "\n");
    }
}

TEST(QuorvaneProcess, SecondLaunchHandsItsFileToTheRunningInstance)
{
    const QuorvaneTesting::IsolatedHome home;
    const QString text = QString::fromStdString((home.path() / "notes.txt").string());
    const QString image = QString::fromStdString((home.path() / "image.png").string());
    QuorvaneTesting::writeFile(home.path() / "notes.txt", "plain words");
    QuorvaneTesting::writeFile(home.path() / "image.png", "\x89PNG");
    const QString undecodable = QString::fromStdString((home.path() / "bad.txt").string());
    // 0xC3 opens a two-byte UTF-8 sequence and calls for a second byte from 0x80 to 0xBF. 0x28 is
    // not one, so the file cannot be read as UTF-8.
    QuorvaneTesting::writeFile(home.path() / "bad.txt", "\xC3\x28\x41");

    // This process stands for the running instance: it holds the lock and listens.
    const Platform::FileLock instance = instanceLock();
    ASSERT_TRUE(instance.held());
    const std::unique_ptr<ForwardedOpenServer> server = ForwardedOpenServer::listenIfTakingPart({}, peers);
    ASSERT_NE(server, nullptr);
    QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);

    struct Case {
        QStringList arguments;
        QString path;
        std::optional<QString> mode;
        std::optional<QString> fragment;
    };
    // The launch tidies its arguments before sending: "JSON" arrives as "json", "#x" as "x", and a
    // blank fragment not at all. The same text file arrives with mode "plain" when named by
    // itself, but without a mode through --input-file.
    const Case cases[] = {
        { { u"--file"_s, text, u"--mode"_s, u"JSON"_s, u"--fragment"_s, u"#x"_s }, text, u"json"_s, u"x"_s },
        { { text }, text, u"plain"_s, std::nullopt },
        { { u"--input-file"_s, text, u"--fragment"_s, u" "_s }, text, std::nullopt, std::nullopt },
        // The hex view of a deferred or undecodable file is the launch's own fallback: the window
        // opens the file as Ctrl+O does. A hex view asked for is passed on.
        { { u"-i"_s, image }, image, std::nullopt, std::nullopt },
        { { undecodable }, undecodable, std::nullopt, std::nullopt },
        { { u"--mode"_s, u"hex"_s, u"--file"_s, undecodable }, undecodable, u"hex"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Each case may count its own open alone, so signals from an earlier one must not linger.
        received.clear();
        const ProgramRun run = runQuorvane(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output + run.error, QByteArray());
        // The program has already ended with success by now, while its connection may still sit in
        // the queue. The server takes it once the event loop turns, which happens in
        // received.wait.
        ASSERT_TRUE(received.count() == 1 || received.wait(5000));
        const ForwardedOpen open = received.takeFirst().at(0).value<ForwardedOpen>();
        // The sender's process id must be that of the launched program, not of this test.
        EXPECT_EQ(open, (ForwardedOpen { c.path, c.mode, c.fragment, run.pid }));
    }
}

TEST(QuorvaneProcess, LaunchesThatMustNotForwardRunTheirOwnApplication)
{
    const QuorvaneTesting::IsolatedHome home;
    const QString text = QString::fromStdString((home.path() / "notes.txt").string());
    QuorvaneTesting::writeFile(home.path() / "notes.txt", "plain words");
    const std::unique_ptr<ForwardedOpenServer> server = ForwardedOpenServer::listenIfTakingPart({}, peers);
    ASSERT_NE(server, nullptr);
    QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);

    for (const QStringList& arguments : { QStringList { u"--ephemeral-session"_s, u"--file"_s, text },
             QStringList { u"--input-stdin"_s }, QStringList { u"--payload-stdin"_s } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // One input serves all three launches: it is a payload for --payload-stdin and plain text
        // for --input-stdin.
        const ProgramRun run
            = runQuorvane(arguments, R"({"sourceText":"t","mode":"auto","outputBehavior":"copyOnly"})");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "Error: Quorvane needs an X display to show its window\n");
    }
    // Turns the event loop so that a connection left in the queue by any of the launches would be
    // taken and show up. Checking the count without waiting would prove nothing.
    EXPECT_FALSE(received.wait(300));
}

TEST(QuorvaneProcess, ALaunchReadsItsOwnDescriptorsItselfAndNeverHandsThemOn)
{
    const QuorvaneTesting::IsolatedHome home;
    // A running instance that would take any open handed over.
    const Platform::FileLock instance = instanceLock();
    ASSERT_TRUE(instance.held());
    const std::unique_ptr<ForwardedOpenServer> server = ForwardedOpenServer::listenIfTakingPart({}, peers);
    ASSERT_NE(server, nullptr);
    QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);

    // In the running instance these paths would name its own standard input.
    for (const QStringList& arguments :
        { QStringList { u"/dev/stdin"_s }, QStringList { u"--input-file"_s, u"/dev/fd/0"_s },
            QStringList { u"--file"_s, u"/proc/self/fd/0"_s } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Descriptor 0 of the program is the pipe that this input is written to, so all three
        // names lead to the same data.
        const ProgramRun run = runQuorvane(arguments, "data\n");
        // The launch went on to a window of its own, which needs a display.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "Error: Quorvane needs an X display to show its window\n");
    }
    EXPECT_FALSE(received.wait(300));
}

TEST(QuorvaneLaunchForwarder, TheLaunchThatTakesTheInstanceLockIsTheOneRunningInstance)
{
    using QuorvaneLaunchForwarder::LaunchRole;
    const QuorvaneTesting::IsolatedHome home;
    // The choice owns the lock, so this variable must stay alive while the cases below meet a held
    // lock.
    QuorvaneLaunchForwarder::LaunchChoice first = QuorvaneLaunchForwarder::chooseRunningInstance({}, peers);
    EXPECT_EQ(first.role, LaunchRole::runningInstance);
    EXPECT_TRUE(first.instanceLock.held());

    InvocationPayload standardInput;
    standardInput.invocationSource = InvocationSource::inputStdin;
    InvocationPayload ephemeral = fileLaunch(u"auto"_s, std::nullopt);
    ephemeral.ephemeralSession = true;
    struct Case {
        const char* name;
        InvocationPayload payload;
        LaunchRole role;
    };
    const Case beside[] = {
        { "standard input", standardInput, LaunchRole::ownWindow },
        { "ephemeral", ephemeral, LaunchRole::ownWindow },
        { "no arguments", {}, LaunchRole::ownWindow },
        // No patience left, and the holder does not listen.
        { "file", fileLaunch(u"auto"_s, std::nullopt), LaunchRole::ownWindow },
    };
    for (const Case& c : beside) {
        SCOPED_TRACE(c.name);
        // The attempt comes from the process that already holds the lock and must fail all the
        // same. A classic fcntl lock would be granted again to its own process, so such a lock
        // would break this check.
        const QuorvaneLaunchForwarder::LaunchChoice choice
            = QuorvaneLaunchForwarder::chooseRunningInstance(c.payload, peers, std::chrono::milliseconds(0));
        EXPECT_EQ(choice.role, c.role);
        EXPECT_FALSE(choice.instanceLock.held());
    }
    {
        // With the holder now listening, the same file launch that got its own window above is
        // forwarded.
        const std::unique_ptr<ForwardedOpenServer> server
            = ForwardedOpenServer::listenIfTakingPart({}, peers);
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(
            QuorvaneLaunchForwarder::chooseRunningInstance(fileLaunch(u"auto"_s, std::nullopt), peers).role,
            LaunchRole::forwarded);
    }
    // Assigning an empty choice releases the lock, and the next launch can become the running
    // instance.
    first = {};
    EXPECT_EQ(QuorvaneLaunchForwarder::chooseRunningInstance({}, peers).role, LaunchRole::runningInstance);
}

TEST(QuorvaneProcess, ALaunchThatFindsTheInstanceLockHeldWaitsForItsHolder)
{
    const QuorvaneTesting::IsolatedHome home;
    const QString text = QString::fromStdString((home.path() / "notes.txt").string());
    QuorvaneTesting::writeFile(home.path() / "notes.txt", "plain words");
    const QByteArray noDisplay = "Error: Quorvane needs an X display to show its window\n";

    // The holder is still starting: the launch hands its file over once the holder listens.
    std::optional<Platform::FileLock> holder = instanceLock();
    ASSERT_TRUE(holder->held());
    {
        QProcess forwarding;
        startQuorvane(forwarding, { text });
        // Still running after half a second means that the launch is waiting, since there is a
        // holder but no listener yet. The program's default patience must therefore be longer than
        // this.
        EXPECT_FALSE(forwarding.waitForFinished(500));
        const std::unique_ptr<ForwardedOpenServer> server
            = ForwardedOpenServer::listenIfTakingPart({}, peers);
        ASSERT_NE(server, nullptr);
        QSignalSpy received(server.get(), &ForwardedOpenServer::forwardedOpen);
        ASSERT_TRUE(forwarding.waitForFinished(20'000));
        EXPECT_EQ(forwarding.exitCode(), 0);
        ASSERT_TRUE(received.count() == 1 || received.wait(5000));
        EXPECT_EQ(received.takeFirst().at(0).value<ForwardedOpen>().path, text);
    }

    // An argument-less launch has nothing to hand over: its own window, at once.
    const ProgramRun bare = runQuorvane({});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.error, noDisplay);

    // The holder ends without ever serving: the waiting launch becomes the running instance.
    QProcess taking;
    startQuorvane(taking, { text });
    EXPECT_FALSE(taking.waitForFinished(500));
    // Releases the lock without a listener ever having appeared for this launch. It then goes on
    // to its window and ends with the display error.
    holder.reset();
    ASSERT_TRUE(taking.waitForFinished(20'000));
    EXPECT_EQ(taking.exitCode(), 1);
    EXPECT_EQ(taking.readAllStandardError(), noDisplay);
}
