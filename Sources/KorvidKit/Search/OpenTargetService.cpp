/*
 * Finds a document in the index, works out where its exported page lies, and then opens the page,
 * describes the open as JSON, or builds a link to it. `open`, `copyURL` and `copyMarkdownLink`
 * each start with `lookUp`, which reads the document and resolves its path; only `open` goes on to
 * require that the file exists. From there `open` either returns a payload or goes to one of four
 * launch helpers, which reach the desktop through the services in OpenTargetDesktop. Nothing is
 * kept between calls. The helpers mostly turn platform errors into OneNoteExportError with a
 * message that names the page.
 */
#include "KorvidKit/Search/OpenTargetService.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"
#include "Platform/DesktopApplications.h"
#include "Platform/DesktopError.h"
#include "Platform/FileManager.h"
#include "Platform/ItemRevealer.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "Platform/ProgramLauncher.h"
#include "Platform/Unicode.h"

#include <cstdlib>
#include <vector>

namespace KorvidKit {

std::string_view rawValue(OpenTarget target)
{
    switch (target) {
    case OpenTarget::system:
        return "system";
    case OpenTarget::browser:
        return "browser";
    case OpenTarget::quorvane:
        return "quorvane";
    case OpenTarget::finder:
        return "finder";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "system";
}

// Compares with what `rawValue` gives, so the names are spelled in one place. The match is exact,
// with case counted, and a new target must also be added to this list to be recognised.
std::optional<OpenTarget> openTargetFromRawValue(std::string_view text)
{
    for (const OpenTarget target :
        { OpenTarget::system, OpenTarget::browser, OpenTarget::quorvane, OpenTarget::finder })
        if (rawValue(target) == text)
            return target;
    return std::nullopt;
}

std::string encodeJson(const QuorvaneOpenPayload& payload)
{
    nlohmann::json metadata = {
        { "documentID", payload.metadata.documentID },
        { "title", payload.metadata.title },
        { "taxonomyPath", payload.metadata.taxonomyPath },
    };
    // Optional fields are written only when set, never as null: the decoder takes a missing key as
    // absent but rejects a null.
    if (payload.metadata.fragment)
        metadata["fragment"] = *payload.metadata.fragment;
    if (payload.metadata.offset)
        metadata["offset"] = *payload.metadata.offset;
    if (payload.metadata.searchQuery)
        metadata["searchQuery"] = *payload.metadata.searchQuery;
    const nlohmann::json document = {
        { "mode", payload.mode },
        { "inputFile", payload.inputFile },
        { "outputBehavior", payload.outputBehavior },
        { "metadata", std::move(metadata) },
    };
    try {
        return Platform::JsonWriter::write(document, { .pretty = true, .escapeSlashes = true });
    } catch (const Platform::JsonWriteError&) { // text that is not UTF-8
        return "{}";
    }
}

namespace {

// Gives a reference into `object`, so the caller must keep that JSON value alive while using it. A
// value that is no object fails in the same way as a missing key, which lets the readers below
// skip that check.
const nlohmann::json& member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        throw Platform::JsonReadError(std::string("missing key \"") + key + "\"", 0);
    return object.at(key);
}

std::string text(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& value = member(object, key);
    if (!value.is_string())
        throw Platform::JsonReadError(std::string("\"") + key + "\" is not a string", 0);
    return value.get<std::string>();
}

// Only a missing key counts as absent. A key that is present with null or a number still throws,
// through `text`.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key)
{
    if (!object.contains(key))
        return std::nullopt;
    return text(object, key);
}

std::int64_t integer(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& value = member(object, key);
    // Tests the JSON type and not the value, so 2.0 is refused although it is whole.
    if (!value.is_number_integer())
        throw Platform::JsonReadError(std::string("\"") + key + "\" is not an integer", 0);
    return value.get<std::int64_t>();
}

} // namespace

QuorvaneOpenPayload decodeQuorvaneOpenPayloadJson(std::string_view json)
{
    const nlohmann::json document = Platform::readJson(json);
    // Refers into `document`, which therefore has to live until the last field is read. Keys that
    // are not asked for are ignored, and the strings are checked for type only, not for known
    // modes or behaviors.
    const nlohmann::json& metadata = member(document, "metadata");
    QuorvaneOpenPayload payload;
    payload.mode = text(document, "mode");
    payload.inputFile = text(document, "inputFile");
    payload.outputBehavior = text(document, "outputBehavior");
    payload.metadata.fragment = optionalText(metadata, "fragment");
    if (metadata.contains("offset"))
        payload.metadata.offset = integer(metadata, "offset");
    payload.metadata.documentID = integer(metadata, "documentID");
    payload.metadata.title = text(metadata, "title");
    payload.metadata.taxonomyPath = text(metadata, "taxonomyPath");
    payload.metadata.searchQuery = optionalText(metadata, "searchQuery");
    return payload;
}

namespace OpenTargetService {

namespace {

// An index record together with its resolved file. `document.htmlPath` keeps the path as stored,
// so code that touches the disk uses `file`.
struct Page {
    IndexedDocument document;
    std::filesystem::path file;
};

// Reads the record and resolves its page path in three ways: a path under "~" goes to the home
// folder, an absolute path stays as it is, and any other path is taken below `dataRoot`. It does
// not look whether the file exists, because the link functions allow a missing page.
Page lookUp(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, const Platform::FileManager& fileManager)
{
    SQLiteIndexWriter store; // closed on every way out
    store.open(indexURL);
    std::optional<IndexedDocument> document = store.document(documentID);
    if (!document)
        throw OneNoteExportError::exportFailed(
            "document id " + std::to_string(documentID) + " not found in index");
    if (document->htmlPath.empty())
        throw OneNoteExportError::exportFailed(
            "document " + std::to_string(documentID) + " has no html_path");
    std::string path = document->htmlPath;
    // With the home folder /home/u, "~/x/p.html" loses its "~" and becomes /home/u/x/p.html. A
    // name such as "~other/p.html" is not expanded and counts as relative.
    if (path == "~" || path.starts_with("~/"))
        path = fileManager.homeDirectory().string() + path.substr(1);
    const std::filesystem::path candidate(path);
    std::filesystem::path file = candidate.is_absolute() ? candidate : dataRoot / candidate;
    return { std::move(*document), std::move(file) };
}

// Drops an anchor made only of whitespace; any other anchor comes back untrimmed.
std::optional<std::string> nonBlank(const std::optional<std::string>& anchor)
{
    if (!anchor || Platform::trimmedWhitespaceAndNewlines(*anchor).empty())
        return std::nullopt;
    return anchor;
}

// Starts the application with one argument and replaces a LaunchError with the caller's message,
// so the user reads which page failed to open.
void launchApplication(const OpenTargetDesktop& desktop, const Platform::DesktopApplication& application,
    const std::string& argument, const std::string& failureMessage)
{
    try {
        desktop.applications.launch(application.id, { argument });
    } catch (const Platform::LaunchError&) {
        throw OneNoteExportError::exportFailed(failureMessage);
    }
}

// The default application for the page's content type, given the URL when it takes URLs (the
// fragment arrives) and the plain file otherwise (the fragment is lost).
void openWithSystem(const OpenTargetDesktop& desktop, const std::filesystem::path& file,
    const std::optional<std::string>& anchor)
{
    const std::string url = fileURLString(file, anchor);
    const std::string type = desktop.applications.contentTypeForFileName(file.filename().string());
    const auto application = desktop.applications.defaultApplicationForType(type);
    if (!application)
        throw OneNoteExportError::exportFailed("open failed for " + url);
    // The message names the URL with its fragment even when the application was given the plain
    // file.
    launchApplication(desktop, *application, application->takesUris ? url : fileURLString(file, std::nullopt),
        "open failed for " + url);
}

void openInBrowser(const OpenTargetDesktop& desktop, const std::filesystem::path& file,
    const std::optional<std::string>& anchor)
{
    const std::string url = fileURLString(file, anchor);
    // Asks for the handler of https and not for that of the file's type, since the default
    // application for HTML files need not be a browser.
    const auto browser = desktop.applications.defaultApplicationForScheme("https");
    if (!browser)
        throw OneNoteExportError::exportFailed(
            "no default browser found \u2014 set a default browser for https URLs in your desktop settings");
    launchApplication(desktop, *browser, url, "browser open failed for " + url);
}

// Has two kinds of failure: a false answer from the revealer leads on to the folder fallback,
// while a DesktopError ends the call with an error at once.
void reveal(const OpenTargetDesktop& desktop, const std::filesystem::path& file)
{
    const std::string failure = "open -R failed for " + file.string();
    try {
        if (desktop.revealer.showItems({ fileURLString(file, std::nullopt) }))
            return;
    } catch (const Platform::DesktopError&) {
        throw OneNoteExportError::exportFailed(failure);
    }
    // No file manager service: open the containing folder instead.
    const auto folderApplication = desktop.applications.defaultApplicationForType("inode/directory");
    if (!folderApplication)
        throw OneNoteExportError::exportFailed(failure);
    // Only the parent folder is passed here, so the page itself is not pointed out in it.
    launchApplication(desktop, *folderApplication, fileURLString(file.parent_path(), std::nullopt), failure);
}

// Runs the program directly with its own options instead of a file URL. A LaunchError from the
// launcher is not caught here and reaches the caller as it is.
void launchQuorvane(const OpenTargetDesktop& desktop, const std::filesystem::path& file,
    const std::optional<std::string>& anchor, const Platform::FileManager& fileManager)
{
    const auto program = locateExecutable("quorvane", fileManager);
    if (!program)
        throw OneNoteExportError::exportFailed(
            "Quorvane not found \u2014 install Quorvane.app to /Applications or add Quorvane to PATH");
    std::vector<std::string> arguments { program->string(), "--input-file", file.string(), "--mode", "html" };
    if (anchor) {
        // The fragment is passed as it stands, with no trimming and with a leading "#" kept,
        // unlike in `fileURLString`.
        arguments.emplace_back("--fragment");
        arguments.push_back(*anchor);
    }
    // Waits at most the given time for an early exit: a status of 2 within 2000 ms becomes an
    // error below, while a program still running then leaves `exited` false and passes.
    const Platform::ProgramOutcome outcome = desktop.launcher.launch(arguments, quorvaneEarlyExitWait);
    // Exit 0 (handed on to a running instance) and a window still open both count as success.
    if (outcome.exited && outcome.status != 0) {
        // Error output that is not valid UTF-8 is dropped, so the message then carries the exit
        // status without a detail.
        const std::string detail = Platform::isValidUtf8(outcome.errorOutput) ? outcome.errorOutput : "";
        throw OneNoteExportError::exportFailed(quorvaneLaunchError(outcome.status, detail));
    }
}

} // namespace

// Encodes the path byte by byte, so a character of several bytes gives several escapes: "é" in
// UTF-8 is C3 A9 and becomes "%C3%A9". The "/" is left plain and keeps separating the folders.
std::string fileURLString(const std::filesystem::path& file, const std::optional<std::string>& anchor)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : file.string()) {
        // Where char is signed, a byte such as 0xC3 would be negative, and the shift below would
        // index outside `hex`.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte > 0x20 && byte < 0x7F
            && std::string_view("\"#%<>?[\\]^`{|}").find(c) == std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            url += '%';
            // The high four bits come first: a space is 0x20 and gives "2" and then "0", for
            // "%20".
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
    if (!anchor)
        return url;
    std::string_view fragment = Platform::trimmedWhitespaceAndNewlines(*anchor);
    if (fragment.empty())
        return url;
    // Only one "#" is removed, so both "a1" and "#a1" end the URL with "#a1". The anchor is not
    // percent-encoded.
    if (fragment.front() == '#')
        fragment.remove_prefix(1);
    if (url.find('#') == std::string::npos)
        url += "#" + std::string(fragment);
    return url;
}

// Searches the PATH folders in their order and the two fixed folders after them, so a program on
// PATH wins over one in the fixed places. An unset PATH leaves just the fixed folders.
std::optional<std::filesystem::path> locateExecutable(
    std::string_view name, const Platform::FileManager& fileManager)
{
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            // With no colon left, the length is npos and the rest is taken whole. "/a::/b" gives
            // "/a", an empty entry that is skipped, and "/b".
            const std::string_view folder = rest.substr(0, colon);
            if (!folder.empty())
                folders.emplace_back(folder);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    folders.emplace_back("/usr/local/bin");
    folders.push_back(fileManager.homeDirectory() / ".local" / "bin");
    for (const std::filesystem::path& folder : folders) {
        if (!folder.is_absolute())
            continue; // a relative PATH entry would name a program wherever the caller stands
        const std::filesystem::path candidate = folder / name;
        if (fileManager.isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Status 2 has its own wording for refused arguments. Any other status is named by number: status
// 1 with the detail "no display" and a line break gives "Quorvane launch failed (exit 1): no
// display".
std::string quorvaneLaunchError(int terminationStatus, std::string_view detail)
{
    const std::string trimmed(Platform::trimmedWhitespaceAndNewlines(detail));
    if (terminationStatus == 2)
        return trimmed.empty() ? "Quorvane rejected the launch arguments (exit 2 \u2014 bad arguments)"
                               : "Quorvane rejected the launch arguments: " + trimmed;
    const std::string status = std::to_string(terminationStatus);
    return trimmed.empty() ? "Quorvane launch failed (exit " + status + ")"
                           : "Quorvane launch failed (exit " + status + "): " + trimmed;
}

std::optional<std::string> open(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, OpenTarget with, const std::optional<std::string>& fragment,
    std::optional<std::int64_t> offset, const std::optional<std::string>& searchQuery, bool payloadOnly,
    const Platform::FileManager& fileManager, const OpenTargetDesktop& desktop)
{
    const Page page = lookUp(documentID, indexURL, dataRoot, fileManager);
    // Stands before the payload branch, so a payload is not given for a missing page either.
    if (!fileManager.fileExists(page.file))
        throw OneNoteExportError::exportFailed("HTML file not found: " + page.file.string());
    // A given fragment replaces the document's own anchor even when it is empty: with the fragment
    // "" and the anchor "p3", the page opens with no anchor at all. A fragment of blanks is kept
    // here.
    std::optional<std::string> anchor
        = fragment ? fragment : std::optional<std::string>(page.document.anchor);
    if (anchor && anchor->empty())
        anchor.reset();
    if (payloadOnly) {
        // The values are matched to the fields by position, so they must follow the order of
        // declaration in QuorvaneOpenPayload and its Metadata.
        QuorvaneOpenPayload payload { "html", page.file.string(), "viewOnly",
            { anchor, offset, documentID, page.document.title, page.document.taxonomyPath, searchQuery } };
        return encodeJson(payload);
    }
    // `offset` and `searchQuery` travel only in the payload; none of these ways of opening uses
    // them.
    switch (with) {
    case OpenTarget::system:
        openWithSystem(desktop, page.file, anchor);
        break;
    case OpenTarget::browser:
        openInBrowser(desktop, page.file, nonBlank(anchor));
        break;
    case OpenTarget::quorvane:
        launchQuorvane(desktop, page.file, anchor, fileManager);
        break;
    case OpenTarget::finder:
        reveal(desktop, page.file);
        break;
    }
    return std::nullopt;
}

// Passes the stored anchor straight on; when it is empty or blank, `fileURLString` adds no "#".
std::string copyURL(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, const Platform::FileManager& fileManager)
{
    const Page page = lookUp(documentID, indexURL, dataRoot, fileManager);
    return fileURLString(page.file, page.document.anchor);
}

std::string copyMarkdownLink(std::int64_t documentID, const std::filesystem::path& indexURL,
    const std::filesystem::path& dataRoot, const Platform::FileManager& fileManager)
{
    const Page page = lookUp(documentID, indexURL, dataRoot, fileManager);
    return "[" + page.document.title + "](" + fileURLString(page.file, page.document.anchor) + ")";
}

} // namespace OpenTargetService

} // namespace KorvidKit
