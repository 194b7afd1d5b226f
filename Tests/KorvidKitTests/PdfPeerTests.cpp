/*
 * Writes small PDFs into a temporary folder, has Korvid::parseFile read them, and holds the
 * resulting tree against the text output of pdfinfo and qpdf. The fixture builds one base document
 * from documentJson before a test body starts; tests then rewrite it through qpdf, append bytes to
 * it, or write a separate file by hand. Info entries from both sides are reduced to name-to-value
 * maps, so their order is irrelevant while a missing or extra entry still fails. Where the command
 * line tools are absent the tests are skipped.
 */
#include "KorvidKit/Korvid.h"

#include "Platform/FileSystem.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

// Real PDFs written by qpdf at test time, read by the extractor and compared with what pdfinfo and
// qpdf report about the same files.
using namespace KorvidKit;
using TestSupport::runProgram;

namespace {

using Entries = std::map<std::string, std::string>;

// The document information qpdf writes, with literal, hex and UTF-16 strings, dates and custom keys.
constexpr std::string_view documentJson = R"json({
  "qpdf": [
    {"jsonversion": 2, "pdfversion": "1.6"},
    {
      "obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R"}},
      "obj:2 0 R": {"value": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1}},
      "obj:3 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 200, 200]}},
      "obj:4 0 R": {"value": {
        "/Title": "u:Grüße aus 日本",
        "/Author": "u:Ann (the) \\ Author",
        "/Subject": "b:5375626a65637420e9",
        "/Keywords": "u:Ünïcödé",
        "/Creator": "u:made by (hand)",
        "/Producer": "u:qpdf test",
        "/CreationDate": "u:D:20240102030405+01'00'",
        "/ModDate": "u:D:20231231235959Z",
        "/Custom": "u:custom value",
        "/another": "u:lower case key"
      }},
      "trailer": {"value": {"/Root": "1 0 R", "/Info": "4 0 R", "/Size": 5}}
    }
  ]
})json";

bool haveTool(const std::string& tool)
{
    return runProgram({ "sh", "-c", "command -v " + tool }).status == 0;
}

// "Key:   value" lines as pdfinfo prints them.
Entries pdfinfo(const std::vector<std::string>& options, const std::filesystem::path& file)
{
    std::vector<std::string> arguments = { "pdfinfo" };
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(file.string());
    const TestSupport::ProcessRun run = runProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.error;
    Entries entries;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the padding: in "Title:   Foo" the colon is at 5 and the value starts at 9. A key
        // with nothing but blanks after it gives npos and is stored as an empty string.
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        entries[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return entries;
}

// Counts the objects that stand directly in the file. Objects packed into object streams are
// listed as compressed and left out, and the tree's object_count has to agree with that.
std::size_t uncompressedXrefEntries(const std::filesystem::path& file)
{
    const TestSupport::ProcessRun run = runProgram({ "qpdf", "--show-xref", file.string() });
    EXPECT_EQ(run.status, 0) << run.error;
    std::size_t count = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": uncompressed;") != std::string::npos)
            ++count;
    return count;
}

std::optional<std::string> field(const Node& node, std::string_view name)
{
    const auto found = std::ranges::find(node.fields, name, &FieldValue::name);
    return found == node.fields.end() ? std::nullopt : std::optional(found->value);
}

// A raw PDF date as the extractor shows it: "D:YYYYMMDDHHmmSS…" as "YYYY-MM-DD HH:mm:SS".
std::string shownDate(std::string raw)
{
    // "D:20240102030405+01'00'" becomes "2024-01-02 03:04:05"; the zone is dropped. At least
    // twelve characters must remain after the prefix, or substr throws.
    if (raw.starts_with("D:"))
        raw.erase(0, 2);
    return raw.substr(0, 4) + "-" + raw.substr(4, 2) + "-" + raw.substr(6, 2) + " " + raw.substr(8, 2) + ":"
        + raw.substr(10, 2) + ":" + raw.substr(12, 2);
}

// Takes the first child of the root as the Info dictionary; without children the map is empty. A
// repeated name keeps its last value.
Entries infoEntries(const Node& root)
{
    Entries entries;
    if (!root.children.empty()) {
        for (const FieldValue& info : root.children.at(0).fields)
            entries[info.name] = info.value;
    }
    return entries;
}

class PdfPeers : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : { "qpdf", "pdfinfo" }) {
            if (!haveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before qpdf opens it.
        std::ofstream(folder_.path() / "document.json") << documentJson;
        base_ = qpdf("base.pdf", { "--json-input", (folder_.path() / "document.json").string() });
    }

    std::filesystem::path qpdf(const std::string& name, const std::vector<std::string>& options,
        std::optional<std::filesystem::path> input = std::nullopt)
    {
        std::vector<std::string> arguments = { "qpdf" };
        arguments.insert(arguments.end(), options.begin(), options.end());
        // With --json-input the JSON path is already among the options. SetUp relies on this
        // branch, because base_ is still empty during that call.
        if (options.empty() || options[0] != "--json-input")
            arguments.push_back(input.value_or(base_).string());
        const std::filesystem::path output = folder_.path() / name;
        arguments.push_back(output.string());
        const TestSupport::ProcessRun run = runProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.error;
        return output;
    }

    TestSupport::TemporaryFolder folder_ { "pdf-peers" };
    std::filesystem::path base_;
};

} // namespace

TEST_F(PdfPeers, AgreesWithPdfinfoAndQpdf)
{
    struct Variant {
        std::string name;
        std::vector<std::string> options;
        bool infoReadable;
    };
    // The lone "--" ends the option group that --encrypt opens; without it the file paths would be
    // read as encryption arguments.
    const Variant variants[] = {
        { "plain.pdf", {}, true },
        { "qdf.pdf", { "--qdf" }, true },
        { "linearized.pdf", { "--linearize" }, true },
        { "encrypted.pdf", { "--encrypt", "", "owner", "256", "--" }, false },
        { "encrypted-rc4.pdf",
            { "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--" }, false },
        { "object-streams.pdf", { "--object-streams=generate" }, false },
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        const std::filesystem::path file = qpdf(variant.name, variant.options);
        const Korvid::Result result = Korvid::parseFile(file);
        EXPECT_EQ(result.format, "pdf");
        const Node& root = result.tree;

        const Entries facts = pdfinfo({}, file);
        EXPECT_EQ(field(root, "pdf_version"), facts.at("PDF version"));
        EXPECT_EQ(field(root, "linearized").value_or("no"), facts.at("Optimized"));
        // pdfinfo follows a yes with permissions and the algorithm, so only the start can agree.
        EXPECT_TRUE(facts.at("Encrypted").starts_with(*field(root, "encrypted"))) << facts.at("Encrypted");
        EXPECT_EQ(field(root, "object_count"), std::to_string(uncompressedXrefEntries(file)));

        Entries expected = pdfinfo({ "-custom", "-rawdates" }, file);
        if (!variant.infoReadable) {
            // Encrypted strings and compressed objects are out of the scanner's reach; pdfinfo
            // still shows the title.
            EXPECT_EQ(expected.at("Title"), "Grüße aus 日本");
            if (variant.options[0] == "--object-streams=generate") {
                EXPECT_TRUE(root.children.empty());
            }
            continue;
        }
        // -rawdates leaves dates as stored, while the tree holds them formatted, so the expected
        // side is converted.
        for (const char* date : { "CreationDate", "ModDate" })
            expected[date] = shownDate(expected.at(date));
        EXPECT_EQ(infoEntries(root), expected);
        // Ten is the number of Info entries in documentJson, so an entry lost by pdfinfo and the
        // tree alike still fails.
        EXPECT_EQ(expected.size(), 10u);
    }
}

TEST_F(PdfPeers, NewestInfoOfAnIncrementalUpdateWins)
{
    // Append a new Info object, its cross-reference section and a trailer that points back to the
    // original one, as an editor saving incrementally does.
    std::string text = Platform::readFileText(base_);
    const std::size_t startxref = text.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    const std::string previous = std::to_string(std::stoul(text.substr(startxref + 9)));
    // The appended text opens with a newline, so the object itself begins one byte later.
    const std::size_t objectOffset = text.size() + 1;
    text += "\n5 0 obj\n<< /Title (Updated title) /Producer (appended) >>\nendobj\n";
    const std::size_t xrefOffset = text.size();
    char entry[32];
    // A cross-reference entry is exactly 20 bytes: ten offset digits, a space, five generation
    // digits, a space, n, a space and the newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectOffset);
    // Subsections "0 1" and "5 1" cover the free head and the new object; /Prev leads to the older
    // section, which still locates the base objects. /Size is the highest object number plus one.
    text += std::string("xref\n0 1\n0000000000 65535 f \n5 1\n") + entry
        + "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R /Prev " + previous + " >>\nstartxref\n"
        + std::to_string(xrefOffset) + "\n%%EOF\n";
    const std::filesystem::path file = folder_.path() / "updated.pdf";
    std::ofstream(file, std::ios::binary) << text;

    const Entries expected = pdfinfo({ "-custom", "-rawdates" }, file);
    EXPECT_EQ(expected, (Entries { { "Title", "Updated title" }, { "Producer", "appended" } }));
    const Node root = Korvid::parseFile(file).tree;
    EXPECT_EQ(infoEntries(root), expected);
    // Both updates' objects are counted.
    EXPECT_EQ(field(root, "object_count"), std::to_string(uncompressedXrefEntries(base_) + 1));
}

// Hand-written strings that a scanner may misread, each read as qpdf reads it.
TEST_F(PdfPeers, StringsReadAsQpdfReadsThem)
{
    // The traps: >> and /Report inside strings, \055 followed by a digit (three octal digits at
    // most, giving "/Report-1"), a backslash before a line break, which joins "lineone", and a hex
    // string with a UTF-16 byte order mark.
    const std::string info
        = "<< /Title (Q&A >> Answers) /Author (/Report\\0551) /Subject (<b>) /Keywords (<Ann>)"
          " /Creator (line\\\r\none) /Producer (a\\204b\\225\\030\\240\\177)"
          " /Other <FEFF00E9> >>";
    // There is no cross-reference table, so qpdf has to rebuild one from the objects and warns.
    // Warnings give it a nonzero exit status, so the status is not asserted; the size check below
    // notices a failed run.
    const std::string text = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                             "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n3 0 obj\n"
        + info + "\nendobj\ntrailer\n<< /Root 1 0 R /Info 3 0 R /Size 4 >>\n%%EOF\n";
    const std::filesystem::path file = folder_.path() / "strings.pdf";
    std::ofstream(file, std::ios::binary) << text;

    // qpdf's first JSON form shows each string as its text: "/Key": "value" lines of object 3.
    const TestSupport::ProcessRun run
        = runProgram({ "qpdf", "--json=1", "--json-key=objects", file.string() });
    Entries expected;
    std::istringstream lines(run.output);
    bool inInfo = false;
    for (std::string line; std::getline(lines, line);) {
        // The brace in the search text tells the object's own entry from a mere reference to it in
        // the trailer.
        if (line.find("\"3 0 R\": {") != std::string::npos) {
            inInfo = true;
        } else if (inInfo && line.find('}') != std::string::npos) {
            break;
        } else if (inInfo) {
            // In "/Title": "x" the key name starts two characters on, past quote and slash. The
            // value runs to the last quote of the line, and JSON escapes stay as printed.
            const std::size_t key = line.find("\"/");
            const std::size_t keyEnd = line.find('"', key + 2);
            const std::size_t value = line.find('"', keyEnd + 1);
            const std::size_t valueEnd = line.rfind('"');
            ASSERT_NE(value, std::string::npos) << line;
            expected[line.substr(key + 2, keyEnd - key - 2)] = line.substr(value + 1, valueEnd - value - 1);
        }
    }
    EXPECT_EQ(expected.size(), 7u) << run.output;
    // PDFDocEncoding gives \204 an em dash, \225 an L with stroke, \030 a breve and \240 the euro
    // sign; \177 is undefined and becomes the replacement character.
    EXPECT_EQ(expected.at("Producer"), "a\u2014b\u0141\u02D8\u20AC\uFFFD");
    EXPECT_EQ(infoEntries(Korvid::parseFile(file).tree), expected);
}
