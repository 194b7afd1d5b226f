/*
 * Checks the lookups that turn names, extensions, paths and text kinds into modes and encodings,
 * and some of them back again. Most tests walk a table of cases, with a trace that names the
 * failing row, and share no state. Most lookups answer nullopt for what they do not know. Two fall
 * back instead: a mode name to automatic, and a text kind to plain.
 */
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/FileURL.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <set>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using ZephCore::TextKind;

TEST(AppMode, CasesCarryTheirFacts)
{
    struct Case {
        AppMode mode;
        QString raw;
        QString name;
        QString extension;
        // Empty for automatic, which stands for no particular kind of text.
        std::optional<TextKind> kind;
    };
    // Several modes share "txt", so a suggested extension does not lead back to one mode. SVG
    // counts as XML, and modes such as Mermaid and Swift count as plain text.
    const Case cases[] = {
        { AppMode::automatic, u"auto"_s, u"Auto"_s, u"txt"_s, std::nullopt },
        { AppMode::plain, u"plain"_s, u"Plain"_s, u"txt"_s, TextKind::plain },
        { AppMode::svg, u"svg"_s, u"SVG"_s, u"svg"_s, TextKind::xml },
        { AppMode::markdown, u"markdown"_s, u"Markdown"_s, u"md"_s, TextKind::markdown },
        { AppMode::mermaid, u"mermaid"_s, u"Mermaid"_s, u"mmd"_s, TextKind::plain },
        { AppMode::zephkeys, u"zephkeys"_s, u"ZephKeys"_s, u"zephkeys"_s, TextKind::plain },
        { AppMode::ascii, u"ascii"_s, u"ASCII"_s, u"txt"_s, TextKind::plain },
        { AppMode::typescript, u"typescript"_s, u"TypeScript"_s, u"ts"_s, TextKind::plain },
        { AppMode::swift, u"swift"_s, u"Swift"_s, u"swift"_s, TextKind::plain },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(rawValue(c.mode), c.raw);
        EXPECT_EQ(displayName(c.mode), c.name);
        EXPECT_EQ(suggestedExtension(c.mode), c.extension);
        EXPECT_EQ(matchingKind(c.mode), c.kind);
    }

    // A set, so two modes with the same raw value would bring the count below 19.
    std::set<QString> raws;
    for (const AppMode mode : allAppModes) {
        EXPECT_EQ(appModeFromRawValue(rawValue(mode)), mode);
        raws.insert(rawValue(mode));
    }
    EXPECT_EQ(raws.size(), 19u);
    EXPECT_EQ(allAppModes.front(), AppMode::automatic);
    EXPECT_EQ(allAppModes.back(), AppMode::swift);
    // Raw values match exactly: another case or a leading space is refused. "hex" is no mode
    // either; modeRequestFromName() handles it as a view of plain text.
    for (const QString& raw : { u"JSON"_s, u"hex"_s, u"automatic"_s, u""_s, u" json"_s })
        EXPECT_EQ(appModeFromRawValue(raw), std::nullopt) << raw.toStdString();
}

TEST(AppMode, InferenceFromExtension)
{
    struct Case {
        QString extension;
        std::optional<AppMode> mode;
    };
    // Case is ignored, but the whole extension has to match: "jsonl" is not taken for "json", and
    // neither is ".json" with its dot. "docx" gives plain here although it also counts as binary.
    const Case cases[] = {
        { u"json"_s, AppMode::json },
        { u"JSON"_s, AppMode::json },
        { u"Json"_s, AppMode::json },
        { u""_s, std::nullopt },
        { u"jsonl"_s, std::nullopt },
        { u"zip"_s, std::nullopt },
        { u"pdf"_s, std::nullopt },
        { u"HTM"_s, AppMode::html },
        { u"mermaid"_s, AppMode::mermaid },
        { u"cjs"_s, AppMode::javascript },
        { u"MTS"_s, AppMode::typescript },
        { u"command"_s, AppMode::shell },
        { u"yml"_s, AppMode::yaml },
        { u"conf"_s, AppMode::ini },
        { u"pyw"_s, AppMode::python },
        { u"zephkeys"_s, AppMode::zephkeys },
        { u"docx"_s, AppMode::plain },
        { u".json"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        EXPECT_EQ(inferredAppModeFromExtension(c.extension), c.mode);
    }
}

TEST(AppMode, InferenceFromFileNames)
{
    struct Case {
        QString path;
        std::optional<AppMode> mode;
    };
    // Some files are known by their whole name: ".zshrc" is a shell file while "a.zshrc" is not,
    // though both have the extension "zshrc". ".env" also covers names that go on after it, such
    // as ".env.local". Only the last part of the path counts, so "/p/dir.json/data.yml" is YAML.
    const Case cases[] = {
        { u"/home/u/.zshrc"_s, AppMode::shell },
        { u"/home/u/.ZSHRC"_s, AppMode::shell },
        { u"/home/u/.bash_profile"_s, AppMode::shell },
        { u"/p/.env"_s, AppMode::ini },
        { u"/p/.env.local"_s, AppMode::ini },
        { u"/p/.ENV.test"_s, AppMode::ini },
        { u"/etc/app/config"_s, AppMode::ini },
        { u"/etc/Settings.conf"_s, AppMode::ini },
        { u"/p/.gitconfig"_s, AppMode::ini },
        { u"/p/notes.log"_s, AppMode::plain },
        { u"/p/report.docx"_s, AppMode::plain },
        { u"/p/Makefile"_s, std::nullopt },
        { u"/p/a.zshrc"_s, std::nullopt },
        { u"/p/archive.tar.gz"_s, std::nullopt },
        { u"/p/dir.json/data.yml"_s, AppMode::yaml },
        { u"/p/name with space.md"_s, AppMode::markdown },
        { u"/p/#hash%20.json"_s, AppMode::json },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // fromLocalFile() takes the path literally; parsed as a URL, "#hash%20.json" would lose
        // its name to the fragment.
        EXPECT_EQ(inferredAppModeFromURL(QUrl::fromLocalFile(c.path)), c.mode);
    }
}

TEST(AppMode, BinaryExtensionsAndKinds)
{
    for (const QString& extension :
        { u"bin"_s, u"DAT"_s, u"raw"_s, u"doc"_s, u"dot"_s, u"docx"_s, u"dotx"_s })
        EXPECT_TRUE(isBinaryExtension(extension)) << extension.toStdString();
    // The list is narrow: "png" is not on it, nor is "docm" despite its likeness to "docx".
    for (const QString& extension : { u"txt"_s, u""_s, u"png"_s, u"docm"_s })
        EXPECT_FALSE(isBinaryExtension(extension)) << extension.toStdString();

    EXPECT_EQ(appModeForKind(TextKind::json), AppMode::json);
    EXPECT_EQ(appModeForKind(TextKind::xml), AppMode::xml);
    EXPECT_EQ(appModeForKind(TextKind::html), AppMode::html);
    EXPECT_EQ(appModeForKind(TextKind::markdown), AppMode::markdown);
    // Kinds without a mode of their own are shown as plain text.
    for (const TextKind kind : { TextKind::plain, TextKind::url, TextKind::base64, TextKind::unknown })
        EXPECT_EQ(appModeForKind(kind), AppMode::plain);
}

TEST(DecodedTextEncoding, RawValuesAreExact)
{
    // Each encoding must come back from its own raw value.
    for (const DecodedTextEncoding encoding : allDecodedTextEncodings)
        EXPECT_EQ(decodedTextEncodingFromRawValue(rawValue(encoding)), encoding);
    EXPECT_EQ(rawValue(DecodedTextEncoding::utf16LE), u"UTF-16 LE"_s);
    // The spelling counts to the letter: lower case is refused, and so is "UTF-16LE" without its
    // space.
    EXPECT_EQ(decodedTextEncodingFromRawValue(u"utf-8"), std::nullopt);
    EXPECT_EQ(decodedTextEncodingFromRawValue(u"UTF-16LE"), std::nullopt);
}

TEST(FileURL, NamesAndExtensions)
{
    // A slash at the end is ignored, so a folder still has a name; the root's name is the slash
    // itself.
    EXPECT_EQ(lastPathComponent(QUrl::fromLocalFile(u"/a/b/"_s)), u"b"_s);
    EXPECT_EQ(lastPathComponent(QUrl::fromLocalFile(u"/"_s)), u"/"_s);
    // A leading dot counts as the start of an extension here, so this alone cannot tell ".zshrc"
    // from "a.zshrc".
    EXPECT_EQ(pathExtension(QUrl::fromLocalFile(u"/a/.zshrc"_s)), u"zshrc"_s);
    EXPECT_EQ(pathExtension(QUrl::fromLocalFile(u"/a/file."_s)), u""_s);
    // A dot in a folder's name gives the file no extension.
    EXPECT_EQ(pathExtension(QUrl::fromLocalFile(u"/a.d/file"_s)), u""_s);
    // A relative path is made absolute.
    EXPECT_TRUE(fileURL(u"relative.txt"_s).toLocalFile().startsWith(u'/'));
}

TEST(AppMode, ModeNamesAskForModeAndHexView)
{
    struct Case {
        QString name;
        AppMode mode;
        // Asks for the bytes to be shown; in this table it goes only with plain mode.
        bool hexView;
    };
    const Case cases[] = {
        { u"hex"_s, AppMode::plain, true },
        { u"json"_s, AppMode::json, false },
        { u"auto"_s, AppMode::automatic, false },
        // Lower-cased by the caller: another case, like a name of no mode, is auto.
        { u"HEX"_s, AppMode::automatic, false },
        { u"hexdump"_s, AppMode::automatic, false },
        { u""_s, AppMode::automatic, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ModeRequest request = modeRequestFromName(c.name);
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.hexView, c.hexView);
        EXPECT_EQ(isHexModeName(c.name), c.hexView);
    }
    EXPECT_EQ(modeRequestName(AppMode::markdown, false), u"markdown"_s);
    // The hex view takes the place of the mode in the name, so the mode is lost: JSON in hex view
    // comes back as plain in hex view.
    EXPECT_EQ(modeRequestName(AppMode::markdown, true), hexModeName());
    const ModeRequest again = modeRequestFromName(modeRequestName(AppMode::json, true));
    EXPECT_EQ(again.mode, AppMode::plain);
    EXPECT_TRUE(again.hexView);
}

TEST(AppMode, FileOpensAsBytesWhenAskedOrByBinaryExtension)
{
    struct Case {
        QString path;
        // Whether the caller asked for bytes, which is enough even for a text extension.
        bool asked;
        bool bytes;
    };
    // Without being asked, the extension decides, in either case of letters. "/tmp/bin" is a name
    // without an extension, so it opens as text although "bin" is a binary extension.
    const Case cases[] = {
        { u"/tmp/a.bin"_s, false, true },
        { u"/tmp/a.DOCX"_s, false, true },
        { u"/tmp/a.txt"_s, true, true },
        { u"/tmp/a.txt"_s, false, false },
        { u"/tmp/bin"_s, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(opensAsBytes(QUrl::fromLocalFile(c.path), c.asked), c.bytes);
    }
}
