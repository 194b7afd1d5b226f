#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Indexing/OneNoteSectionCatalog.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace KorvidKit;
using namespace std::chrono;

namespace {

void touch(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::optional<sys_seconds> dateOf(int year, unsigned month, unsigned dayOfMonth)
{
    return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(dayOfMonth));
}

struct Summary {
    std::string notebook;
    std::string path;
    std::string title;
    std::optional<sys_seconds> date;
    bool operator==(const Summary&) const = default;
};

std::vector<Summary> scanned(const std::filesystem::path& root)
{
    std::vector<Summary> out;
    for (const OneNoteSectionSource& source : OneNoteSectionCatalog::scan(root, Platform::LocalFileManager()))
        out.push_back({ source.notebookName, source.sectionPath, source.sectionTitle, source.sourceDate });
    return out;
}

} // namespace

// The suite runs with TZ=UTC, so a date is the start of that day in UTC.
TEST(OneNoteSectionCatalog, ReadsTitlesAndDatesFromFileNames)
{
    struct Case {
        std::string file;
        Summary expected;
    };
    const Case cases[] = {
        { "Work/Projects/Alpha (On 3-5-24).one", { "Work", "Projects/Alpha", "Alpha", dateOf(2024, 3, 5) } },
        { "Work/Alpha.one", { "Work", "Alpha", "Alpha", std::nullopt } },
        { "Work/Alpha (On 12-31-9).one",
            { "Work", "Alpha (On 12-31-9)", "Alpha (On 12-31-9)", std::nullopt } },
        { "Work/A (On 1-2-20) (On 3-4-21).one",
            { "Work", "A (On 1-2-20)", "A (On 1-2-20)", dateOf(2021, 3, 4) } },
        { "Work/Alpha (On 3-5-24).ONE", { "Work", "Alpha (On 3-5-24)", "Alpha (On 3-5-24)", std::nullopt } },
        { "Work/Plan (On 13-1-24).one", { "Work", "Plan", "Plan", dateOf(2025, 1, 1) } },
        { "Work/Digits (On \xD9\xA3-5-24).one", { "Work", "Digits", "Digits", dateOf(2023, 12, 5) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TestSupport::TemporaryFolder folder("catalog");
        touch(folder.path() / c.file);
        EXPECT_EQ(scanned(folder.path()), std::vector<Summary> { c.expected });
    }
}

TEST(OneNoteSectionCatalog, KeepsTheNewestCopyInNotebookOrder)
{
    const TestSupport::TemporaryFolder folder("catalog");
    const std::filesystem::path root = folder.path();
    EXPECT_TRUE(scanned(root).empty());
    touch(root / "Loose.one");
    touch(root / ".hidden/Notes.one");
    touch(root / "Beta/Notes (On 3-5-24).one");
    touch(root / "Beta/Notes (On 12-1-23).one");
    touch(root / "Beta/Undated.one");
    touch(root / "Beta/Undated (On 1-2-20).one");
    touch(root / "Beta/b/Notes.one");
    touch(root / "Beta/a/Zed.one");
    touch(root / "Beta/.git/Inside.one");
    touch(root / "Beta/Contents.onetoc2");
    touch(root / "alpha/Notes.one");
    const std::vector<Summary> expected {
        { "alpha", "Notes", "Notes", std::nullopt },
        { "Beta", "a/Zed", "Zed", std::nullopt },
        { "Beta", "b/Notes", "Notes", std::nullopt },
        { "Beta", "Notes", "Notes", dateOf(2024, 3, 5) },
        { "Beta", "Undated", "Undated", dateOf(2020, 1, 2) },
    };
    EXPECT_EQ(scanned(root), expected);
}

TEST(OneNoteSectionCatalog, FollowsNoLinkedFolder)
{
    const TestSupport::TemporaryFolder folder("catalog");
    const std::filesystem::path root = folder.path();
    touch(root / "Book/Real.one");
    touch(root / "Outside/Foreign.one");
    std::filesystem::create_directory_symlink(root / "Book", root / "Book/Self");
    std::filesystem::create_directory_symlink(root, root / "Book/Root");
    std::filesystem::create_symlink(root / "Outside/Foreign.one", root / "Book/Linked.one");
    const std::vector<Summary> found = scanned(root);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].path, "Linked");
    EXPECT_EQ(found[1].path, "Real");
    EXPECT_EQ(found[2].notebook, "Outside");
}

TEST(OneNoteSectionCatalog, FailsOnAMissingFolderOrAFile)
{
    const TestSupport::TemporaryFolder folder("catalog");
    const std::filesystem::path missing = folder.path() / "missing";
    try {
        OneNoteSectionCatalog::scan(missing, Platform::LocalFileManager());
        ADD_FAILURE() << "no error";
    } catch (const OneNoteExportError& error) {
        EXPECT_EQ(error.errorCase(), OneNoteExportError::Case::sourcesNotFound);
        EXPECT_EQ(std::string(error.what()), "OneNote sources directory not found: " + missing.string());
    }
    touch(folder.path() / "file");
    EXPECT_THROW(OneNoteSectionCatalog::scan(folder.path() / "file", Platform::LocalFileManager()),
        std::filesystem::filesystem_error);
}

TEST(OneNoteSectionCatalog, AnUnreadableFolderEndsTheScan)
{
    const TestSupport::TemporaryFolder folder("catalog");
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    touch(folder.path() / "root/Book/Locked/Notes.one");
    std::filesystem::permissions(folder.path() / "root/Book/Locked", std::filesystem::perms::none);
    EXPECT_THROW(OneNoteSectionCatalog::scan(folder.path() / "root", Platform::LocalFileManager()),
        std::filesystem::filesystem_error);
    std::filesystem::permissions(folder.path() / "root/Book/Locked", std::filesystem::perms::owner_all);
}
