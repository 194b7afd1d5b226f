/*
 * Checks the tree of taxonomy nodes, first built from plain lists of paths, then from paths stored
 * in an SQLite index. A path counts at each node along it, so a parent's number includes its
 * descendants. The index test fills two corpora, lets the writer go out of scope, and then reads
 * the file back by corpus id.
 */
#include "KorvidKit/Taxonomy/TaxonomyService.h"

#include "../Indexing/CorpusTesting.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace KorvidKit;

TEST(TaxonomyService, BuildTreeCountsEveryNodeOnTheWay)
{
    EXPECT_EQ(TaxonomyService::buildTree({ "Work / Notes", "Work / Notes", "Home" }),
        (std::vector<TaxonomyNode> {
            { "Home", "Home", 1, {} }, { "Work", "Work", 2, { { "Notes", "Work / Notes", 2, {} } } } }));
    EXPECT_TRUE(TaxonomyService::buildTree({}).empty());
    std::vector<std::string> names;
    // The empty path adds no node. "work" and "Work/x" give two nodes, since names that differ
    // only in case sort together but are not merged.
    for (const TaxonomyNode& node : TaxonomyService::buildTree({ "b", "A", "c", "", "work", "Work/x" }))
        names.push_back(node.name);
    EXPECT_EQ(names, (std::vector<std::string> { "A", "b", "c", "Work", "work" }));
    // Plain case-insensitive order: digits compare as text.
    EXPECT_EQ(TaxonomyService::buildTree({ "a9", "A10" }).front().name, "A10");
}

TEST(TaxonomyService, TreeReadsTheStoredPathsOfOneCorpusOrAll)
{
    using namespace CorpusTesting;
    const TestSupport::TemporaryFolder folder("korvid-tree");
    const std::filesystem::path index = folder.path() / "index.sqlite";
    {
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({ "a", std::nullopt });
        // Two pages of one source share a path, yet the tree below expects 1: it counts sources,
        // not pages.
        store.upsertSource(source("s/1"), parseInfo(), std::nullopt,
            { page(0, "1", "x", "Work / Notes"), page(1, "2", "x", "Work / Notes") }, {});
        store.beginCorpus({ "b", std::nullopt });
        store.upsertSource(
            source("s/2"), parseInfo(), std::nullopt, { page(0, "3", "x", "Work / Plans") }, {});
    }
    EXPECT_EQ(TaxonomyService::tree(index, "a"),
        (std::vector<TaxonomyNode> { { "Work", "Work", 1, { { "Notes", "Work / Notes", 1, {} } } } }));
    // No corpus id means all of them, one source from each. An empty id is still an id, and it
    // matches nothing.
    EXPECT_EQ(TaxonomyService::tree(index, std::nullopt).front().documentCount, 2);
    EXPECT_TRUE(TaxonomyService::tree(index, "").empty());
}
