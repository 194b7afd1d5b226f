#include "KorvidKit/Indexing/KorvidPaths.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "TemporaryFolder.h"
#include "TestFileManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using KorvidPaths::ResolvedDataPaths;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(KorvidPaths, OverridesDecideTheLayout)
{
    const TestFileManager files("/home/u", "/work");
    const ScopedEnvironment data("KORVID_DATA", "/ignored");
    struct Case {
        std::optional<std::filesystem::path> index;
        std::optional<std::filesystem::path> html;
        ResolvedDataPaths expected;
    };
    const Case cases[] = {
        { "/x/data/index/index.sqlite", std::nullopt,
            { "/x/data", "/x/data/index/index.sqlite", "/x/data" } },
        { "/x/other/my.sqlite", std::nullopt, { "/x/other", "/x/other/my.sqlite", "/x/other" } },
        { "/x/data/index/index.sqlite", "/y/html", { "/y/html", "/x/data/index/index.sqlite", "/y/html" } },
        { std::nullopt, "/y/html", { "/y/html", "/y/html/index/index.sqlite", "/y/html" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.indexURL.string());
        EXPECT_EQ(KorvidPaths::resolveDataPaths(c.index, c.html, files), c.expected);
    }
    EXPECT_EQ(KorvidPaths::resolveIndexURL("/a/b.sqlite", files), "/a/b.sqlite");
    EXPECT_EQ(KorvidPaths::indexURL("/z"), "/z/index/index.sqlite");
}

TEST(KorvidPaths, DataVariableIsExpandedAndStandardised)
{
    const TestFileManager files("/home/u", "/work/here");
    struct Case {
        const char* value;
        std::filesystem::path root;
    };
    const Case cases[] = {
        { "~", "/home/u" },
        { " ~/corpus \n", "/home/u/corpus" },
        { "rel/../data/", "/work/here/data" },
        { "/abs/./x//y/..", "/abs/x" },
        { "~other/x", "/work/here/~other/x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedEnvironment data("KORVID_DATA", c.value);
        EXPECT_EQ(KorvidPaths::resolveDataPaths(std::nullopt, std::nullopt, files),
            (ResolvedDataPaths { c.root, c.root / "index" / "index.sqlite", c.root }));
    }
}

TEST(KorvidPaths, TheHomeFolderServesOnlyWhenItsDataFolderExists)
{
    const TestSupport::TemporaryFolder home("korvid-home");
    const TestFileManager files(home.path(), "/");
    const ScopedEnvironment data("KORVID_DATA", "   ");
    EXPECT_THAT([&] { KorvidPaths::resolveDataPaths(std::nullopt, std::nullopt, files); },
        ThrowsMessage<OneNoteExportError>(StrEq("no data home configured \u2014 use --index / --html-export, "
                                                "set KORVID_DATA, or create ~/.korvid")));
    std::filesystem::create_directory(home.path() / ".korvid");
    EXPECT_EQ(KorvidPaths::resolveDataPaths(std::nullopt, std::nullopt, files).indexURL,
        home.path() / ".korvid" / "index" / "index.sqlite");
}
