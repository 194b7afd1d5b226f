/*
 * Feeds the PDF extractor small documents written as strings, and checks the root's fields and the
 * DocumentInfo child made from the /Info dictionary. parsePdf runs the shared extractor, and
 * rootField and infoEntries reduce its tree to optional values, so that an absent field or child
 * can be told from an empty one. The documents have no cross-reference table, so objects have to
 * be found by scanning the text. The tests go from the header and the root's scans to the choice
 * of dictionary, the decoding of its values, references to other objects and a limit on the total
 * size of the values.
 */
#include "KorvidKit/PdfExtractor.h"

#include "KorvidKit/Korvid.h"
#include "KorvidKit/ParseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace KorvidKit;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the text with its exact length, so embedded zero bytes and bytes above 0x7F reach the
// extractor unchanged.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

Node parsePdf(std::string_view text)
{
    return PdfExtractor::shared().parse(ByteBuffer(bytes(text)), {});
}

// Gives no value for a missing field, which lets the tables expect a field such as "linearized" to
// be absent.
std::optional<std::string> rootField(const Node& root, std::string_view name)
{
    const auto found = std::ranges::find(root.fields, name, &FieldValue::name);
    return found == root.fields.end() ? std::nullopt : std::optional(found->value);
}

// The DocumentInfo entries as name and value, or none when the root has no child.
std::optional<Entries> infoEntries(const Node& root)
{
    // A root without children stands for a document in which no usable information dictionary was
    // found.
    if (root.children.empty())
        return std::nullopt;
    Entries entries;
    for (const FieldValue& field : root.children.at(0).fields)
        entries.emplace_back(field.name, field.value);
    return entries;
}

} // namespace

TEST(PdfExtractor, MatchesOnlyTheFullHeader)
{
    const PdfExtractor& pdf = PdfExtractor::shared();
    EXPECT_EQ(pdf.formatName(), "pdf");
    EXPECT_TRUE(pdf.matches(bytes("%PDF-")));
    EXPECT_TRUE(pdf.matches(bytes("%PDF-1.7\n")));
    // The header must stand at byte 0, in capitals and with its dash: one leading space is enough
    // to refuse it. matches and parse have to agree, so each text is given to both.
    for (const std::string_view text : { "", "%PDF", "%PDF1.7", " %PDF-1.7", "%pdf-1.7" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(pdf.matches(bytes(text)));
        EXPECT_THAT([&] { parsePdf(text); },
            ThrowsMessage<ParseError>(StrEq("parse error at byte 0: not a PDF (missing %PDF- header)")));
    }
}

TEST(PdfExtractor, RootDescribesTheFile)
{
    const std::string text = "%PDF-1.4\n1 0 obj\n<< /Title (T) >>\nendobj\ntrailer << /Info 1 0 R >>\n";
    const Node root = parsePdf(text);
    const FieldValue version { .name = "pdf_version",
        .value = "1.4",
        .description = "PDF specification version from the file header." };
    EXPECT_EQ(root.name, "pdf");
    EXPECT_EQ(root.type, "pdf");
    EXPECT_EQ(root.offset, 0);
    EXPECT_EQ(root.length, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(root.description, "PDF document \xE2\x80\x94 extracted document information.");
    // The four are version, object count, encryption and XMP. The linearized field is there only
    // when its marker is found, so it is missing here and does not shift the others.
    ASSERT_EQ(root.fields.size(), 4u);
    EXPECT_EQ(root.fields[0], version);
    EXPECT_EQ(root.fields[1].description, "Indirect objects found (including incremental updates).");
    EXPECT_EQ(root.fields[2].description, "Whether the document is encrypted.");
    EXPECT_EQ(root.fields[3].description, "Whether an XMP (XML) metadata stream is present.");
    ASSERT_EQ(root.children.size(), 1u);
    const Node& info = root.children[0];
    EXPECT_EQ(info.name, "DocumentInfo");
    EXPECT_EQ(info.type, "InfoDictionary");
    EXPECT_EQ(info.description, "The /Info dictionary \xE2\x80\x94 classic document metadata.");
    EXPECT_TRUE(info.children.empty());
    EXPECT_EQ(info.fields,
        (std::vector<FieldValue> { { .name = "Title", .value = "T", .description = "Document title." } }));
}

TEST(PdfExtractor, RootFieldsFollowTheScans)
{
    struct Case {
        std::string label;
        std::string text;
        std::optional<std::string> version;
        std::string objectCount;
        std::optional<std::string> linearized;
        std::string encrypted;
        std::string xmp;
    };
    // The version is the first "%PDF-" that digits follow, so an empty header lets a later "2.0"
    // win. Object headers are counted as they occur: objects 1, 2, 1 again and 12 make 4. In the
    // white space case only the "0 0 obj" inside "1 0 0 obj" counts, which gives 1. The linearized
    // marker counts even in a comment. /Encrypt needs a full reference of two numbers and R. XMP
    // shows by its packet tag or by a /Type of /Metadata, with or without white space between
    // them.
    const Case cases[] = {
        { "bare header", "%PDF-", std::nullopt, "0", std::nullopt, "no", "absent" },
        { "version later in the file", "%PDF-\n%PDF-x\n%PDF-2.0 %PDF-1.3", "2.0", "0", std::nullopt, "no",
            "absent" },
        { "long version digits", "%PDF-12.345", "12.345", "0", std::nullopt, "no", "absent" },
        { "every update counted", "%PDF-1.5\n1 0 obj\nendobj 2 0 obj endobj\n1 0 obj endobj 12\t0\r\nobj",
            "1.5", "4", std::nullopt, "no", "absent" },
        { "header parts need white space", "%PDF-1.5 1 0obj 10 obj 1 0 0 obj 1 0 R", "1.5", "1", std::nullopt,
            "no", "absent" },
        { "linearized in a comment", "%PDF-1.5\n% /Linearized\n", "1.5", "0", "yes", "no", "absent" },
        { "encrypt reference", "%PDF-1.5\ntrailer << /Encrypt\n5 0 R >>", "1.5", "0", std::nullopt, "yes",
            "absent" },
        { "encrypt without a reference", "%PDF-1.5\n/Encrypt << >> /Encrypt 5 R", "1.5", "0", std::nullopt,
            "no", "absent" },
        { "xmp packet", "%PDF-1.5\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>", "1.5", "0", std::nullopt, "no",
            "present" },
        { "metadata stream", "%PDF-1.5\n<< /Type/Metadata /Subtype /XML >>", "1.5", "0", std::nullopt, "no",
            "present" },
        { "metadata type spaced", "%PDF-1.5\n<< /Type \r\n /Metadata >>", "1.5", "0", std::nullopt, "no",
            "present" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Node root = parsePdf(c.text);
        // Comparing optionals checks absence too: std::nullopt in the table means that the root
        // must not have the field.
        EXPECT_EQ(rootField(root, "pdf_version"), c.version);
        EXPECT_EQ(rootField(root, "object_count"), c.objectCount);
        EXPECT_EQ(rootField(root, "linearized"), c.linearized);
        EXPECT_EQ(rootField(root, "encrypted"), c.encrypted);
        EXPECT_EQ(rootField(root, "xmp_metadata"), c.xmp);
    }
}

TEST(PdfExtractor, FindsTheInformationDictionary)
{
    struct Case {
        std::string label;
        std::string body;
        std::optional<Entries> entries;
    };
    // The last /Info in the text decides which object is meant, but the first definition of that
    // object is read. "1 0 R" must not match inside "11 0 obj", and the generation has to match as
    // well. If the reference gives no dictionary, objects closed by endobj are tried in order: one
    // with /Type or without a dictionary is passed over, and /Title, /Producer or /CreationDate
    // makes one a candidate, while /Author alone does not. Inner dictionaries are balanced, so
    // their ">>" does not end the outer one.
    const Case cases[] = {
        { "last trailer reference wins",
            "1 0 obj << /Title (one) >> endobj\n9 0 obj << /Title (nine) >> endobj\n"
            "trailer << /Info 1 0 R >>\ntrailer << /Info 9 0 R >>",
            Entries { { "Title", "nine" } } },
        { "first definition of an object wins",
            "9 0 obj << /Title (old) >> endobj\n9 0 obj << /Title (new) >> endobj\ntrailer << /Info 9 0 R >>",
            Entries { { "Title", "old" } } },
        { "a digit before the number is another object: fallback scan",
            "11 0 obj << /Title (eleven) /Type /X >> endobj\n4 0 obj << /Producer (fallback) >> endobj\n"
            "trailer << /Info 1 0 R >>",
            Entries { { "Producer", "fallback" } } },
        { "generation must match too",
            "5 1 obj << /Title (gen one) >> endobj\n5 0 obj << /Title (gen zero) >> endobj\ntrailer << /Info "
            "5 0 R >>",
            Entries { { "Title", "gen zero" } } },
        { "referenced object without a dictionary: fallback scan",
            "3 0 obj (no dictionary) endobj\n6 0 obj << /CreationDate (D:2024) >> endobj\ntrailer << /Info 3 "
            "0 R >>",
            Entries { { "CreationDate", "D:2024" } } },
        { "fallback passes over objects with /Type and without a dictionary",
            "1 0 obj << /Type /Catalog /Title (cat) >> endobj\n2 0 obj /Title (bare) endobj\n"
            "3 0 obj << /Title (third) >> endobj",
            Entries { { "Title", "third" } } },
        { "fallback needs a closing endobj", "1 0 obj << /Title (open) >>", std::nullopt },
        { "no candidate object", "1 0 obj << /Author (a) >> endobj", std::nullopt },
        { "empty dictionary", "1 0 obj << >> endobj trailer << /Info 1 0 R >>", std::nullopt },
        { "unbalanced dictionary", "1 0 obj << /Title (x) endobj trailer << /Info 1 0 R >", std::nullopt },
        { "nested dictionaries inside",
            "1 0 obj << /A << /B << >> >> /Title (t) >> endobj trailer << /Info 1 0 R >>",
            Entries { { "Title", "t" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty dictionary gives no child at all, so the result is std::nullopt and not an
        // empty list.
        EXPECT_EQ(infoEntries(parsePdf("%PDF-1.7\n" + c.body)), c.entries);
    }
}

TEST(PdfExtractor, DecodesValues)
{
    struct Case {
        std::string label;
        // Goes between "<<" and ">>" of object 1, so an unclosed string such as "(abc" is followed
        // by the wrapper's own ">>" and still has to give "abc".
        std::string dictionary;
        Entries entries;
    };
    // Octal escapes take up to three digits: \1011 is \101, the letter A, and then a plain 1,
    // while \777 is 511 and keeps 255. Bytes FE FF at the start mean UTF-16, otherwise UTF-8 is
    // tried and then PDFDocEncoding. The hex digits 41424 are padded to 41 42 40, "AB@". The lone
    // surrogate falls back to its four raw bytes, and the last is zero, so the expected string
    // needs an explicit length of 7. A date needs 8 digits, and its time appears only if all 6 of
    // its digits are there; the zone is dropped.
    const Case cases[] = {
        { "escaped and nested parentheses", R"(/Title (a \(b\) (c) d))", { { "Title", "a (b) (c) d" } } },
        { "escapes", R"(/Title (1\n2\r3\t4\b5\f6\\7\q8\)", { { "Title", "1\n2\r3\t4\b5\f6\\7q8" } } },
        { "three-digit octal escapes give one byte each", R"(/Title (\303\251\1011\7))",
            { { "Title",
                "\xC3\xA9"
                "A1\x07" } } },
        { "octal 777 keeps its low eight bits", R"(/Title (\777))", { { "Title", "\xC3\xBF" } } },
        { "a backslash before a line end continues the line", "/Title (a\\\nb\\\r\nc\\\rd)",
            { { "Title", "abcd" } } },
        { "a line end in a string reads as a line feed", "/Title (a\r\nb\rc)", { { "Title", "a\nb\nc" } } },
        { "a literal string is never a name", R"(/Title (/Report\0551))", { { "Title", "/Report-1" } } },
        { "a literal string is never a hex string", "/Title (<b>) /Author (<Ann>)",
            { { "Title", "<b>" }, { "Author", "<Ann>" } } },
        { "a literal string is never a reference", "/Title (5 0 R)", { { "Title", "5 0 R" } } },
        { "a >> inside a string does not end the dictionary",
            "/Title (Q&A >> Answers) /Author (Ann) /Producer (P)",
            { { "Title", "Q&A >> Answers" }, { "Author", "Ann" }, { "Producer", "P" } } },
        { "strings inside arrays and nested dictionaries are passed over whole",
            "/Keywords [(a]b) <41>] /Custom << /X (>>) >> /Title (t)",
            { { "Title", "t" }, { "Keywords", "(a]b) <41>" } } },
        { "a dictionary inside an array is no hex string", "/Keywords [1 <</T (a>b])>>] /Title (t)",
            { { "Title", "t" }, { "Keywords", "1 <</T (a>b])>>" } } },
        { "neither UTF-16 nor UTF-8 reads as PDFDocEncoding", R"(/Title (a\204b\225\030\222\240))",
            { { "Title", "a\u2014b\u0141\u02D8\u2122\u20AC" } } },
        { "PDFDocEncoding's unused bytes", R"(/Title (x\177\237\255))",
            { { "Title", "x\uFFFD\uFFFD\uFFFD" } } },
        { "hex with byte-order mark", "/Title <FEFF00480069 D83D DE00>",
            { { "Title", "Hi\xF0\x9F\x98\x80" } } },
        { "octal byte-order mark", R"(/Title (\376\377\000A\000B))", { { "Title", "AB" } } },
        { "odd hex digit count", "/Title <41424>", { { "Title", "AB@" } } },
        { "empty hex", "/Title <>", { { "Title", "" } } },
        { "invalid UTF-8 shows as PDFDocEncoding", "/Title (caf\xE9)", { { "Title", "caf\xC3\xA9" } } },
        { "lone surrogate shows as PDFDocEncoding", "/Title <FEFFD800>",
            { { "Title", std::string("\xC3\xBE\xC3\xBF\xC3\x98\0", 7) } } },
        { "name without its slash", "/Trapped /False", { { "Trapped", "False" } } },
        { "array inner text", "/Keywords [(a) [b] c]", { { "Keywords", "(a) [b] c" } } },
        { "nested dictionary makes no field", "/Title (t) /Custom << /X (y) >>", { { "Title", "t" } } },
        { "numbers and booleans trimmed", "/Count  42 \n/Flag true",
            { { "Count", "42" }, { "Flag", "true" } } },
        { "values are trimmed after decoding", R"(/Title (\302\240 x\t\302\205))", { { "Title", "x" } } },
        { "later key replaces earlier", "/Title (a) /Title (b)", { { "Title", "b" } } },
        { "unterminated literal runs to the end", "/Title (abc", { { "Title", "abc" } } },
        { "dates", "/CreationDate (D:20240102030405+01'00') /ModDate (D:2024010203)",
            { { "CreationDate", "2024-01-02 03:04:05" }, { "ModDate", "2024-01-02" } } },
        { "short dates stay as they are", "/CreationDate (D:2024010) /ModDate (D:20240102)",
            { { "CreationDate", "D:2024010" }, { "ModDate", "2024-01-02" } } },
        { "date digits are not checked", "/ModDate (abcdefghijklmnopq)",
            { { "ModDate", "abcd-ef-gh ij:kl:mn" } } },
        { "standard keys first, then custom keys in code-point order",
            "/zeta (z) /Producer (p) /Alpha (A) /Title (t) /beta (b) /Author (a)",
            { { "Title", "t" }, { "Author", "a" }, { "Producer", "p" }, { "Alpha", "A" }, { "beta", "b" },
                { "zeta", "z" } } },
        { "Latin-1 key", "/Caf\xE9 (x)", { { "Caf\xC3\xA9", "x" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text
            = "%PDF-1.7\n1 0 obj\n<< " + c.dictionary + " >>\nendobj\ntrailer << /Info 1 0 R >>\n";
        // Entries are compared in order as well: standard keys come first in a fixed order, then
        // custom keys by code point, which puts "Alpha" before "beta".
        EXPECT_EQ(infoEntries(parsePdf(text)), std::optional(c.entries));
    }
}

TEST(PdfExtractor, DescribesStandardAndCustomKeys)
{
    // The values are single letters, and even the two dates are no real dates, since only the
    // descriptions matter here. /Extra is not a standard key and gets the general text.
    const Node root
        = parsePdf("%PDF-1.7\n1 0 obj << /Title (a) /Author (b) /Subject (c) /Keywords (d) /Creator (e) "
                   "/Producer (f) /CreationDate (g) /ModDate (h) /Trapped (i) /Extra (j) >> endobj "
                   "trailer << /Info 1 0 R >>");
    std::vector<std::string> descriptions;
    // A missing description turns into "(none)", so the comparison shows which key lacks one
    // instead of throwing.
    for (const FieldValue& field : root.children.at(0).fields)
        descriptions.push_back(field.description.value_or("(none)"));
    EXPECT_EQ(descriptions,
        (std::vector<std::string> { "Document title.", "Document author.", "Document subject.",
            "Associated keywords.", "Application that created the original document.",
            "Application that produced the PDF.", "When the document was created.",
            "When the document was last modified.", "Trapping state for prepress.",
            "Custom metadata key." }));
}

TEST(PdfExtractor, ResolvesReferencedStrings)
{
    struct Case {
        std::string label;
        std::string objects;
        std::string value;
        std::string shown;
    };
    // The first string in the object's body is taken, even from inside a dictionary. In "<<<4142>"
    // the first two signs open a dictionary and the third a hex string, giving "AB". A lone "<" is
    // an empty hex string and replaces the reference with nothing, whereas a body without a string
    // keeps the reference text. A body ends at the next endobj, so a string behind it is not
    // found, but one that lacks endobj runs on into the following object. White space inside a
    // reference may be a line feed or tab, not a carriage return.
    const Case cases[] = {
        { "literal string", "7 0 obj (Referenced \\(title\\)) endobj", "7 0 R", "Referenced (title)" },
        { "hex string", "7 0 obj <FEFF0041> endobj", "7 0 R", "A" },
        { "first string inside a dictionary", "7 0 obj << /Length 3 /S (inner) >> (outer) endobj", "7 0 R",
            "inner" },
        { "a run of three < opens a hex string", "7 0 obj <<<4142> endobj", "7 0 R", "AB" },
        { "hex string at the end of the body", "7 0 obj < endobj", "7 0 R", "" },
        { "no string keeps the reference", "7 0 obj << /Length 3 >> endobj", "7 0 R", "7 0 R" },
        { "missing object keeps the reference", "", "8 0 R", "8 0 R" },
        { "string after endobj is not the object's", "7 0 obj 42 endobj (later)", "7 0 R", "7 0 R" },
        { "first definition is read", "7 0 obj (first) endobj 7 0 obj (second) endobj", "7 0 R", "first" },
        { "reference split over line feed and tab", "7 0 obj (yes) endobj", "7\n0\tR", "yes" },
        { "carriage return between the numbers keeps the raw text", "7 0 obj (no) endobj", "7\r0 R",
            "7\r0 R" },
        { "a body without endobj runs on to the next endobj", "7 0 obj 2 0 obj (tail", "7 0 R",
            "tail\n1 0 obj << /Title 7 0 R >>" },
        { "referenced date is reformatted", "7 0 obj (D:20200101) endobj", "7 0 R", "2020-01-01" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The label picks the key, because date values are reformatted only under a date key.
        // Rewording that label would move the case to Title and break it.
        const std::string key = c.label.starts_with("referenced date") ? "CreationDate" : "Title";
        const std::string text = "%PDF-1.7\n" + c.objects + "\n1 0 obj << /" + key + " " + c.value
            + " >> endobj\ntrailer << /Info 1 0 R >>";
        EXPECT_EQ(infoEntries(parsePdf(text)), std::optional(Entries { { key, c.shown } }));
    }
}

TEST(PdfExtractor, ManyReferencesShareOneResolution)
{
    // Objects that lack "endobj" have overlapping bodies; each reference still finds its own first string.
    std::string text = "%PDF-1.7\n";
    std::string dictionary;
    // Objects 10 to 39 have no endobj, so each body runs on through the ones behind it. Every
    // third one has an empty dictionary in place of a string.
    for (int object = 10; object < 40; ++object) {
        text += std::to_string(object) + " 0 obj "
            + (object % 3 == 0 ? "<< >> " : "(s" + std::to_string(object) + ") ");
        dictionary += "/K" + std::to_string(object) + " " + std::to_string(object) + " 0 R ";
    }
    // This is the first endobj in the text, so the bodies of all thirty objects end here. The
    // dictionary itself holds no strings that the last of them could pick up.
    text += "1 0 obj << " + dictionary + ">> endobj trailer << /Info 1 0 R >>";
    const std::optional<Entries> entries = infoEntries(parsePdf(text));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 30u);
    for (const auto& [name, value] : *entries) {
        // The object number is read back from the key, "K12" giving 12, so the check does not
        // depend on the order of the entries.
        const int object = std::stoi(name.substr(1));
        SCOPED_TRACE(name);
        // An object whose body holds no string of its own reaches the next object's string; the
        // last one reaches none and keeps its reference.
        const std::string expected
            = object == 39 ? "39 0 R" : "s" + std::to_string(object % 3 == 0 ? object + 1 : object);
        // Object 12 has no string and shows "s13". One step is always enough, since the number
        // after a multiple of 3 is not one itself.
        EXPECT_EQ(value, expected);
    }
}

TEST(PdfExtractor, FacadeChoosesItForPdfData)
{
    const std::string text = "%PDF-1.7\n1 0 obj << /Title (Facade) >> endobj trailer << /Info 1 0 R >>";
    // Without a format name the facade has to recognise the data by itself, and its tree must
    // equal the one from the extractor called directly.
    const Korvid::Result detected = Korvid::parse(ByteBuffer(bytes(text)), std::nullopt);
    EXPECT_EQ(detected.format, "pdf");
    EXPECT_EQ(detected.tree, parsePdf(text));
    // A format name is matched without regard to case. Naming the format skips detection, so data
    // that is not a PDF reaches the extractor and gives its error.
    EXPECT_EQ(Korvid::parse(ByteBuffer(bytes(text)), "PDF").format, "pdf");
    EXPECT_THAT([] { Korvid::parse(ByteBuffer(bytes("not a pdf")), "pdf"); },
        ThrowsMessage<ParseError>(StrEq("parse error at byte 0: not a PDF (missing %PDF- header)")));
    const std::vector<std::string> formats = Korvid::availableFormats();
    EXPECT_NE(std::ranges::find(formats, "pdf"), formats.end());
}

TEST(PdfExtractor, ValuesStayWithinTwiceTheFileSize)
{
    // Thousands of keys naming one long string, and overlapping unclosed strings, would otherwise
    // grow the tree with the square of the file.
    const std::string longString(100'000, 'x');
    // The file is about 126,000 bytes long, but 2,000 copies of the string would come to 200
    // million.
    std::string shared = "%PDF-1.7\n5 0 obj (" + longString + ") endobj\n1 0 obj << ";
    for (int key = 0; key < 2'000; ++key)
        shared += "/K" + std::to_string(key) + " 5 0 R ";
    shared += ">> endobj trailer << /Info 1 0 R >>";

    std::string overlapping = "%PDF-1.7\n";
    std::string dictionary;
    // None of these strings is closed, so each one runs on through all the objects behind it.
    // Numbers start at 10 to keep object 1 free for the dictionary.
    for (int object = 10; object < 2'010; ++object) {
        overlapping += std::to_string(object) + " 0 obj (" + std::string(50, 'y');
        dictionary += "/K" + std::to_string(object) + " " + std::to_string(object) + " 0 R ";
    }
    overlapping += "\n1 0 obj << " + dictionary + ">> trailer << /Info 1 0 R >>";

    // Objects without strings of their own whose bodies all reach one long string.
    std::string reaching = "%PDF-1.7\n";
    std::string reachingKeys;
    // Here the string belongs to the last object, and the 1,999 before it reach it only because
    // their bodies have no endobj.
    for (int object = 10; object < 2'010; ++object) {
        reaching += std::to_string(object) + " 0 obj << >> ";
        reachingKeys += "/K" + std::to_string(object) + " " + std::to_string(object) + " 0 R ";
    }
    reaching
        += "(" + longString + ") endobj\n1 0 obj << " + reachingKeys + ">> endobj trailer << /Info 1 0 R >>";

    for (const std::string* text : { &shared, &overlapping, &reaching }) {
        const std::optional<Entries> entries = infoEntries(parsePdf(*text));
        ASSERT_TRUE(entries);
        // A key is kept even when the budget is used up; only its value may be cut.
        EXPECT_EQ(entries->size(), 2'000u);
        std::size_t total = 0;
        for (const auto& [name, value] : *entries)
            total += value.size();
        // The budget is twice the file's size plus 1,048,576 bytes. For the first text that is
        // about 1.3 million bytes, enough for roughly a dozen whole copies of the long string.
        EXPECT_LE(total, 2 * text->size() + (std::size_t { 1 } << 20));
    }
    // The first keys still see the whole string: only what is past the budget is cut.
    EXPECT_EQ(infoEntries(parsePdf(shared))->front().second, longString);
}
