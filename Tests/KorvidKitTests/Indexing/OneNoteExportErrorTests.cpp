#include "KorvidKit/Indexing/OneNoteExportError.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace KorvidKit;

TEST(OneNoteExportError, EachCaseDescribesItselfAndKeepsItsPayload)
{
    using Case = OneNoteExportError::Case;
    struct Example {
        OneNoteExportError error;
        Case errorCase;
        std::optional<std::string> payload;
        std::string description;
    };
    const Example examples[] = {
        { OneNoteExportError::sourcesNotFound("/tmp/Notebooks "), Case::sourcesNotFound, "/tmp/Notebooks ",
            "OneNote sources directory not found: /tmp/Notebooks " },
        { OneNoteExportError::sourcesNotFound(""), Case::sourcesNotFound, "",
            "OneNote sources directory not found: " },
        { OneNoteExportError::sqlite("step: database is locked"), Case::sqlite, "step: database is locked",
            "sqlite: step: database is locked" },
        { OneNoteExportError::sqlite(""), Case::sqlite, "", "sqlite: " },
        // A message that looks like another case's is not prefixed again.
        { OneNoteExportError::exportFailed("sqlite: no such table"), Case::exportFailed,
            "sqlite: no such table", "sqlite: no such table" },
        { OneNoteExportError::exportFailed("  \"quoted\"\n"), Case::exportFailed, "  \"quoted\"\n",
            "  \"quoted\"\n" },
        { OneNoteExportError::dataHomeNotConfigured(), Case::dataHomeNotConfigured, std::nullopt,
            "no data home configured \xE2\x80\x94 use --index / --html-export, set KORVID_DATA, or create "
            "~/.korvid" },
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.description);
        EXPECT_EQ(example.error.errorCase(), example.errorCase);
        EXPECT_EQ(example.error.payload(), example.payload);
        EXPECT_EQ(example.error.description(), example.description);
        EXPECT_STREQ(example.error.what(), example.description.c_str());
    }
}

TEST(OneNoteExportError, ThrowsAsRuntimeErrorAndCopiesWhole)
{
    try {
        throw OneNoteExportError::sqlite("open /x: unable to open database file");
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "sqlite: open /x: unable to open database file");
        const auto* error = dynamic_cast<const OneNoteExportError*>(&failure);
        ASSERT_NE(error, nullptr);
        const OneNoteExportError copy = *error;
        EXPECT_EQ(copy.errorCase(), OneNoteExportError::Case::sqlite);
        EXPECT_EQ(copy.payload(), "open /x: unable to open database file");
    }
}

TEST(OneNoteExportError, DataHomeTextIgnoresTheEnvironment)
{
    const std::string before = OneNoteExportError::dataHomeNotConfigured().description();
    ::setenv("KORVID_DATA", "/somewhere", 1);
    const std::string after = OneNoteExportError::dataHomeNotConfigured().description();
    ::unsetenv("KORVID_DATA");
    EXPECT_EQ(before, after);
}
