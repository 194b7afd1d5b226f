/*
 * Runs OpenTargetService against a real index, real files and real child processes, with the
 * desktop around them replaced. Desktop entries in a temporary folder start a script that records
 * what it was given, a private D-Bus daemon can play the file manager, and a shell script on PATH
 * stands in for quorvane. The OpenTargets fixture ties these together: it clears the records,
 * fills the index and opens documents by id. The entries must be in place before GIO first looks
 * for applications, since it keeps the folders it found.
 */
#include "KorvidKit/Search/OpenTargetService.h"

#include "../Indexing/CorpusTesting.h"
#include "../Indexing/TestFileManager.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/Gio/GioItemRevealer.h"
#include "Platform/ProgramLauncher.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// comparison.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void writeText(const std::filesystem::path& path, const std::string& text, bool executable = false)
{
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of this statement. The content is therefore
    // on file before the mode changes, and no open writer is left to make Linux refuse to run the
    // script.
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        ::chmod(path.c_str(), 0755);
}

// Waits for a launched program's record to appear; GIO starts programs without waiting.
std::string awaitRecord(const std::filesystem::path& path)
{
    // The recorder creates the .done file after the record itself, so a half-written record is not
    // read. The wait gives up after 500 rounds of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(path.string() + ".done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readText(path);
}

// Children of this process that ended and were never waited for.
int zombieChildren()
{
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries of /proc that are not processes, and processes that vanish during the scan, give
        // no usable line and are skipped.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        // The program name stands in parentheses and may itself contain spaces or a parenthesis,
        // so parsing starts two characters after the last one. From "12 (a b) Z 7" this reads
        // state Z and parent 7.
        std::istringstream(line.substr(line.rfind(')') + 2)) >> state >> parent;
        if (parent == ::getpid() && state == 'Z')
            ++zombies;
    }
    return zombies;
}

// Desktop entries whose programs record their argument vector and what their standard output is.
// GIO reads the XDG folders once per process, so one set serves every test.
class DesktopEntries {
public:
    static const DesktopEntries& shared()
    {
        // Built on first use, which also sets the XDG variables for the rest of the process.
        static const DesktopEntries entries;
        return entries;
    }

    std::filesystem::path record(const std::string& name) const { return records_ / name; }
    // Removes the .done markers along with the records; a marker left from an earlier test would
    // end awaitRecord at once.
    void clear() const
    {
        std::filesystem::remove_all(records_);
        std::filesystem::create_directories(records_);
    }

private:
    DesktopEntries()
    {
        const std::filesystem::path data = root_.path() / "data";
        const std::filesystem::path config = root_.path() / "config";
        records_ = root_.path() / "records";
        const std::filesystem::path recorder = root_.path() / "record";
        // The script's first argument names the record and the others are written one per line,
        // followed by the targets of standard input and output. The links are read through $$, the
        // shell's own process, because within $(...) standard output is a pipe to the shell.
        writeText(recorder,
            "#!/bin/sh\nname=$1; shift\nout=" + records_.string()
                + "/$name\n"
                  "input=$(readlink /proc/$$/fd/0)\noutput=$(readlink /proc/$$/fd/1)\n"
                  "printf '%s\\n' \"$@\" \"$input\" \"$output\" > \"$out\"\ntouch \"$out.done\"\n",
            true);
        // The id does double duty as the entry's file name and as the script's first argument, so
        // record(id) finds what that entry received. The field code decides the form of the
        // argument: %u passes a URL, %f a local path.
        const auto entry = [&](const char* id, const char* field, const char* types) {
            writeText(data / "applications" / (std::string(id) + ".desktop"),
                std::string("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=" + recorder.string()
                    + " " + id + " " + field + "\nMimeType=" + types + "\n");
        };
        // HTML and XHTML get different field codes so that one target, system, can be tested with
        // both forms.
        entry("htmlurl", "%u", "text/html;");
        entry("htmlfile", "%f", "application/xhtml+xml;");
        entry("browser", "%u", "x-scheme-handler/https;");
        entry("folder", "%f", "inode/directory;");
        writeText(config / "mimeapps.list",
            "[Default Applications]\ntext/html=htmlurl.desktop\n"
            "application/xhtml+xml=htmlfile.desktop\n"
            "x-scheme-handler/https=browser.desktop\ninode/directory=folder.desktop\n");
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        clear();
    }

    TestSupport::TemporaryFolder root_ { "korvid-desktop" };
    std::filesystem::path records_;
};

// A private session bus, optionally with a file manager that records ShowItems.
class PrivateSessionBus {
public:
    // Starts the daemon and waits for its address before pointing the environment at it, so
    // whatever connects later in the test reaches this bus.
    explicit PrivateSessionBus(bool withFileManager)
    {
        int output[2];
        if (::pipe(output) != 0)
            throw std::runtime_error("pipe");
        daemon_ = ::fork();
        if (daemon_ == 0) {
            ::dup2(output[1], 1);
            ::close(output[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2); // it complains that it may not raise its file limit
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            ::_exit(127);
        }
        ::close(output[1]);
        std::string address;
        char c = 0;
        // Blocks until the daemon has printed its address line. If the program could not be
        // started, the child's exit closes the last write end, read returns 0 and the address
        // stays empty.
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(output[0]);
        // Copied into a string because the setenv below may invalidate what getenv returned.
        oldAddress_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        if (withFileManager)
            serveFileManager(address);
    }

    // The server thread is stopped before the daemon so that it closes its connection while the
    // bus still exists. The daemon is waited for as well; otherwise zombieChildren would count it.
    ~PrivateSessionBus()
    {
        if (loop_) {
            g_main_loop_quit(loop_);
            // The thread uses this object's members, so it has to end before they are destroyed.
            server_.join();
        }
        ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
    }
    // The server thread and its callback hold a pointer to this object, and the destructor ends
    // the daemon, so a copy would break both.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Returns a copy made under the lock, because the server thread may append at the same time.
    std::vector<std::string> shownItems() const
    {
        const std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    // Runs a minimal FileManager1 service on a thread of its own and returns once it can be
    // called.
    void serveFileManager(const std::string& address)
    {
        std::promise<void> ready;
        server_ = std::thread([this, address, &ready] {
            GMainContext* context = g_main_context_new();
            // GDBus delivers method calls to the context that was the thread's default at
            // registration. Without this push they would go to the global default context, which
            // this loop does not run.
            g_main_context_push_thread_default(context);
            GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
                "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
                "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
                nullptr);
            static const GDBusInterfaceVTable table {
                [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer self) {
                    // The callback is a plain function pointer and cannot capture, so the bus
                    // arrives as the user data given at registration.
                    auto* bus = static_cast<PrivateSessionBus*>(self);
                    GVariantIter* items = nullptr;
                    const char* startup = nullptr;
                    // The iterator is newly allocated and must be freed below, while &s only
                    // borrows from parameters. Storing an item in shown_ copies it.
                    g_variant_get(parameters, "(as&s)", &items, &startup);
                    const char* item = nullptr;
                    const std::lock_guard lock(bus->mutex_);
                    while (g_variant_iter_next(items, "&s", &item))
                        bus->shown_.emplace_back(item);
                    g_variant_iter_free(items);
                    // Answered after the items are stored, so a caller that waits for the reply
                    // finds them in shownItems.
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                nullptr, nullptr, {}
            };
            g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                node->interfaces[0], &table, this, nullptr, nullptr);
            // The name is requested after the object is registered; a call sent as soon as the
            // name appears then finds its method.
            GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
                -1, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
            // Set before the promise is fulfilled, so the constructing thread sees the loop when
            // the destructor later tests it. Calls that arrive before the loop runs wait in its
            // context.
            loop_ = g_main_loop_new(context, FALSE);
            ready.set_value();
            g_main_loop_run(loop_);
            g_main_loop_unref(loop_);
            g_dbus_node_info_unref(node);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        });
        // Also keeps the promise, which the thread holds by reference, alive until it has been
        // fulfilled.
        ready.get_future().wait();
    }

    pid_t daemon_ = -1;
    std::string oldAddress_;
    std::thread server_;
    // Stays null when no file manager is served, in which case the destructor has no thread to
    // stop.
    GMainLoop* loop_ = nullptr;
    // Guards shown_, which the server thread writes and the test thread reads.
    mutable std::mutex mutex_;
    std::vector<std::string> shown_;
};

// Each test starts with a fresh index of four documents, addressed by ids 1 to 4 in the order they
// are stored: a page with anchor p3, one without an HTML path, one whose file is missing and an
// XHTML page in the home folder. A document added between them would shift the ids the tests use.
class OpenTargets : public testing::Test {
protected:
    void SetUp() override
    {
        DesktopEntries::shared().clear();
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({ "notes", std::nullopt });
        IndexedTextDocument exported = page(0, "Launch plan", "x", "Work / Café Notes / Launch plan");
        exported.anchor = "p3";
        IndexedTextDocument unexported = page(1, "No page", "x", "Work");
        // The three forms of path are covered: relative to the data root here, absolute for the
        // missing page and starting with ~ for the XHTML one.
        store.upsertSource(source("nb/a"), parseInfo(), "Work/Café Notes/Café Notes.html", { exported }, {});
        store.upsertSource(source("nb/b"), parseInfo(), std::nullopt, { unexported }, {});
        IndexedTextDocument missing = page(0, "Missing", "x", "Work");
        store.upsertSource(source("nb/c"), parseInfo(), "/nowhere/missing.html", { missing }, {});
        IndexedTextDocument xhtml = page(0, "Strict", "x", "Work");
        xhtml.anchor = "page-2";
        store.upsertSource(source("nb/d"), parseInfo(), "~/pages/strict.xhtml", { xhtml }, {});
        writeText(pagePath, "<html></html>");
        writeText(home.path() / "pages" / "strict.xhtml", "<html/>");
    }

    // Without a fragment the document's own anchor applies; a given one, even if empty, takes its
    // place.
    std::optional<std::string> openAs(std::int64_t id, OpenTarget target,
        std::optional<std::string> fragment = {}, bool payloadOnly = false)
    {
        return OpenTargetService::open(id, index, dataRoot.path(), target, fragment, std::nullopt,
            std::nullopt, payloadOnly, files, desktop);
    }

    // Declared first so that the XDG variables are set before the GIO objects below are created.
    const DesktopEntries& entries = DesktopEntries::shared();
    TestSupport::TemporaryFolder dataRoot { "korvid-open" };
    TestSupport::TemporaryFolder home { "korvid-open-home" };
    // This path and the next are derived from dataRoot, so they must stay below it: members are
    // initialised in order of declaration.
    std::filesystem::path index = dataRoot.path() / "index" / "index.sqlite";
    std::filesystem::path pagePath = dataRoot.path() / "Work" / "Café Notes" / "Café Notes.html";
    TestFileManager files { home.path(), "/" };
    Platform::GioDesktopApplications applications;
    Platform::GioItemRevealer revealer;
    Platform::PosixProgramLauncher launcher;
    OpenTargetDesktop desktop { applications, revealer, launcher };
};

// Leaves the anchor off, so a test appends the one it expects. The encoding itself is checked
// against literal text in the first test.
std::string encodedURL(const std::filesystem::path& file)
{
    return OpenTargetService::fileURLString(file, std::nullopt);
}

} // namespace

TEST(OpenTargetService, FileURLsEncodeThePathAndAppendTheAnchorRaw)
{
    struct Case {
        const char* path;
        std::optional<std::string> anchor;
        const char* expected;
    };
    // One leading # in the anchor is accepted and not doubled, and a blank anchor adds nothing. In
    // the path, # ? and % must be escaped or they would be read as URL syntax, while the anchor
    // keeps even its space.
    const Case cases[] = {
        { "/data/a.html", "p3", "file:///data/a.html#p3" },
        { "/data/a.html", "#p3", "file:///data/a.html#p3" },
        { "/data/a.html", " \n", "file:///data/a.html" },
        { "/data/a.html", std::nullopt, "file:///data/a.html" },
        { "/d/Café Notes/x#1?%.html", "a b", "file:///d/Caf%C3%A9%20Notes/x%231%3F%25.html#a b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OpenTargetService::fileURLString(c.path, c.anchor), c.expected);
    }
    EXPECT_EQ(openTargetFromRawValue("finder"), OpenTarget::finder);
    EXPECT_EQ(openTargetFromRawValue("Finder"), std::nullopt);
}

TEST_F(OpenTargets, LookupFailuresNameTheDocument)
{
    EXPECT_THAT([&] { openAs(999, OpenTarget::system); },
        ThrowsMessage<OneNoteExportError>(StrEq("document id 999 not found in index")));
    // Asking for the payload alone does not excuse a missing path.
    for (const bool payloadOnly : { false, true })
        EXPECT_THAT([&] { openAs(2, OpenTarget::browser, std::nullopt, payloadOnly); },
            ThrowsMessage<OneNoteExportError>(StrEq("document 2 has no html_path")));
    EXPECT_THAT([&] { openAs(3, OpenTarget::finder); },
        ThrowsMessage<OneNoteExportError>(StrEq("HTML file not found: /nowhere/missing.html")));
}

TEST_F(OpenTargets, CopiedLinksEncodeSpacesAndAccents)
{
    const std::string url
        = "file://" + dataRoot.path().string() + "/Work/Caf%C3%A9%20Notes/Caf%C3%A9%20Notes.html#p3";
    EXPECT_EQ(OpenTargetService::copyURL(1, index, dataRoot.path(), files), url);
    EXPECT_EQ(
        OpenTargetService::copyMarkdownLink(1, index, dataRoot.path(), files), "[Launch plan](" + url + ")");
    // Copying a link does not need the page on disk, unlike opening it: the URL is the same after
    // the file is gone.
    std::filesystem::remove(pagePath);
    EXPECT_EQ(OpenTargetService::copyURL(1, index, dataRoot.path(), files), url);
}

TEST_F(OpenTargets, PayloadOnlyDescribesTheRequest)
{
    std::string expected = readText(std::string(KORVIDKIT_TEST_DATA) + "/search/open-payload.json.expected");
    std::string root = dataRoot.path().string();
    std::string escapedRoot;
    // The payload's JSON writes each slash as \/, so the root has to be escaped likewise before it
    // replaces the placeholder.
    for (const char c : root)
        escapedRoot += c == '/' ? std::string("\\/") : std::string(1, c);
    expected.replace(expected.find("@ROOT@"), 6, escapedRoot);
    const std::optional<std::string> payload = OpenTargetService::open(1, index, dataRoot.path(),
        OpenTarget::quorvane, std::nullopt, 42, "launch/plan", true, files, desktop);
    EXPECT_EQ(payload, expected);
    EXPECT_EQ(decodeQuorvaneOpenPayloadJson(*payload).metadata.offset, 42);
    // An empty fragment suppresses the stored anchor p3 instead of falling back to it.
    const std::optional<std::string> bare = openAs(1, OpenTarget::system, "", true);
    EXPECT_EQ(decodeQuorvaneOpenPayloadJson(*bare).metadata.fragment, std::nullopt);
    // record("") ends in a slash, so its parent is the records folder itself. Its being empty
    // shows that no desktop entry was started.
    EXPECT_TRUE(std::filesystem::is_empty(entries.record("").parent_path()));
}

TEST_F(OpenTargets, SystemHandsTheUrlOrThePathByWhatTheEntryTakes)
{
    // The fragment given here replaces the stored p3.
    openAs(1, OpenTarget::system, "#p9");
    EXPECT_EQ(awaitRecord(entries.record("htmlurl")), encodedURL(pagePath) + "#p9\n/dev/null\n/dev/null\n");
    // This entry takes %f, so it receives the resolved path, without the anchor page-2.
    openAs(4, OpenTarget::system);
    EXPECT_EQ(awaitRecord(entries.record("htmlfile")),
        (home.path() / "pages" / "strict.xhtml").string() + "\n/dev/null\n/dev/null\n");
    // Programs started through GIO must be reaped as well, even though opening does not wait for
    // them.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(OpenTargets, BrowserGetsTheUrlWithItsAnchor)
{
    // The handler for https is the one that runs, although the URL it receives is a file URL.
    openAs(1, OpenTarget::browser);
    EXPECT_EQ(awaitRecord(entries.record("browser")), encodedURL(pagePath) + "#p3\n/dev/null\n/dev/null\n");
}

TEST_F(OpenTargets, FinderAsksTheFileManagerOrOpensTheFolder)
{
    {
        // The file manager is given the page's URL without the anchor, since it selects a file and
        // not a place within it.
        PrivateSessionBus bus(true);
        openAs(1, OpenTarget::finder);
        EXPECT_EQ(bus.shownItems(), std::vector<std::string> { encodedURL(pagePath) });
    }
    {
        // Nobody owns the file manager's name on this bus, so the page's folder is opened with the
        // inode/directory entry instead.
        PrivateSessionBus bus(false);
        openAs(1, OpenTarget::finder);
        EXPECT_EQ(awaitRecord(entries.record("folder")),
            pagePath.parent_path().string() + "\n/dev/null\n/dev/null\n");
    }
}

TEST_F(OpenTargets, QuorvaneStatusesBecomeMessages)
{
    const TestSupport::TemporaryFolder bin("korvid-bin");
    const std::filesystem::path args = bin.path() / "args";
    struct Case {
        const char* script;
        const char* message; // none: success
    };
    // Exit status 2 means rejected arguments, and text on standard error replaces the general
    // explanation. Another failing status is reported with its number. A program still running,
    // like the sleep, counts as launched.
    const Case cases[] = {
        { "exit 2", "Quorvane rejected the launch arguments (exit 2 \u2014 bad arguments)" },
        { "echo 'unknown option' >&2; exit 2", "Quorvane rejected the launch arguments: unknown option" },
        { "echo 'bad flag' >&2; exit 1", "Quorvane launch failed (exit 1): bad flag" },
        { "exit 0", nullptr },
        { "exec sleep 3", nullptr },
    };
    // The relative folder comes first and has to be passed over for the search to reach the
    // script.
    const ScopedEnvironment path("PATH", "relative/bin:" + bin.path().string() + ":/usr/bin:/bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The arguments are recorded before the case's own command runs, so they are there even
        // when it fails.
        writeText(bin.path() / "quorvane",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + args.string() + "\n" + c.script + "\n", true);
        const auto start = std::chrono::steady_clock::now();
        if (c.message)
            EXPECT_THAT([&] { openAs(1, OpenTarget::quorvane); },
                ThrowsMessage<OneNoteExportError>(StrEq(c.message)));
        else
            EXPECT_EQ(openAs(1, OpenTarget::quorvane), std::nullopt);
        // The limit equals the length of the sleep: waiting for that program to end would exceed
        // it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(readText(args), "--input-file\n" + pagePath.string() + "\n--mode\nhtml\n--fragment\np3\n");
    }
    // The one still running is reaped once it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    // The pause of 3.5 seconds outlasts the sleep of 3, so a child that nobody waited for would be
    // a zombie by now.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(OpenTargets, AQuorvaneInTheCallersFolderIsNeverRun)
{
    const TestSupport::TemporaryFolder here("korvid-here");
    // If run, the script leaves its mark in the current folder, which is this one.
    writeText(here.path() / "quorvane", "#!/bin/sh\ntouch planted-ran\n", true);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(here.path());
    // Two relative entries, one of them the current folder, and an absolute one that does not
    // exist: none may yield a program.
    const ScopedEnvironment path("PATH", ".:quorvane-dir:/nonexistent");
    EXPECT_THAT([&] { openAs(1, OpenTarget::quorvane); },
        ThrowsMessage<OneNoteExportError>(StrEq(
            "Quorvane not found \u2014 install Quorvane.app to /Applications or add Quorvane to PATH")));
    // Restored before the temporary folder goes out of scope, so later tests do not run from a
    // removed one.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(here.path() / "planted-ran"));
}
