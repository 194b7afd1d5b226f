/*
 * Pins the texts, rules and fallbacks of the helpers around the editor window: shell aliases, path
 * breadcrumbs, settings values, launch defaults, command observers and the wording of keys and
 * tools. Most tests are tables that feed values to a function and compare its answer. The alias
 * tests work on real files instead: their fixture builds a temporary home with an executable in
 * it, and each call to installer() makes a new installer for that home, so an install learns of an
 * earlier one only through what is on disk.
 */
#include "QuorvaneTestSupport.h"

#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Editor/Snippets.h"
#include "Quorvane/Core/Inspectors/PathBreadcrumb.h"
#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Settings/SettingsValues.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Shell/ShellAliasInstaller.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Binary mode leaves line endings as they are. A file that cannot be opened reads as empty text,
// so a check for existence has to be made separately.
QString text(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return QString::fromStdString(std::string((std::istreambuf_iterator<char>(stream)), {}));
}

class ShellAliasInstallerTest : public testing::Test {
protected:
    ShellAliasInstallerTest()
    {
        // An executable to point the aliases at.
        executable_ = home_.path() / "bin" / "quorvane";
        // Has to come first, since opening a stream for writing does not create missing folders.
        std::filesystem::create_directories(executable_.parent_path());
        std::ofstream(executable_) << "#!/bin/sh\n";
        // A newly created file has no execute permission, so it is set here.
        std::filesystem::permissions(executable_, std::filesystem::perms::owner_all);
    }

    // The fixed date makes the dated comment line predictable. The fixture's executable is the
    // sole candidate listed, so a copy installed on the machine cannot change the outcome.
    ShellAliasInstaller installer(const QString& shell = u"/bin/zsh"_s) const
    {
        return ShellAliasInstaller({ QString::fromStdString(home_.path().string()), shell,
            { QString::fromStdString(executable_.string()) }, QDate(2026, 3, 1) });
    }
    std::filesystem::path rc(const char* name = ".zshrc") const { return home_.path() / name; }
    QString executable() const { return QString::fromStdString(executable_.string()); }

    // Declared before executable_ and filled in before the constructor body, which builds its
    // paths from it.
    TestSupport::TemporaryFolder home_ { "quorvane-aliases" };
    std::filesystem::path executable_;
};

} // namespace

TEST_F(ShellAliasInstallerTest, StatusFollowsTheDefinedAliases)
{
    struct Case {
        const char* contents;
        const char* status;
    };
    // An alias counts by name, whatever it points to. Leading blanks, CRLF, a missing final
    // newline and U+2028 as a line break are all accepted, whereas a space before the equals sign
    // or a leading # means the line defines nothing.
    const Case cases[] = {
        { "", "Adds quorvane and qv to ~/.zshrc." },
        { "alias quorvane='/x'\nalias qv='/x'\n", "quorvane and qv are already present in ~/.zshrc." },
        { "alias qv='/x'\n", "Missing from ~/.zshrc: quorvane." },
        { "  \talias quorvane='/x'  \r\nalias qv='/x'", "quorvane and qv are already present in ~/.zshrc." },
        { "alias quorvane = '/x'\n#alias qv='/x'\n", "Adds quorvane and qv to ~/.zshrc." },
        { "alias quorvane='/x'\u2028alias qv='/x'", "quorvane and qv are already present in ~/.zshrc." },
        // Not UTF-8: read as defining nothing.
        { "alias quorvane='/x'\n\xff\xfe\n", "Adds quorvane and qv to ~/.zshrc." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the status is read. Binary mode keeps the \r and the invalid bytes as written.
        std::ofstream(rc(), std::ios::binary | std::ios::trunc) << c.contents;
        EXPECT_EQ(installer().currentStatus().toStdString(), c.status);
    }
    // A file that does not exist gives the same status as an empty one.
    std::filesystem::remove(rc());
    EXPECT_EQ(installer().currentStatus(), u"Adds quorvane and qv to ~/.zshrc."_s);
}

TEST_F(ShellAliasInstallerTest, InstallCreatesTheFileThenAddsNothingTheSecondTime)
{
    EXPECT_EQ(installer().install(),
        u"Added quorvane and qv to ~/.zshrc. Open a new terminal or run source ~/.zshrc."_s);
    // The block opens with a newline even in a new file, and both aliases point at the same
    // executable.
    const QString expected
        = u"\n# Quorvane CLI aliases (added 2026-03-01)\nalias quorvane='%1'\nalias qv='%1'\n"_s.arg(
            executable());
    EXPECT_EQ(text(rc()), expected);
    // The second run finds both names defined and leaves every byte alone, so no second dated
    // comment appears.
    EXPECT_EQ(installer().install(), u"quorvane and qv are already present in ~/.zshrc."_s);
    EXPECT_EQ(text(rc()), expected);
    EXPECT_FALSE(std::filesystem::exists(home_.path() / ".bashrc"));
}

TEST_F(ShellAliasInstallerTest, InstallAppendsOnlyWhatIsMissing)
{
    // This file has no final newline. The newline that opens the block ends the qv line, so no
    // blank line comes between them; after a file ending in a newline, the same character makes a
    // blank line. The existing qv keeps its old target.
    std::ofstream(rc()) << "export A=1\nalias qv='/old'";
    EXPECT_EQ(
        installer().install(), u"Added quorvane to ~/.zshrc. Open a new terminal or run source ~/.zshrc."_s);
    EXPECT_EQ(text(rc()),
        u"export A=1\nalias qv='/old'\n# Quorvane CLI aliases (added 2026-03-01)\n"
        u"alias quorvane='%1'\n"_s.arg(executable()));
}

TEST_F(ShellAliasInstallerTest, AnApostropheInThePathIsQuotedForTheShell)
{
    // Nothing can be escaped inside single quotes in a shell. The apostrophe therefore closes the
    // quotes, is added as \' and opens them again, turning Bob's into Bob'\''s; the C++ literal
    // doubles the backslash.
    EXPECT_EQ(
        ShellAliasInstaller::aliasBlock({ u"qv"_s }, u"/opt/Bob's Apps/quorvane"_s, QDate(2025, 12, 31)),
        u"\n# Quorvane CLI aliases (added 2025-12-31)\nalias qv='/opt/Bob'\\''s Apps/quorvane'\n"_s);
}

TEST_F(ShellAliasInstallerTest, BashUsersGetTheirBashrc)
{
    // The startup file is chosen from the shell's path: bash gives .bashrc and zsh gives .zshrc.
    EXPECT_EQ(installer(u"/usr/bin/bash"_s).currentStatus(), u"Adds quorvane and qv to ~/.bashrc."_s);
    EXPECT_EQ(installer(u"/usr/bin/bash"_s).install(),
        u"Added quorvane and qv to ~/.bashrc. Open a new terminal or run source ~/.bashrc."_s);
    EXPECT_TRUE(std::filesystem::exists(rc(".bashrc")));
    EXPECT_FALSE(std::filesystem::exists(rc()));
    // The aliases now in .bashrc do not count for zsh, since the status looks at the file of the
    // given shell alone.
    EXPECT_EQ(installer(u"/bin/zsh"_s).currentStatus(), u"Adds quorvane and qv to ~/.zshrc."_s);
}

TEST_F(ShellAliasInstallerTest, NoExecutableWritesNothing)
{
    // The failure message names the usual places, not the candidate path passed in here.
    const ShellAliasInstaller missing({ QString::fromStdString(home_.path().string()), u"/bin/zsh"_s,
        { u"/nonexistent/quorvane"_s }, QDate(2026, 3, 1) });
    EXPECT_EQ(missing.install(),
        u"Could not update ~/.zshrc: Quorvane executable was not found in /usr/local/bin, "
        u"/usr/bin or the running program."_s);
    // The executable is looked for before the startup file is touched, so a failure does not leave
    // an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(rc()));
}

TEST_F(ShellAliasInstallerTest, ALiveLinkStaysALinkAndADanglingOneIsRefused)
{
    const std::filesystem::path target = home_.path() / "dotfiles" / "zshrc";
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target) << "# mine\n";
    std::filesystem::create_symlink(target, rc());
    EXPECT_EQ(installer().install(),
        u"Added quorvane and qv to ~/.zshrc. Open a new terminal or run source ~/.zshrc."_s);
    // The block has to be appended through the link. Writing a new file and renaming it over this
    // path would replace the link with a plain file and leave the user's real file unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(rc()));
    EXPECT_TRUE(text(target).startsWith(u"# mine\n\n# Quorvane CLI aliases"_s));

    // The link now points at nothing. Opening it for appending would create the target, so install
    // has to notice this beforehand, and the last check confirms that no target appeared.
    std::filesystem::remove(target);
    const QString message = installer().install();
    // Compared by its beginning only, because the rest depends on the temporary folder's path.
    EXPECT_TRUE(message.startsWith(u"Could not update ~/.zshrc: ~/.zshrc is a symbolic link to "_s))
        << message.toStdString();
    EXPECT_TRUE(std::filesystem::is_symlink(rc()));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ShellAliasInstallerTest, AnUnwritableStartupFileGivesTheFailureMessage)
{
    // A folder where the file should be: no user, root included, can append to it.
    std::filesystem::create_directory(rc());
    EXPECT_EQ(installer().install(), u"Could not update ~/.zshrc: Is a directory"_s);
    std::filesystem::remove(rc());
    // A write that fails part-way is reported, not counted as added.
    if (std::filesystem::exists("/dev/full")) {
        // The target exists, so the link is not refused as dangling; the open succeeds and the
        // write itself fails.
        std::filesystem::create_symlink("/dev/full", rc());
        EXPECT_EQ(installer().install(), u"Could not update ~/.zshrc: No space left on device"_s);
        std::filesystem::remove(rc());
    }
    // Permission bits do not stop root from writing, so the read-only case below could not fail
    // for it.
    if (::geteuid() == 0)
        return;
    std::ofstream(rc()) << "# read-only\n";
    std::filesystem::permissions(rc(), std::filesystem::perms::owner_read);
    EXPECT_EQ(installer().install(), u"Could not update ~/.zshrc: Permission denied"_s);
    // The failed install must leave the old contents whole.
    EXPECT_EQ(text(rc()), u"# read-only\n"_s);
}

TEST(PathBreadcrumb, RelativePathOnlyBelowTheBase)
{
    struct Case {
        const char* base;
        const char* target;
        std::optional<QString> expected;
    };
    // A match must end at a folder boundary: /home/anna starts with the text /home/ann but is not
    // below it. The base itself gives no value rather than an empty path, a trailing slash on the
    // base makes no difference, and ".." is resolved first, so x/../b.txt becomes b.txt.
    const Case cases[] = {
        { "/home/ann", "/home/ann/Documents/a.txt", u"Documents/a.txt"_s },
        { "/home/ann/", "/home/ann/a.txt", u"a.txt"_s },
        { "/home/ann", "/home/ann", std::nullopt },
        { "/home/ann", "/home/anna/a.txt", std::nullopt },
        { "/home/ann", "/etc/hosts", std::nullopt },
        { "/", "/etc/hosts", u"etc/hosts"_s },
        { "/home/ann", "/home/ann/x/../b.txt", u"b.txt"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.target);
        EXPECT_EQ(PathBreadcrumb::relativePath(QUrl::fromLocalFile(QString::fromUtf8(c.base)),
                      QUrl::fromLocalFile(QString::fromUtf8(c.target))),
            c.expected);
    }
}

TEST(PathBreadcrumb, SegmentsAndMenu)
{
    const QUrl file = QUrl::fromLocalFile(u"/home/ann/notes/a b.md"_s);
    // Each segment pairs the name shown with the full path down to that point; for the root both
    // are "/".
    const std::vector<PathBreadcrumb::Segment> expected { { u"/"_s, u"/"_s }, { u"home"_s, u"/home"_s },
        { u"ann"_s, u"/home/ann"_s }, { u"notes"_s, u"/home/ann/notes"_s },
        { u"a b.md"_s, u"/home/ann/notes/a b.md"_s } };
    EXPECT_EQ(PathBreadcrumb::segments(file), expected);
    EXPECT_EQ(PathBreadcrumb::toolTip(file),
        u"File: /home/ann/notes/a b.md\nClick the file name to copy the full path, or click the breadcrumb "
        u"for "
        u"open/reveal/copy options."_s);
    // Without a file the tool tip is empty.
    EXPECT_EQ(PathBreadcrumb::toolTip(std::nullopt), QString());

    using Action = PathBreadcrumb::MenuEntry::Action;
    // Flattens each entry to "title=text" and a separator to "-", so one list comparison covers
    // order, titles and copied texts. Entries that copy nothing end in a bare "=".
    const auto titles = [](const std::vector<PathBreadcrumb::MenuEntry>& entries) {
        QStringList list;
        for (const PathBreadcrumb::MenuEntry& entry : entries)
            list.append(entry.action == Action::separator ? u"-"_s : entry.title + u"="_s + entry.text);
        return list;
    };
    // With "/" as the working folder, the relative path is the full path without its leading
    // slash.
    EXPECT_EQ(titles(PathBreadcrumb::menuEntries(file, u"/home/ann"_s, u"/"_s)),
        (QStringList { u"Open File="_s, u"Reveal in File Manager="_s, u"-"_s,
            u"Copy Full Path=/home/ann/notes/a b.md"_s, u"Copy File Name=a b.md"_s,
            u"Copy Folder Path=/home/ann/notes"_s, u"Copy Path Relative to Home=notes/a b.md"_s,
            u"Copy Path Relative to Current Directory=home/ann/notes/a b.md"_s }));
    // Outside the home folder, and the working folder elsewhere: neither relative item.
    EXPECT_EQ(
        titles(PathBreadcrumb::menuEntries(QUrl::fromLocalFile(u"/srv/x.txt"_s), u"/home/ann"_s, u"/tmp"_s)),
        (QStringList { u"Open File="_s, u"Reveal in File Manager="_s, u"-"_s, u"Copy Full Path=/srv/x.txt"_s,
            u"Copy File Name=x.txt"_s, u"Copy Folder Path=/srv"_s }));
}

TEST(SettingsValues, ReadsTheStoredDefaultsAsTheFormShowsThem)
{
    struct Case {
        std::optional<QVariant> stored;
        AppMode expected;
    };
    // Case is ignored and unknown names fall back to automatic. HEX shows as plain in the form,
    // although the launch defaults keep it as hex.
    const Case cases[] = {
        { std::nullopt, AppMode::automatic },
        { QVariant(u"HEX"_s), AppMode::plain },
        { QVariant(u"json"_s), AppMode::json },
        { QVariant(u"Markdown"_s), AppMode::markdown },
        { QVariant(u"nonsense"_s), AppMode::automatic },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toString().toStdString() : "(none)");
        EXPECT_EQ(SettingsValues::defaultModeFromStored(c.stored), c.expected);
    }
    QuorvaneTesting::FakeSettingsStore store;
    CommandBus bus;
    // An unknown output name is passed on as stored, not replaced by a default;
    // LaunchDefaults::read drops the same word.
    store.values.insert(SettingsKeys::defaultOutput, u"sometimes"_s);
    store.values.insert(SettingsKeys::syntaxHighlighting, false);
    const SettingsValues values
        = SettingsValues::read(WindowSettings(store, bus), store, RecentFiles(store), u"status"_s);
    EXPECT_EQ(values.defaultOutput, u"sometimes"_s);
    EXPECT_FALSE(values.syntaxHighlighting);
    // Nothing is stored for this key, so true is the default.
    EXPECT_TRUE(values.alwaysOnTop);
    EXPECT_EQ(values.defaultMode, AppMode::automatic);
    EXPECT_EQ(values.recentCount, 0);
    // The store passed as second argument is empty here while the window settings still use the
    // filled one. Getting copyOnly shows that the output setting is read from that second
    // argument.
    EXPECT_EQ(SettingsValues::read(
                  WindowSettings(store, bus), QuorvaneTesting::FakeSettingsStore(), RecentFiles(store), {})
                  .defaultOutput,
        u"copyOnly"_s);
}

TEST(SettingsValues, ContentHeightRule)
{
    struct Case {
        double fitting;
        std::optional<double> visible;
        int expected;
    };
    // The rows fit this rule: raise the fitting height to at least 420, then cap it at 80% of the
    // visible height, or at 720 when that is unknown; the cap itself is never below 360. So 900 on
    // 1080 gives 864, and 700 on 400 gives 360 because 320 is too low. On a height of 500 the cap
    // of 400 wins over the 420 minimum.
    const Case cases[] = {
        { 700, 500, 400 },
        { 300, 1080, 420 },
        { 700, 1080, 700 },
        { 900, 1080, 864 },
        { 700, 400, 360 },
        { 1000, std::nullopt, 720 },
        { 0, std::nullopt, 420 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fitting);
        EXPECT_EQ(SettingsValues::contentHeight(c.fitting, c.visible), c.expected);
    }
}

TEST(LaunchDefaults, ApplyOnlyWhereTheCommandLineNamesNone)
{
    using InvocationParser::LaunchDefaults;
    // The mode name is stored in lower case, whatever its case in the settings.
    EXPECT_EQ(LaunchDefaults::read(QVariant(u"HEX"_s), QVariant(u"pasteBack"_s)),
        (LaunchDefaults { u"hex"_s, OutputBehavior::pasteBack }));
    // A stored "auto" counts as no default at all, just like an unknown or missing name.
    EXPECT_EQ(LaunchDefaults::read(QVariant(u"auto"_s), QVariant(u"sometimes"_s)), LaunchDefaults {});
    EXPECT_EQ(LaunchDefaults::read(QVariant(u"nonsense"_s), std::nullopt), LaunchDefaults {});
    EXPECT_EQ(LaunchDefaults::read(std::nullopt, std::nullopt), LaunchDefaults {});

    // Both values differ from the built-in auto and copyOnly, so the parses below show which
    // source won.
    const LaunchDefaults defaults { u"markdown"_s, OutputBehavior::viewOnly };
    const auto input = [] {
        const QByteArray bytes = "# x";
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    // The command line names neither mode nor output, so both defaults apply.
    const InvocationPayload taken
        = InvocationParser::parse({ u"quorvane"_s, u"--input-stdin"_s }, input, defaults);
    EXPECT_EQ(taken.mode, u"markdown"_s);
    EXPECT_EQ(taken.outputBehavior, OutputBehavior::viewOnly);

    // Flags on the command line win over both defaults.
    const InvocationPayload named = InvocationParser::parse(
        { u"quorvane"_s, u"--input-stdin"_s, u"--mode"_s, u"json"_s, u"--output-behavior"_s, u"pasteBack"_s },
        input, defaults);
    EXPECT_EQ(named.mode, u"json"_s);
    EXPECT_EQ(named.outputBehavior, OutputBehavior::pasteBack);

    // With no defaults either, the built-in values remain.
    const InvocationPayload none = InvocationParser::parse({ u"quorvane"_s, u"--input-stdin"_s }, input, {});
    EXPECT_EQ(none.mode, u"auto"_s);
    EXPECT_EQ(none.outputBehavior, OutputBehavior::copyOnly);

    const auto payload = [] {
        const QByteArray bytes = R"({"sourceText":"x","mode":"plain","outputBehavior":"copyOnly"})";
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    // A payload brings its own mode and output, and the defaults must not replace them.
    const InvocationPayload carried
        = InvocationParser::parse({ u"quorvane"_s, u"--payload-stdin"_s }, payload, defaults);
    EXPECT_EQ(carried.mode, u"plain"_s);
    EXPECT_EQ(carried.outputBehavior, OutputBehavior::copyOnly);
}

TEST(CommandBus, KnowsWhichNamesAreObserved)
{
    CommandBus bus;
    int changes = 0;
    QObject::connect(&bus, &CommandBus::observersChanged, &bus, [&changes] { ++changes; });
    EXPECT_FALSE(bus.isObserved(u"QuorvaneMenuReloadFile"));
    {
        // The inner scope ends the observer's life. Its destruction alone has to remove the
        // observation, as nothing here unsubscribes.
        QObject observer;
        bus.observe(u"QuorvaneMenuReloadFile", &observer, [](const CommandNotification&) {});
        EXPECT_TRUE(bus.isObserved(u"QuorvaneMenuReloadFile"));
        EXPECT_FALSE(bus.isObserved(u"QuorvaneMenuReloadAsBinary"));
    }
    EXPECT_FALSE(bus.isObserved(u"QuorvaneMenuReloadFile"));
    // One change for the observe call and one for the observer's destruction.
    EXPECT_EQ(changes, 2);
}

// Keys read as the menus show them here, and no text sends the user to another desktop's tools.
TEST(UserTexts, NameTheKeysAndToolsOfThisDesktop)
{
    // The usage checks below go by line number, so a line added above them shifts them all.
    // value() gives an empty string past the end, so a shortened text fails the comparison instead
    // of stopping the run.
    const QStringList usage = InvocationParser::usageText().split(u'\n');
    const std::vector<Snippet>& keys = Snippets::zephkeys();
    // 300 times 1,048,576 bytes is exactly 300 MiB, above the 256 MiB limit that the message
    // names.
    const QString refusal = binaryRefusalMessage(QUrl::fromLocalFile(u"/data/huge.bin"_s), 300 * 1'048'576LL);
    struct Case {
        QString shown;
        QString expected;
    };
    const Case cases[] = {
        { usage.value(40), u"  Ctrl+O        Open File"_s },
        { usage.value(41), u"  Ctrl+S        Save (writes back to the originating file, if any)"_s },
        { usage.value(42), u"  Ctrl+Shift+S  Save As\u2026"_s },
        { usage.value(43), u"  Ctrl+Return   Apply Transform (operates on the selection, if any)"_s },
        { keys[0].name, u"Ctrl+C \u2014 copy"_s },
        { keys[1].name, u"Ctrl+V \u2014 paste"_s },
        { keys[2].name, u"Ctrl+X \u2014 cut"_s },
        { keys[3].name, u"Ctrl+A \u2014 select all"_s },
        { keys[4].name, u"Ctrl+Z \u2014 undo"_s },
        { keys[5].name, u"Ctrl+Shift+Z \u2014 redo"_s },
        { keys[6].name, u"Ctrl+S \u2014 save"_s },
        { keys[7].name, u"Ctrl+F \u2014 find"_s },
        { refusal,
            u"Refusing to open huge.bin \u2014 300 MiB exceeds Quorvane's 256 MiB binary limit. "
            u"Use a dedicated hex editor."_s },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
    // Widens the check from the picked lines to the whole usage text, the refusal and the snippet
    // names of each mode.
    QStringList everyText = usage;
    everyText << refusal;
    for (const AppMode mode : allAppModes)
        for (const Snippet& snippet : snippets(mode))
            everyText << snippet.name;
    for (const QString& text : everyText) {
        // The escapes are the macOS symbols for Command, Option, Shift and Control, followed by
        // the Return symbol.
        for (const QString& glyph :
            { u"\u2318"_s, u"\u2325"_s, u"\u21E7"_s, u"\u2303"_s, u"\u23CE"_s, u"Hex Fiend"_s })
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    }
}
