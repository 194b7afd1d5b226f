#include "KorvidKit/Indexing/KorvidIndexer.h"

#include "CorpusTesting.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "Platform/FileSystem.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"
#include "TestFileManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

std::filesystem::path fixture(const char* name)
{
    return std::filesystem::path(ZEPH_FIXTURES) / "onenote" / name;
}

// Every file below the folder with its last-write time.
std::map<std::string, std::filesystem::file_time_type> filesBelow(const std::filesystem::path& folder)
{
    std::map<std::string, std::filesystem::file_time_type> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = entry.last_write_time();
    return files;
}

// A backup folder of the three real sections under dated names, with the things a scan skips
// and four sections that cannot be read: cut to a third, empty, noise and a dangling link.
class OneNoteIndexing : public testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path work = backup / "Work" / "Projects";
        const std::filesystem::path personal = backup / "Personal";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(personal);
        std::filesystem::create_directories(backup / ".hidden");
        std::filesystem::copy_file(fixture("testOneNote.one"), work / "Beta (On 3-5-24).one");
        std::filesystem::copy_file(fixture("testOneNote2016.one"), work / "Beta (On 12-1-23).one");
        std::filesystem::copy_file(fixture("testOneNote2016.one"), work / "Beta.one");
        std::filesystem::copy_file(fixture("testOneNoteEmbeddedWordDoc.one"), personal / "Embedded.one");
        std::filesystem::copy_file(fixture("testOneNote2016.one"), backup / ".hidden" / "Secret.one");
        std::ofstream(personal / "Embedded.onetoc2") << "toc";
        const std::vector<std::uint8_t> whole = Platform::readFileBytes(fixture("testOneNote.one"));
        std::ofstream(personal / "Cut.one", std::ios::binary)
            .write(
                reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 3));
        std::ofstream(personal / "Empty.one").close();
        std::ofstream(personal / "Noise.one", std::ios::binary)
            << "\x93\x07\xF1\x5C\xD2 not a section \xFE\x01\x88";
        std::filesystem::create_symlink(folder.path() / "nowhere.one", personal / "x.one");
        options.sourcesRoot = backup;
        options.indexURL = folder.path() / "data" / "index" / "index.sqlite";
        options.exportRoot = folder.path() / "data";
        options.corpusName = "notes";
        options.incremental = true;
        options.writeHTML = true;
    }

    IndexSummary run()
    {
        testing::internal::CaptureStderr();
        const IndexSummary summary = KorvidIndexer::indexOneNote(options, files);
        errors = testing::internal::GetCapturedStderr();
        return summary;
    }

    TestSupport::TemporaryFolder folder { "korvid-indexer" };
    std::filesystem::path backup = folder.path() / "backup";
    TestFileManager files { folder.path(), folder.path() };
    KorvidIndexOptions options;
    std::string errors;
};

} // namespace

TEST_F(OneNoteIndexing, ABackupFolderBecomesASearchableCorpus)
{
    const std::filesystem::path personal = backup / "Personal";
    const std::string failures = "korvid: index failed for " + (personal / "Cut.one").string()
        + ": parse error at byte 10096: OneNote section cut short (10096 of 30288 bytes)\n"
          "korvid: index failed for "
        + (personal / "Empty.one").string()
        + ": parse error at byte 0: not a OneNote section (missing section file-type GUID)\n"
          "korvid: index failed for "
        + (personal / "Noise.one").string()
        + ": parse error at byte 0: not a OneNote section (missing section file-type GUID)\n"
          "korvid: index failed for "
        + (personal / "x.one").string() + ": could not read " + (personal / "x.one").string()
        + ": No such file or directory\n";
    EXPECT_EQ(run(), (IndexSummary { 2, 0, 4, options.indexURL.string() }));
    EXPECT_EQ(errors, failures);

    const std::filesystem::path root = *options.exportRoot;
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "Work" / "Projects" / "Beta" / "Beta.html"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "Personal" / "Embedded" / "Embedded.html"));
    EXPECT_FALSE(std::filesystem::exists(root / "Personal" / "Cut"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().parent_path().filename() != "assets")
            continue;
        SCOPED_TRACE(entry.path().string());
        const std::string sum = TestSupport::runProgram({ "sha256sum", entry.path().string() }).output;
        EXPECT_EQ(sum.substr(0, 64), entry.path().stem().string());
    }

    RawDatabase raw(options.indexURL);
    EXPECT_THAT(raw.rows("SELECT canonical_path, display_name, html_path, source_path FROM sources "
                         "ORDER BY canonical_path"),
        ElementsAre("Personal/Embedded|Embedded|Personal/Embedded/Embedded.html|"
                + (backup / "Personal" / "Embedded.one").string(),
            "Work/Projects/Beta|Beta|Work/Projects/Beta/Beta.html|"
                + (backup / "Work" / "Projects" / "Beta (On 3-5-24).one").string()));
    for (const std::string& path : raw.rows("SELECT taxonomy_path FROM text_documents"))
        EXPECT_THAT(path, testing::AnyOf(StartsWith("Work / Beta / "), StartsWith("Personal / Embedded / ")));
    EXPECT_EQ(
        raw.value("SELECT COUNT(*) FROM text_documents WHERE date_text IS NULL AND date_iso IS NOT NULL"),
        "0");
    EXPECT_NE(raw.value("SELECT COUNT(*) FROM taxonomy"), "0");
    for (const std::string& relative : raw.rows("SELECT relative_path FROM assets"))
        EXPECT_TRUE(std::filesystem::is_regular_file(root / relative)) << relative;

    const auto exported = filesBelow(root);
    EXPECT_EQ(run(), (IndexSummary { 0, 2, 4, options.indexURL.string() }));
    EXPECT_EQ(errors, failures);
    auto afterSkip = filesBelow(root);
    afterSkip.erase("index/index.sqlite");
    auto before = exported;
    before.erase("index/index.sqlite");
    EXPECT_EQ(afterSkip, before);

    options.rebuild = true;
    EXPECT_EQ(run(), (IndexSummary { 2, 0, 4, options.indexURL.string() }));
}

TEST_F(OneNoteIndexing, PipesAndDevicesFailWithoutHoldingUpTheRun)
{
    const std::filesystem::path devices = backup / "Devices";
    std::filesystem::create_directories(devices);
    ASSERT_EQ(::mkfifo((devices / "pipe.one").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", devices / "zero.one");
    EXPECT_EQ(run(), (IndexSummary { 2, 0, 6, options.indexURL.string() }));
    for (const auto& [name, kind] :
        { std::pair { "pipe.one", "a named pipe (FIFO)" }, std::pair { "zero.one", "a device" } }) {
        const std::string path = (devices / name).string();
        EXPECT_THAT(errors,
            testing::HasSubstr("korvid: index failed for " + path + ": could not read " + path
                + ": Not a regular file but " + kind + "\n"));
    }
}

TEST_F(OneNoteIndexing, ASectionFromOneNoteForTheWebIsIndexedWithItsPages)
{
    std::filesystem::create_directories(backup / "Web");
    std::filesystem::copy_file(fixture("testOneNoteFromOffice365.one"), backup / "Web" / "Shared.one");
    EXPECT_EQ(run(), (IndexSummary { 3, 0, 4, options.indexURL.string() }));
    EXPECT_EQ(errors.find("Shared.one"), std::string::npos) << errors;
    RawDatabase raw(options.indexURL);
    EXPECT_THAT(
        raw.rows(
            "SELECT d.title, d.anchor, d.body FROM text_documents d JOIN sources s ON s.id = d.source_id "
            "WHERE s.canonical_path = 'Web/Shared' ORDER BY d.anchor"),
        ElementsAre(
            "Section1Page2|page-0|Section1Page2Content", "Section1Page1|page-1|Section1Page1Content"));
}

TEST_F(OneNoteIndexing, WithoutHtmlNothingIsExportedAndAssetsStillHavePaths)
{
    options.writeHTML = false;
    options.exportRoot.reset();
    EXPECT_EQ(run().indexed, 2);
    EXPECT_FALSE(std::filesystem::exists(options.indexURL.parent_path() / "Work"));
    RawDatabase raw(options.indexURL);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sources WHERE html_path IS NOT NULL"), "0");
    for (const std::string& relative : raw.rows("SELECT relative_path FROM assets"))
        EXPECT_THAT(relative,
            testing::MatchesRegex("(Work/Projects/Beta|Personal/[A-Za-z]+)/assets/[0-9a-f]{64}\\..+"));
}

TEST_F(OneNoteIndexing, AMissingBackupFolderEndsTheRunBeforeAnythingIsOpened)
{
    options.sourcesRoot = folder.path() / "missing";
    EXPECT_THROW(run(), OneNoteExportError);
    EXPECT_FALSE(std::filesystem::exists(options.indexURL));
}
