/*
 * Answers what a mode is called, which extension and content kind go with it, and which mode a
 * name, content kind or file calls for. The lookups that start from a mode mostly read one row of
 * facts(); those that start from a file go through the extension table first and the header's
 * lists of file names second. The hex view is not a mode: it is a name that turns into plain plus
 * a flag, and back. Only constant tables are shared, so the functions can be called in any order.
 */
#include "Quorvane/Core/Document/AppMode.h"

#include "Quorvane/Core/Document/FileURL.h"
#include "Quorvane/Core/Document/RawValues.h"

#include <algorithm>

namespace Quorvane {

namespace {

// The views point at string literals, which last for the whole run, so a row can be returned by
// value. The public functions hand out QString copies.
struct ModeFacts {
    QStringView rawValue;
    QStringView displayName;
    QStringView suggestedExtension;
    std::optional<ZephCore::TextKind> matchingKind;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new mode without a row. The return after it serves values outside the enum and answers as for
// automatic.
ModeFacts facts(AppMode mode)
{
    using ZephCore::TextKind;
    switch (mode) {
    case AppMode::automatic:
        return { u"auto", u"Auto", u"txt", std::nullopt };
    case AppMode::plain:
        return { u"plain", u"Plain", u"txt", TextKind::plain };
    case AppMode::json:
        return { u"json", u"JSON", u"json", TextKind::json };
    case AppMode::xml:
        return { u"xml", u"XML", u"xml", TextKind::xml };
    case AppMode::svg:
        // SVG ranks transforms as XML does. The way back is not symmetrical: appModeForKind turns
        // the xml kind into xml, never svg.
        return { u"svg", u"SVG", u"svg", TextKind::xml };
    case AppMode::markdown:
        return { u"markdown", u"Markdown", u"md", TextKind::markdown };
    case AppMode::mermaid:
        return { u"mermaid", u"Mermaid", u"mmd", TextKind::plain };
    case AppMode::html:
        return { u"html", u"HTML", u"html", TextKind::html };
    case AppMode::zephkeys:
        return { u"zephkeys", u"ZephKeys", u"zephkeys", TextKind::plain };
    case AppMode::ascii:
        return { u"ascii", u"ASCII", u"txt", TextKind::plain };
    case AppMode::javascript:
        return { u"javascript", u"JavaScript", u"js", TextKind::plain };
    case AppMode::typescript:
        return { u"typescript", u"TypeScript", u"ts", TextKind::plain };
    case AppMode::shell:
        return { u"shell", u"Shell", u"sh", TextKind::plain };
    case AppMode::yaml:
        return { u"yaml", u"YAML", u"yaml", TextKind::plain };
    case AppMode::toml:
        return { u"toml", u"TOML", u"toml", TextKind::plain };
    case AppMode::ini:
        return { u"ini", u"INI", u"ini", TextKind::plain };
    case AppMode::python:
        return { u"python", u"Python", u"py", TextKind::plain };
    case AppMode::go:
        return { u"go", u"Go", u"go", TextKind::plain };
    case AppMode::swift:
        return { u"swift", u"Swift", u"swift", TextKind::plain };
    }
    return { u"auto", u"Auto", u"txt", std::nullopt };
}

struct ExtensionMode {
    QStringView extension;
    AppMode mode;
};

// Extensions stand here in lower case and without a dot, because the lookup lowers only its
// argument. Keep the count equal to the rows: a spare element would have an empty extension and
// the mode automatic, so it would match files without an extension and keep inferredAppModeFromURL
// from trying their names.
constexpr std::array<ExtensionMode, 44> extensionModes { {
    { u"json", AppMode::json },
    { u"xml", AppMode::xml },
    { u"svg", AppMode::svg },
    { u"html", AppMode::html },
    { u"htm", AppMode::html },
    { u"md", AppMode::markdown },
    { u"markdown", AppMode::markdown },
    { u"mmd", AppMode::mermaid },
    { u"mermaid", AppMode::mermaid },
    { u"js", AppMode::javascript },
    { u"mjs", AppMode::javascript },
    { u"cjs", AppMode::javascript },
    { u"jsx", AppMode::javascript },
    { u"ts", AppMode::typescript },
    { u"tsx", AppMode::typescript },
    { u"mts", AppMode::typescript },
    { u"cts", AppMode::typescript },
    { u"sh", AppMode::shell },
    { u"bash", AppMode::shell },
    { u"zsh", AppMode::shell },
    { u"fish", AppMode::shell },
    { u"ksh", AppMode::shell },
    { u"command", AppMode::shell },
    { u"yaml", AppMode::yaml },
    { u"yml", AppMode::yaml },
    { u"toml", AppMode::toml },
    { u"ini", AppMode::ini },
    { u"cfg", AppMode::ini },
    { u"conf", AppMode::ini },
    { u"py", AppMode::python },
    { u"pyw", AppMode::python },
    { u"go", AppMode::go },
    { u"swift", AppMode::swift },
    { u"zephkeys", AppMode::zephkeys },
    { u"txt", AppMode::plain },
    { u"text", AppMode::plain },
    { u"log", AppMode::plain },
    { u"bin", AppMode::plain },
    { u"dat", AppMode::plain },
    { u"raw", AppMode::plain },
    { u"doc", AppMode::plain },
    { u"dot", AppMode::plain },
    { u"docx", AppMode::plain },
    { u"dotx", AppMode::plain },
} };

constexpr QStringView hexName = u"hex";

// Each of these also has a row in extensionModes as plain, the mode that lies under the hex view.
constexpr std::array<QStringView, 7> binaryExtensions { u"bin", u"dat", u"raw", u"doc", u"dot", u"docx",
    u"dotx" };

// Compares exactly, so callers lower-case the name first.
template <std::size_t N> bool contains(const std::array<QStringView, N>& names, QStringView name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

QString rawValue(AppMode mode)
{
    return facts(mode).rawValue.toString();
}

std::optional<AppMode> appModeFromRawValue(QStringView raw)
{
    // Searches allAppModes, so a new mode must be added to that array as well as to facts() before
    // its name is recognised.
    return detail::caseWithRawValue(allAppModes, raw);
}

QString hexModeName()
{
    return hexName.toString();
}

bool isHexModeName(QStringView name)
{
    return name == hexName;
}

ModeRequest modeRequestFromName(QStringView name)
{
    // Tested first because "hex" is no raw value and would otherwise end up as automatic. So "hex"
    // gives plain with the hex view, "svg" gives svg without it, and an unknown name gives
    // automatic.
    if (isHexModeName(name))
        return { AppMode::plain, true };
    return { appModeFromRawValue(name).value_or(AppMode::automatic), false };
}

// The mode is dropped when the hex view is on: a json tab shown as hex gives "hex", which
// modeRequestFromName reads back as plain.
QString modeRequestName(AppMode mode, bool hexView)
{
    return hexView ? hexModeName() : rawValue(mode);
}

QString displayName(AppMode mode)
{
    return facts(mode).displayName.toString();
}

QString suggestedExtension(AppMode mode)
{
    return facts(mode).suggestedExtension.toString();
}

std::optional<ZephCore::TextKind> matchingKind(AppMode mode)
{
    return facts(mode).matchingKind;
}

bool isPreviewCapable(AppMode mode)
{
    switch (mode) {
    case AppMode::json:
    case AppMode::xml:
    case AppMode::svg:
    case AppMode::markdown:
    case AppMode::mermaid:
    case AppMode::html:
    case AppMode::zephkeys:
    case AppMode::ascii:
        return true;
    // A new mode lands here without a compiler warning, so one with a preview has to be added
    // above by hand.
    default:
        return false;
    }
}

// Never gives automatic, nor a mode without a kind of its own, such as svg or yaml.
AppMode appModeForKind(ZephCore::TextKind kind)
{
    using ZephCore::TextKind;
    switch (kind) {
    case TextKind::json:
        return AppMode::json;
    case TextKind::xml:
        return AppMode::xml;
    case TextKind::html:
        return AppMode::html;
    case TextKind::markdown:
        return AppMode::markdown;
    case TextKind::plain:
    case TextKind::url:
    case TextKind::base64:
    case TextKind::unknown:
        return AppMode::plain;
    }
    return AppMode::plain;
}

std::optional<AppMode> inferredAppModeFromExtension(QStringView extension)
{
    const QString lowered = extension.toString().toLower();
    for (const ExtensionMode& entry : extensionModes) {
        if (entry.extension == lowered)
            return entry.mode;
    }
    // Empty rather than plain, so that inferredAppModeFromURL can go on to the file's name.
    return std::nullopt;
}

std::optional<AppMode> inferredAppModeFromURL(const QUrl& url)
{
    // The extension wins over the name. For ".zshrc" it is "zshrc", which has no row, so the name
    // list decides and gives shell.
    if (const std::optional<AppMode> mode = inferredAppModeFromExtension(pathExtension(url)))
        return mode;
    const QString name = lastPathComponent(url).toLower();
    if (contains(shellConfigFileNames, name))
        return AppMode::shell;
    // The prefix also takes names such as ".env.local", whose extension is unknown; ".env.json"
    // has already become json above.
    if (name.startsWith(u".env") || contains(keyValueConfigFileNames, name))
        return AppMode::ini;
    return std::nullopt;
}

bool isBinaryExtension(QStringView extension)
{
    return contains(binaryExtensions, extension.toString().toLower());
}

bool opensAsBytes(const QUrl& url, bool asked)
{
    return asked || isBinaryExtension(pathExtension(url));
}

} // namespace Quorvane
