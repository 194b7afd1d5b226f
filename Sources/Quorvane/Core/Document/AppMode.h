#pragma once

#include "ZephCore/TransformEngine/TextKind.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <array>
#include <optional>

namespace Quorvane {

// The editor mode of a tab: colouring, snippets, preview, save extension and transform ranking.
// `automatic` is the mode whose raw value is "auto" (a keyword in C++): the content decides.
enum class AppMode {
    automatic,
    plain,
    json,
    xml,
    svg,
    markdown,
    mermaid,
    html,
    zephkeys,
    ascii,
    javascript,
    typescript,
    shell,
    yaml,
    toml,
    ini,
    python,
    go,
    swift,
};

// Every mode in declaration order, the order of the mode pickers and of the next-mode shortcut.
constexpr std::array<AppMode, 19> allAppModes {
    AppMode::automatic,
    AppMode::plain,
    AppMode::json,
    AppMode::xml,
    AppMode::svg,
    AppMode::markdown,
    AppMode::mermaid,
    AppMode::html,
    AppMode::zephkeys,
    AppMode::ascii,
    AppMode::javascript,
    AppMode::typescript,
    AppMode::shell,
    AppMode::yaml,
    AppMode::toml,
    AppMode::ini,
    AppMode::python,
    AppMode::go,
    AppMode::swift,
};

// The raw value, also the mode's id: "auto", "plain", "json", ...
QString rawValue(AppMode mode);
// Exactly one of the 19 raw values, case-sensitively; callers that take user input lowercase it first.
std::optional<AppMode> appModeFromRawValue(QStringView raw);

// "hex" where a mode is named (the launch's --mode, the open command's "mode", the stored default
// mode, a peer's forwarded open): no mode, but the hex view over a plain tab.
QString hexModeName();
// Exactly "hex", case-sensitively, as appModeFromRawValue takes a raw value.
bool isHexModeName(QStringView name);
// What such a name asks for: the tab's mode, and whether it shows the hex view.
struct ModeRequest {
    AppMode mode = AppMode::automatic;
    bool hexView = false;
};
// A lower-cased name: "hex" is the hex view over plain, a name of no mode is auto.
ModeRequest modeRequestFromName(QStringView name);
// The name that asks for a tab's mode and view again: "hex" for the hex view, else the raw value.
QString modeRequestName(AppMode mode, bool hexView);

QString displayName(AppMode mode);
// Without a leading dot: the Save As panel's default.
QString suggestedExtension(AppMode mode);
// The content kind that ranks transforms for the mode; none for `automatic`, which looks at the text alone.
std::optional<ZephCore::TextKind> matchingKind(AppMode mode);

// The modes with a rendered view, json to ascii: only they show a preview pane or hide the source.
bool isPreviewCapable(AppMode mode);

// The mode that shows a detected content kind; URL, Base64 and unknown text are plain.
AppMode appModeForKind(ZephCore::TextKind kind);

// Lowercase file names recognised by name rather than by extension.
inline constexpr std::array<QStringView, 13> shellConfigFileNames {
    u".zshrc",
    u".zprofile",
    u".zshenv",
    u".zlogin",
    u".zlogout",
    u".bashrc",
    u".bash_profile",
    u".bash_login",
    u".profile",
    u".kshrc",
    u".inputrc",
    u".xinitrc",
    u".xprofile",
};
inline constexpr std::array<QStringView, 7> keyValueConfigFileNames {
    u".npmrc",
    u".yarnrc",
    u".curlrc",
    u".wgetrc",
    u".gitconfig",
    u"config",
    u"settings.conf",
};

// The extension without its dot, any case.
std::optional<AppMode> inferredAppModeFromExtension(QStringView extension);
// The path extension first, then well-known configuration file names.
std::optional<AppMode> inferredAppModeFromURL(const QUrl& url);
// Extensions opened as raw bytes in the hex view; their mode is still `plain`.
bool isBinaryExtension(QStringView extension);
// Whether the file is taken as bytes, not text: `asked` so (the hex view, a hex open, a format
// the file's name gives), or its extension is a binary one.
bool opensAsBytes(const QUrl& url, bool asked = false);

} // namespace Quorvane
