/*
 * Turns a launch's arguments into one InvocationPayload, or throws an InvocationError that says
 * why it cannot. parse() first walks the options into a Requests record without reading any input,
 * then applies the stored defaults, decodes a JSON payload if there is one, and last loads a file
 * or standard input over it. The order matters: decoding replaces the whole payload, so whatever
 * must survive it is set afterwards. Loading ends in decoded text, in bytes for the hex view, or,
 * for large files and those that open as bytes, in a request that the file be loaded later.
 */
#include "Quorvane/Core/Shell/InvocationParser.h"

#include "Platform/BoundedRead.h"
#include "Platform/DescriptorPath.h"
#include "Platform/FileSystem.h"
#include "Quorvane/Core/Bytes/KorvidFileSupport.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Loading/FileLoad.h"
#include "Quorvane/Core/Preview/SVGRenderer.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace Quorvane::InvocationParser {

namespace {

// Stands for --file, -i, --i and a bare path alike, since Requests does not keep which of them was
// typed.
const QString fileLabel = u"--file/-i"_s;
const QString inputFileLabel = u"--input-file"_s;
const QString payloadFileLabel = u"--payload-file"_s;

// What the walk over the options collects before anything is read.
struct Requests {
    // The paths stay as typed. resolveFileURL() expands them later, and errors quote the typed
    // form.
    std::optional<QString> filePath;
    std::optional<QString> inputFilePath;
    std::optional<QString> payloadFilePath;
    bool inputStdin = false;
    bool payloadStdin = false;
    // parse() sets this for a stored default mode as well. While it is true, loading neither
    // detects a mode nor switches to hex.
    bool modeGiven = false;
    std::optional<QString> fragment;
};

// "~" and "~/..." name the user's home, "~name/..." that user's home; anything else stays.
QString expandingTilde(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    // Without a slash the whole text is the user part. In "~/a" the slash is at 1, so the home is
    // this user's; in "~bob/a" it is at 4 and "bob" is looked up. What follows, from the slash on,
    // is appended to the home.
    qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        slash = path.size();
    QString home;
    if (slash == 1) {
        home = QDir::homePath();
    } else {
        const QByteArray user = QFile::encodeName(path.mid(1, slash - 1));
        const passwd* entry = getpwnam(user.constData());
        // An unknown user leaves the path as typed, to be looked up as an ordinary name that
        // starts with a tilde.
        if (!entry || !entry->pw_dir)
            return path;
        home = QFile::decodeName(entry->pw_dir);
    }
    return home + path.mid(slash);
}

// The file behind a launch path; it must exist and not be a folder.
QUrl resolveFileURL(const QString& path, const QString& flag)
{
    const QFileInfo info(expandingTilde(path));
    if (!info.exists())
        throw InvocationError::fileNotFound(flag, path);
    if (info.isDir())
        throw InvocationError::pathIsDirectory(flag, path);
    return fileURL(info.filePath());
}

struct LoadedFile {
    QUrl url;
    std::vector<std::uint8_t> bytes;
    std::optional<Platform::FileStamp> stamp; // taken before the read
};

// The most a launch takes from a file or from standard input.
constexpr auto launchLimit = static_cast<std::uint64_t>(binaryRefusalSize);

// The Platform calls take a path in the file system's own encoding, which need not be UTF-8.
std::string localPath(const QUrl& url)
{
    return QFile::encodeName(url.toLocalFile()).toStdString();
}

// The user's words for a refused read.
QString readFailure(const Platform::FileError& error)
{
    // The limit is spelled out in words here and again in loadLaunchFile(), so a change to
    // binaryRefusalSize has to reach both texts.
    if (dynamic_cast<const Platform::FileTooLargeError*>(&error))
        return u"Larger than 256 MiB"_s;
    return QString::fromStdString(error.reason());
}

// A path to a descriptor of this process (`<(command)`, /dev/stdin, /dev/fd/N) names a pipe or a
// file handed to this process alone: it is read here, to its end, and never handed on.
bool namesOwnDescriptor(const QUrl& url)
{
    return Platform::ownDescriptor(localPath(url)).has_value();
}

// Anything but a regular file is refused before it is opened: a FIFO would hold the launch until
// a writer came, and a device such as /dev/zero never ends.
void requireRegularFile(const QUrl& url, const QString& path, const QString& flag)
{
    try {
        // Asks for zero bytes: the call is made only for its checks, and its result is dropped.
        Platform::readRegularFileStart(localPath(url), 0);
    } catch (const Platform::FileError& error) {
        throw InvocationError::unreadableFile(flag, path, readFailure(error));
    }
}

LoadedFile loadFileData(const QString& path, const QString& flag)
{
    LoadedFile loaded { resolveFileURL(path, flag), {}, std::nullopt };
    const std::string file = localPath(loaded.url);
    try {
        // Descriptor paths take the road that reads to the end, so a payload file may also be
        // given as `<(command)`. Both roads stop at launchLimit.
        if (namesOwnDescriptor(loaded.url)) {
            loaded.bytes = Platform::readToEnd(file, launchLimit);
        } else {
            Platform::FileStamp stamp;
            loaded.bytes = Platform::readRegularFile(file, launchLimit, &stamp);
            loaded.stamp = stamp;
        }
    } catch (const Platform::FileError& error) {
        throw InvocationError::unreadableFile(flag, path, readFailure(error));
    }
    return loaded;
}

std::optional<qint64> fileByteCount(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    // The file can vanish after its path was resolved. With no size, neither size test in
    // loadLaunchFile() holds.
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

QString autoDetectMode(const QUrl& url, const QString& contents)
{
    // The name decides before the contents do, so a file whose extension names a mode keeps that
    // mode whatever it holds. SVG is asked about next, ahead of the general detector, which gets
    // only what is left.
    if (const std::optional<AppMode> mode = inferredAppModeFromURL(url))
        return rawValue(*mode);
    if (SVGRenderer::looksLikeSVG(contents))
        return rawValue(AppMode::svg);
    return rawValue(appModeForKind(ZephCore::TextKindDetector::detect(contents.toStdString())));
}

bool isCLIInvocation(const QStringList& arguments)
{
    // Starts after the program name. One argument without the -psn_ prefix is enough, and a launch
    // with no arguments is not a command-line one.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (!arguments[index].startsWith(u"-psn_"))
            return true;
    }
    return false;
}

// The bytes as the loader takes a launch's text: decoded, or not text.
FileLoad classifiedText(std::vector<std::uint8_t> bytes)
{
    // Presents the bytes as a finished file read, so that piped input goes through the same
    // classification as a file does. The URL is empty because the text belongs to no file.
    FileReading reading;
    reading.status = FileReading::Status::read;
    reading.bytes = std::move(bytes);
    FileLoad::Wish wish;
    wish.as = FileLoad::Wish::As::text;
    return FileLoad::classify(QUrl(), std::move(reading), wish);
}

// Decoded bytes become the text; others the hex view's bytes, with lossy text beside them.
void applyContent(InvocationPayload& payload, FileLoad load, bool modeGiven)
{
    // The load holds the only reference to its bytes: they move over without a copy.
    std::vector<std::uint8_t> bytes = std::move(load.bytes.edit());
    // Each branch sets or clears all four content fields, since the payload may still hold the
    // text of a JSON payload decoded earlier. An encoding is present afterwards only for decoded
    // text, and loadLaunchFile() relies on that to decide whether detecting a mode makes sense.
    if (load.kind == FileLoad::Kind::text) {
        payload.sourceText = std::move(load.decoded->text);
        payload.sourceTextEncoding = load.decoded->encoding;
        payload.sourceTextRawBytes = std::move(bytes);
        payload.sourceBytes.reset();
        return;
    }
    // The lossy text has to be made before the next line moves the bytes away.
    payload.sourceText = TextDecoder::lossyUtf8(bytes);
    payload.sourceBytes = std::move(bytes);
    payload.sourceTextEncoding.reset();
    payload.sourceTextRawBytes.reset();
    if (!modeGiven)
        payload.mode = hexModeName();
}

void loadLaunchFile(
    InvocationPayload& payload, const QString& path, const QString& flag, bool detectMode, bool modeGiven)
{
    const QUrl url = resolveFileURL(path, flag);
    if (namesOwnDescriptor(url)) {
        // Read like standard input, and tied to no file: neither another process nor a later
        // launch could read the path again, so no session keeps it.
        LoadedFile loaded = loadFileData(path, flag);
        // Replaces the file source that parse() set just before the call.
        payload.invocationSource = InvocationSource::inputStdin;
        applyContent(payload, classifiedText(std::move(loaded.bytes)), modeGiven);
        if (detectMode && !modeGiven && payload.sourceTextEncoding)
            payload.mode = autoDetectMode(url, payload.sourceText);
        return;
    }
    // Comes before the deferral below, so that a folder entry such as a FIFO fails the launch with
    // a message instead of being left for the window to load.
    requireRegularFile(url, path, flag);
    const std::optional<qint64> size = fileByteCount(url);
    // True when the file is to open in the hex view, because of what it is or because it has
    // reached deferredLoadSize. Files from windowFirstSize on are deferred too, but not for that
    // reason alone shown as hex.
    const bool hexRoad = opensAsBytes(url, KorvidFileSupport::specNameForFile(url).has_value())
        || (size && *size >= deferredLoadSize);
    if (hexRoad || (size && *size >= windowFirstSize)) {
        payload.sourceFileURL = url;
        // Only the URL is handed on. The content fields are cleared because a JSON payload may
        // have filled them, and its text would otherwise stand beside a file it does not belong
        // to.
        payload.deferSourceFileLoad = true;
        payload.sourceText.clear();
        payload.sourceBytes.reset();
        payload.sourceTextEncoding.reset();
        payload.sourceTextRawBytes.reset();
        // A given mode is kept even on the hex road. For --input-file, which does not detect, a
        // large text file leaves the mode untouched.
        if (!modeGiven && hexRoad) {
            payload.mode = hexModeName();
        } else if (!modeGiven && detectMode) {
            // The name decides now; otherwise the window detects the kind once the text is in.
            const std::optional<AppMode> named = inferredAppModeFromURL(url);
            payload.mode = named ? rawValue(*named) : u"auto"_s;
        }
        return;
    }
    FileLoad::Wish wish;
    wish.as = FileLoad::Wish::As::text;
    // Repeats the limit at the read itself, as the file may have grown since its size was asked.
    wish.limit = binaryRefusalSize;
    FileLoad load = FileLoad::read(url, wish);
    if (!load.wasRead())
        throw InvocationError::unreadableFile(flag, path,
            load.reading.status == FileReading::Status::refused ? u"Larger than 256 MiB"_s
                                                                : load.reading.errorDescription);
    // Taken before the load is moved into applyContent().
    payload.sourceFileVersion = load.version;
    applyContent(payload, std::move(load), modeGiven);
    // Without an encoding the contents were not text, and applyContent() has already chosen the
    // hex mode.
    if (detectMode && !modeGiven && payload.sourceTextEncoding)
        payload.mode = autoDetectMode(url, payload.sourceText);
    payload.sourceFileURL = url;
}

Requests walkOptions(const QStringList& arguments, InvocationPayload& payload, bool& outputGiven)
{
    Requests requests;
    const qsizetype count = arguments.size();
    // A sole argument without a leading dash is the file to open. With more arguments this
    // shortcut does not apply and the file needs --file or -i.
    if (count == 2 && !arguments[1].startsWith(u'-')) {
        requests.filePath = arguments[1];
        return requests;
    }
    for (qsizetype index = 1; index < count; ++index) {
        const QString& argument = arguments[index];
        // Takes the next argument as it stands, even one that begins with a dash, and moves the
        // index past it so that the loop does not read it as an option. `argument` stays bound to
        // the option itself, so errors raised after the call still name the option. When an option
        // is repeated, its last value wins.
        const auto value = [&]() -> const QString& {
            if (index + 1 >= count)
                throw InvocationError::missingValue(argument);
            return arguments[++index];
        };
        if (argument == u"--file" || argument == u"-i" || argument == u"--i") {
            requests.filePath = value();
        } else if (argument == u"--input-file") {
            requests.inputFilePath = value();
        } else if (argument == u"--input-stdin") {
            requests.inputStdin = true;
        } else if (argument == u"--payload-file") {
            requests.payloadFilePath = value();
        } else if (argument == u"--payload-stdin") {
            requests.payloadStdin = true;
        } else if (argument == u"--mode") {
            // Lower-cased but not checked: an unknown mode name raises no error here.
            payload.mode = value().toLower();
            requests.modeGiven = true;
        } else if (argument == u"--fragment") {
            requests.fragment = value();
        } else if (argument == u"--output-behavior") {
            const QString& raw = value();
            const std::optional<OutputBehavior> behavior = outputBehaviorFromRawValue(raw);
            if (!behavior)
                throw InvocationError::invalidValue(argument, raw);
            payload.outputBehavior = *behavior;
            outputGiven = true;
        } else if (argument == u"--preferred-transform") {
            payload.preferredTransform = value();
        } else if (argument == u"--on-top") {
            const QString& raw = value();
            const QString lowered = raw.toLower();
            if (lowered == u"yes" || lowered == u"true" || lowered == u"on" || lowered == u"1")
                payload.alwaysOnTopOverride = true;
            else if (lowered == u"no" || lowered == u"false" || lowered == u"off" || lowered == u"0")
                payload.alwaysOnTopOverride = false;
            else
                throw InvocationError::invalidValue(argument, raw);
        } else if (argument == u"--ephemeral-session" || argument == u"-es") {
            payload.ephemeralSession = true;
        } else if (argument == u"--help" || argument == u"-h") {
            // Arguments are judged from left to right, so help wins over a mistake that comes
            // after it, but a mistake before it is reported instead.
            throw InvocationError::helpRequested();
        } else if (argument.startsWith(u'-')) {
            throw InvocationError::unknownFlag(argument);
        }
        // A bare word among other arguments is ignored: a path counts only as the sole argument.
    }
    return requests;
}

std::vector<std::uint8_t> readStandardInput(const StandardInputReader& standardInput, const QString& flag)
{
    try {
        return standardInput();
    } catch (const Platform::FileError& error) {
        throw InvocationError::unreadableFile(flag, u"standard input"_s, readFailure(error));
    }
}

std::optional<std::vector<std::uint8_t>> payloadBytes(
    const Requests& requests, const StandardInputReader& standardInput)
{
    // The file wins when both payload options are given, and standard input is then left unread.
    if (requests.payloadFilePath)
        return loadFileData(*requests.payloadFilePath, payloadFileLabel).bytes;
    if (requests.payloadStdin) {
        std::vector<std::uint8_t> bytes = readStandardInput(standardInput, u"--payload-stdin"_s);
        // Empty standard input counts as no payload, and the launch goes on with its other
        // options. An empty payload file does reach the JSON decoder.
        if (!bytes.empty())
            return bytes;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::uint8_t> readStandardInputToEnd()
{
    // Held to the same limit as a file.
    return Platform::readDescriptorToEnd(STDIN_FILENO, "standard input", launchLimit);
}

LaunchDefaults LaunchDefaults::read(
    const std::optional<QVariant>& storedMode, const std::optional<QVariant>& storedOutput)
{
    LaunchDefaults defaults;
    if (storedMode) {
        const QString mode = storedMode->toString().toLower();
        const std::optional<AppMode> known = appModeFromRawValue(mode);
        // A stored "auto" or an unknown name leaves the mode unset. parse() treats a set default
        // like a typed --mode, so passing "auto" on would switch detection off.
        if (isHexModeName(mode) || (known && *known != AppMode::automatic))
            defaults.mode = mode;
    }
    if (storedOutput)
        defaults.outputBehavior = outputBehaviorFromRawValue(storedOutput->toString());
    return defaults;
}

InvocationPayload parse(
    const QStringList& arguments, const StandardInputReader& standardInput, const LaunchDefaults& defaults)
{
    InvocationPayload payload;
    // Kept beside the payload, whose own output behaviour does not show whether it was typed or is
    // a default; only a typed one holds against the stored preference.
    bool outputGiven = false;
    Requests requests = walkOptions(arguments, payload, outputGiven);
    // Before a payload is decoded, which replaces all of this with its own values.
    if (!requests.modeGiven && defaults.mode) {
        payload.mode = *defaults.mode;
        requests.modeGiven = true;
    }
    if (!outputGiven && defaults.outputBehavior)
        payload.outputBehavior = *defaults.outputBehavior;
    // Standard input can be read only once: the second reader would get nothing and silently
    // replace the payload's text with an empty one.
    if (requests.inputStdin && requests.payloadStdin)
        throw InvocationError::conflictingStdinFlags();

    // Decoded before the inputs below, so a file or standard input given as well replaces the
    // payload's text while its other fields, such as the origin, remain.
    if (const std::optional<std::vector<std::uint8_t>> bytes = payloadBytes(requests, standardInput)) {
        try {
            payload = InvocationPayload::decodeJSON(*bytes);
        } catch (const PayloadDecodingError& error) {
            throw InvocationError::invalidPayload(QString::fromUtf8(error.what()));
        }
        // Set after decoding, which would overwrite it.
        payload.invocationSource = InvocationSource::payload;
    }

    // Only the first input present is loaded, in the order that usageText() promises. With --file
    // and --input-stdin together, standard input is never read.
    if (requests.filePath) {
        payload.invocationSource = InvocationSource::file;
        loadLaunchFile(payload, *requests.filePath, fileLabel, true, requests.modeGiven);
    } else if (requests.inputFilePath) {
        payload.invocationSource = InvocationSource::inputFile;
        loadLaunchFile(payload, *requests.inputFilePath, inputFileLabel, false, requests.modeGiven);
    } else if (requests.inputStdin) {
        payload.invocationSource = InvocationSource::inputStdin;
        applyContent(payload, classifiedText(readStandardInput(standardInput, u"--input-stdin"_s)),
            requests.modeGiven);
    }

    // Applied after decoding so that the option wins over the payload. One leading "#" is dropped:
    // " #page-16" becomes "page-16".
    if (requests.fragment) {
        QString fragment = requests.fragment->trimmed();
        if (fragment.startsWith(u'#'))
            fragment.remove(0, 1);
        payload.initialFragment = fragment;
    }
    payload.launchedViaCLI = isCLIInvocation(arguments);
    payload.modeGiven = requests.modeGiven;
    return payload;
}

// To be asked before parse(), whose walk knows neither spelling and would throw an unknown flag
// error.
bool requestsVersion(const QStringList& arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (arguments[index] == u"--version" || arguments[index] == u"-v")
            return true;
    }
    return false;
}

// Written by hand and tied to nothing in the option walk, so a change to an option, to the input
// order in parse() or to the accepted values needs the matching edit here.
QString usageText()
{
    return u"Quorvane — transient text viewer/editor/transformer.\n"
           u"\n"
           u"Usage:\n"
           u"  Quorvane [<path> | --file <path> | -i <path>]     # autodetect mode by extension+contents\n"
           u"           [--input-file <path>  | --input-stdin]   # plain text in, --mode controls mode\n"
           u"           [--payload-file <path>| --payload-stdin] # full JSON payload (§5 of quorvane.md)\n"
           u"           [--mode auto|plain|json|xml|markdown|mermaid|html|zephkeys|hex]\n"
           u"           [--fragment <anchor>]                      # scroll preview to id (e.g. page-16)\n"
           u"           [--output-behavior copyOnly|pasteBack|viewOnly]\n"
           u"           [--preferred-transform <id>]\n"
           u"           [--on-top yes|no]                        # override the saved Stay-on-Top "
           u"preference\n"
           u"           [--ephemeral-session | -es]              # do not forward/restore/save session\n"
           u"           [--version | -v]\n"
           u"           [--help | -h]\n"
           u"\n"
           u"Input vs. payload:\n"
           u"\n"
           u"  The --input-* forms carry JUST THE TEXT. Everything else (mode, output\n"
           u"  behavior, etc.) comes from other CLI flags.\n"
           u"  The --payload-* forms carry an ENTIRE §5 JSON envelope:\n"
           u"      sourceText, mode, preferredTransform, outputBehavior,\n"
           u"      originatingAppBundleId, originatingWindowTitle, originFrame.\n"
           u"  Use a payload when an automation front-end (Stream Deck, zeph, Raycast)\n"
           u"  needs to pass origin metadata so paste-back / window-positioning works.\n"
           u"\n"
           u"  Flag                     | Sets sourceText | Sets mode  | Tracks file | Use when\n"
           u"  ------------------------ | --------------- | ---------- | ----------- | "
           u"-------------------------------\n"
           u"  <p> / --file <p> / -i <p>| yes             | autodetect | yes         | \"Open this file and "
           u"figure it out.\"\n"
           u"  --input-file <p>         | yes             | no (--mode)| yes         | \"I'll pass mode "
           u"explicitly.\"\n"
           u"  --input-stdin            | yes             | no (--mode)| no          | Piping text from "
           u"another tool.\n"
           u"  --payload-file <p>       | from payload    | from payload | no        | Full §5 envelope from "
           u"a front-end.\n"
           u"  --payload-stdin          | from payload    | from payload | no        | Same, piped on "
           u"stdin.\n"
           u"\n"
           u"  Input flag precedence (highest wins): --file/-i > --input-file > --input-stdin.\n"
           u"  --mode given on the CLI always wins over autodetected mode.\n"
           u"  By default, CLI file opens are forwarded into an already-running\n"
           u"  Quorvane instance. Use --ephemeral-session to deliberately start a\n"
           u"  separate temporary instance whose tabs are not session-restored or saved.\n"
           u"\n"
           u"From within the UI:\n"
           u"  Ctrl+O        Open File\n"
           u"  Ctrl+S        Save (writes back to the originating file, if any)\n"
           u"  Ctrl+Shift+S  Save As…\n"
           u"  Ctrl+Return   Apply Transform (operates on the selection, if any)\n"
           u"\n"
           u"Output (on Copy / Paste Back):\n"
           u"  Final text is written to stdout (terminated by a newline).\n"
           u"  Exit code 0 = OK, 1 = cancelled, 2 = bad arguments."_s;
}

} // namespace Quorvane::InvocationParser
