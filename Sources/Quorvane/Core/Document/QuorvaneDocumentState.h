#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace Quorvane {

// Where a tab came from; recorded only, no rule depends on it.
enum class QuorvaneDocumentOrigin {
    ui, // made in the window: new tab, opened file, restored from the session
    invocation, // brought by the launch
};

enum class QuorvaneDocumentPersistence {
    restorable, // "restorable": written to the session file
    ephemeral, // "ephemeral": never written, and dropped when met in the file
};

QString rawValue(QuorvaneDocumentPersistence persistence);
std::optional<QuorvaneDocumentPersistence> documentPersistenceFromRawValue(QStringView raw);

// How a JSON or XML preview is shown; spelled ContentView::PreviewTab where the window uses it.
enum class PreviewTab { compact, tree, pretty };

QString rawValue(PreviewTab tab);
std::optional<PreviewTab> previewTabFromRawValue(QStringView raw);

// The background behind an SVG or Mermaid preview.
enum class PreviewBackground {
    system, // follow the desktop's light or dark appearance
    dark,
    light,
};

constexpr std::array<PreviewBackground, 3> allPreviewBackgrounds { PreviewBackground::system,
    PreviewBackground::dark, PreviewBackground::light };

QString rawValue(PreviewBackground background);
std::optional<PreviewBackground> previewBackgroundFromRawValue(QStringView raw);

// A tab's content as last opened or saved: the reference for the dirty check and for revert.
// Text never equals bytes, not even when both are empty.
struct QuorvaneDocument {
    struct Text {
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct Binary {
        SharedBytes bytes;
        bool operator==(const Binary&) const = default;
    };

    std::variant<Text, Binary> value;

    static QuorvaneDocument text(QString text) { return { Text { std::move(text) } }; }
    static QuorvaneDocument binary(SharedBytes bytes) { return { Binary { std::move(bytes) } }; }
    // The text, or null for bytes.
    const QString* textValue() const;
    // The bytes, or null for text.
    const SharedBytes* binaryValue() const;

    bool operator==(const QuorvaneDocument&) const = default;
};

// A location and a length: a byte range in the hex view, a UTF-16 range in the editor.
struct IndexRange {
    qsizetype location = 0;
    qsizetype length = 0;

    bool operator==(const IndexRange&) const = default;
};

// Everything that belongs to one tab. The defaults are those of a blank tab except `id`, which
// blank() draws.
struct QuorvaneDocumentState {
    QUuid id;
    QuorvaneDocumentOrigin origin = QuorvaneDocumentOrigin::ui;
    QuorvaneDocumentPersistence persistence = QuorvaneDocumentPersistence::restorable;
    AppMode mode = AppMode::plain;
    // The user picked `mode` (in the window, by the launch's --mode or stored default, or in a
    // launch payload): it was not read from the file's name or content.
    bool modeChosen = false;
    QString editor;
    std::optional<QString> selectedTransformId;
    std::optional<QString> initialFragment;
    std::optional<QString> lastError;
    // The error line is about the session itself (what it could not restore or save): no later
    // success clears it, only the user's own edit of the tab's text or another message.
    bool lastErrorIsAboutSession = false;
    std::optional<QUrl> currentFileURL;
    // The file as the tab last read or wrote it; a save asks before writing over another version.
    // None when unknown: the save then asks nothing.
    std::optional<DiskVersion> diskVersion;
    DecodedTextEncoding sourceTextEncoding = DecodedTextEncoding::utf8;
    // The file's bytes exactly as read, beside the decoded text.
    std::optional<SharedBytes> sourceTextRawBytes;
    bool isDirty = false;
    bool hideRaw = false;
    bool hidePreviewChrome = false;
    PreviewTab previewTab = PreviewTab::tree;
    PreviewBackground svgPreviewBackground = PreviewBackground::system;
    bool svgPreviewFrame = false;
    std::optional<QString> selectedNodePath;
    QString scratchText;
    QuorvaneDocument originalDocument = QuorvaneDocument::text({});
    // Shares its buffer with sourceTextRawBytes and originalDocument until the first byte edit.
    SharedBytes binary;
    IndexRange binarySelection;
    int hexWidth = 48;
    bool hexWidthAutoset = false;
    // The printable-strings view's settings; a new tab starts with the extractor's defaults.
    ZephCore::AsciiExtractOptions asciiOptions;
    bool largeBinaryAccepted = false;
    bool hexViewEnabled = false;
    bool isKorvidFile = false;
    QString korvidRenderText;
    // The compact rows of the rendered JSON, built with the render off the main thread.
    std::shared_ptr<const std::vector<CompactDisplayNode>> korvidCompactNodes;
    std::optional<QString> korvidDetectedFormat;
    std::optional<QString> korvidSpecOverride;
    bool korvidBusy = false;
    // Bumped by the window when it starts a render or a read; a finished job whose counter no
    // longer matches is dropped.
    int korvidWorkGeneration = 0;
    bool sourceFileLoading = false;
    int sourceLoadGeneration = 0;
    // What the tab showed when it entered the hex view; kept until the first byte edit, so that
    // leaving with no edit restores the text exactly, whatever its encoding.
    struct HexEntry {
        QString editor;
        DecodedTextEncoding sourceTextEncoding = DecodedTextEncoding::utf8;
        std::optional<SharedBytes> sourceTextRawBytes;
        bool isDirty = false;
        qsizetype unreadableByteCount = 0;

        bool operator==(const HexEntry&) const = default;
    };
    std::optional<HexEntry> hexEntry;
    // Left the hex view over bytes that are not UTF-8: `sourceTextRawBytes`, not their lossy
    // reading in `editor`, are the content until the text is edited.
    bool rawBytesAreContent = false;
    // How many bytes of that reading were not UTF-8 and stand as U+FFFD in `editor`: the first save
    // of the text asks before it makes the replacement final.
    qsizetype unreadableByteCount = 0;

    bool operator==(const QuorvaneDocumentState&) const = default;

    // A new empty tab with a new id.
    static QuorvaneDocumentState blank();
    // The launch's tab, before the settings have their say (ContentView::launchedDocument).
    static QuorvaneDocumentState from(const InvocationPayload& payload);
};

} // namespace Quorvane
