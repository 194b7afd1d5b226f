#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/DecodedTextEncoding.h"
#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Document/TabChanges.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"
#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace Quorvane {

struct FileWriting;

// Where a tab came from: which read fills a tab whose file is still being read, and how the
// session keeps such a tab, depend on it.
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

// How much of a tab's text is known to match its original at either end, kept across edits in
// place so that the dirty rule compares only the stretch between.
struct MatchingEnds {
    QUuid tab;
    QString original; // held, so that another original cannot take its place unnoticed
    qsizetype head = 0;
    qsizetype tail = 0;
};

// What a tab holds, as a builder fills it: a launch payload, a session entry or a test makes
// these and builds the tab from them. The defaults are those of a blank tab except `id`.
struct TabFields {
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
    // Bumped when a render or a read starts; a finished job whose counter no longer matches is
    // dropped.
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

    bool operator==(const TabFields&) const = default;

    // A new empty tab with a new id.
    static TabFields blank();
    // The launch's tab, before the settings have their say (ContentView::launchedDocument).
    static TabFields from(const InvocationPayload& payload);

    // A restored tab whose session entry kept no copy of its file, from the file read again
    // (`read` false: it was not). Unsaved text or bytes from the entry stay whatever the file
    // holds now; the file's content becomes the original the dirty check compares with, so a file
    // changed behind a clean tab shows its new content and leaves a tab with unsaved content
    // dirty. A file not read leaves an empty original (the caller says why in the error line);
    // one that no longer decodes as text opens in the hex view.
    void restoreFromFile(bool read, SharedBytes bytes, std::optional<DiskVersion> version,
        std::optional<DecodedText> decoded, bool textOriginal, std::optional<QString> unsaved,
        const std::optional<std::vector<std::uint8_t>>& unsavedBytes);
    // The dirty rule: whether the content (the text, or the bytes in the hex view, or bytes
    // standing for the text) differs from what was last read or saved. The ends `known` to match
    // are not compared again.
    bool differsFromOriginal(const MatchingEnds* known = nullptr) const;
};

// One tab: its content, its file, how it shows. Only its verbs change it, each keeping the fields
// that go together in step: the tab's bytes, its original and its bytes as read are one buffer;
// what the tab showed before the hex view, raw bytes standing for the content and unreadable
// bytes all belong to the content they replace, so they go with it; a file just read is clean.
// Each verb answers what it changed; the caller hands the answer to the window's change cycle
// (WindowCommandContext::reportTabChanges), the one way the window learns of a change.
class QuorvaneDocumentState {
public:
    using HexEntry = TabFields::HexEntry;

    // A blank tab with a null id; blank() draws one.
    QuorvaneDocumentState() = default;
    // The builder's end: a tab holding exactly these fields.
    explicit QuorvaneDocumentState(TabFields fields)
        : fields_(std::move(fields))
    {
    }

    // A new empty tab with a new id.
    static QuorvaneDocumentState blank();
    // The launch's tab as TabFields::from() builds it.
    static QuorvaneDocumentState from(const InvocationPayload& payload)
    {
        return QuorvaneDocumentState(TabFields::from(payload));
    }

    // Everything at once, for a builder that starts from a tab (a session entry of it).
    const TabFields& fields() const { return fields_; }

    const QUuid& id() const { return fields_.id; }
    QuorvaneDocumentOrigin origin() const { return fields_.origin; }
    QuorvaneDocumentPersistence persistence() const { return fields_.persistence; }
    AppMode mode() const { return fields_.mode; }
    bool modeChosen() const { return fields_.modeChosen; }
    const QString& editor() const { return fields_.editor; }
    const std::optional<QString>& selectedTransformId() const { return fields_.selectedTransformId; }
    const std::optional<QString>& initialFragment() const { return fields_.initialFragment; }
    const std::optional<QString>& lastError() const { return fields_.lastError; }
    bool lastErrorIsAboutSession() const { return fields_.lastErrorIsAboutSession; }
    const std::optional<QUrl>& currentFileURL() const { return fields_.currentFileURL; }
    const std::optional<DiskVersion>& diskVersion() const { return fields_.diskVersion; }
    DecodedTextEncoding sourceTextEncoding() const { return fields_.sourceTextEncoding; }
    const std::optional<SharedBytes>& sourceTextRawBytes() const { return fields_.sourceTextRawBytes; }
    bool isDirty() const { return fields_.isDirty; }
    bool hideRaw() const { return fields_.hideRaw; }
    bool hidePreviewChrome() const { return fields_.hidePreviewChrome; }
    PreviewTab previewTab() const { return fields_.previewTab; }
    PreviewBackground svgPreviewBackground() const { return fields_.svgPreviewBackground; }
    bool svgPreviewFrame() const { return fields_.svgPreviewFrame; }
    const std::optional<QString>& selectedNodePath() const { return fields_.selectedNodePath; }
    const QString& scratchText() const { return fields_.scratchText; }
    const QuorvaneDocument& originalDocument() const { return fields_.originalDocument; }
    const SharedBytes& binary() const { return fields_.binary; }
    IndexRange binarySelection() const { return fields_.binarySelection; }
    int hexWidth() const { return fields_.hexWidth; }
    bool hexWidthAutoset() const { return fields_.hexWidthAutoset; }
    const ZephCore::AsciiExtractOptions& asciiOptions() const { return fields_.asciiOptions; }
    bool largeBinaryAccepted() const { return fields_.largeBinaryAccepted; }
    bool hexViewEnabled() const { return fields_.hexViewEnabled; }
    bool isKorvidFile() const { return fields_.isKorvidFile; }
    const QString& korvidRenderText() const { return fields_.korvidRenderText; }
    const std::shared_ptr<const std::vector<CompactDisplayNode>>& korvidCompactNodes() const
    {
        return fields_.korvidCompactNodes;
    }
    const std::optional<QString>& korvidDetectedFormat() const { return fields_.korvidDetectedFormat; }
    const std::optional<QString>& korvidSpecOverride() const { return fields_.korvidSpecOverride; }
    bool korvidBusy() const { return fields_.korvidBusy; }
    int korvidWorkGeneration() const { return fields_.korvidWorkGeneration; }
    bool sourceFileLoading() const { return fields_.sourceFileLoading; }
    int sourceLoadGeneration() const { return fields_.sourceLoadGeneration; }
    const std::optional<HexEntry>& hexEntry() const { return fields_.hexEntry; }
    bool rawBytesAreContent() const { return fields_.rawBytesAreContent; }
    qsizetype unreadableByteCount() const { return fields_.unreadableByteCount; }

    // The dirty rule (TabFields::differsFromOriginal).
    bool differsFromOriginal(const MatchingEnds* known = nullptr) const
    {
        return fields_.differsFromOriginal(known);
    }

    // The verbs that put a file's content into the tab. The error line, the mode, the raw pane and
    // the recent files are the window's to set.

    // The file's decoded text, with its bytes as read; the hex view off.
    [[nodiscard]] TabChanges loadText(
        const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version);
    // The file's bytes in the hex view. A launch keeps them as the bytes as read too (leaving the
    // view shows them as text); an open keeps none.
    enum class BytesAsRead { kept, dropped };
    [[nodiscard]] TabChanges loadBytes(
        const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead);
    // A format-engine file: its bytes in the hex view, named by the format the engine found and
    // the one the tab keeps to (the extension's or the user's; none when detected).
    [[nodiscard]] TabChanges loadKorvidFile(const QUrl& url, SharedBytes bytes,
        std::optional<DiskVersion> version, const QString& detectedFormat,
        std::optional<QString> specOverride);
    // A format-engine file read again: its bytes and version; the render follows.
    [[nodiscard]] TabChanges reloadKorvidBytes(SharedBytes bytes, std::optional<DiskVersion> version);
    // Nothing of the file came in: the tab lets go of it, so that a save cannot write its empty
    // text over the file.
    [[nodiscard]] TabChanges dropFile();
    // A restored tab's file read again (TabFields::restoreFromFile).
    [[nodiscard]] TabChanges restoreFromFile(bool read, SharedBytes bytes, std::optional<DiskVersion> version,
        std::optional<DecodedText> decoded, bool textOriginal, std::optional<QString> unsaved,
        const std::optional<std::vector<std::uint8_t>>& unsavedBytes);
    // The tab's file is being read: a read's answer with another generation is dropped, and until
    // the read ends the tab takes no edit and writes nothing. `file` names the tab meanwhile.
    [[nodiscard]] TabChanges startLoading(std::optional<QUrl> file = std::nullopt);
    // A later read's answer replaces the one under way, which is dropped: nothing shown changes.
    void supersedeLoading();
    [[nodiscard]] TabChanges stopLoading();

    // The editing verbs. Each is the whole of its change to the tab's content; the change cycle
    // applies the rules of a changed text.

    // The text, typed or set by a command.
    [[nodiscard]] TabChanges setText(QString text);
    // The source view edits the text it shares with the tab in place: the tab lets go of its share
    // so that the edit copies nothing, and setText() hands the edited text back. The answer goes
    // with that of setText(): the text handed back is a change, whatever it holds.
    [[nodiscard]] TabChanges releaseText()
    {
        fields_.editor = QString();
        return TabChange::text;
    }
    // Shows the tab's bytes as read, else its text in UTF-8, and keeps what it showed, so that
    // leaving with no byte edited gives the text back exactly, whatever its encoding.
    [[nodiscard]] TabChanges enterHexView();
    // Leaves the hex view with no byte edited: the text as it was shown before. Nothing done when
    // a byte was edited since.
    [[nodiscard]] TabChanges leaveHexViewUnedited();
    // Leaves the hex view showing `reading`, the bytes read as UTF-8 with `unreadable` bytes as
    // U+FFFD. Bytes that were not all UTF-8 stay the content until the text is edited.
    [[nodiscard]] TabChanges leaveHexViewAsText(QString reading, qsizetype unreadable);
    // A change of the hex view's bytes and selection by `change`, which answers whether it made
    // one. The text shown before is let go of, and the tab is changed; nothing when it made none.
    [[nodiscard]] TabChanges editBytes(
        const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change);
    // The content was written to its file, as `written` (the text's UTF-8 bytes; none when the
    // bytes shown or standing for the text were written): it is the new original, and clean.
    [[nodiscard]] TabChanges saved(std::optional<DiskVersion> version, std::optional<SharedBytes> written);
    // A write that failed put the file back as it was: the tab's version follows it (FileWriting.h).
    [[nodiscard]] TabChanges followPutBack(const FileWriting& writing);
    // Saved under another name: the tab shows that file now, in `mode` when the name says one.
    [[nodiscard]] TabChanges savedAs(const QUrl& file, std::optional<AppMode> mode);
    // Back to the original: its text, or its bytes in the hex view; clean.
    [[nodiscard]] TabChanges revert();
    // Keeps the text and makes UTF-8 its working encoding, its bytes as read now the text's UTF-8:
    // the tab is changed, the file still holds the old encoding.
    [[nodiscard]] TabChanges convertToUTF8();
    // The text's working encoding becomes UTF-8 and its bytes as read go: what comes next is no
    // longer the file's text (a paste, a conversion).
    [[nodiscard]] TabChanges takeTextAsUTF8();
    // The dirty rule after the text changed: the text is the content now, not bytes standing for
    // it; the tab is dirty when it differs from its original (ends `known` to match are not
    // compared); the bytes as read go unless the text is the file's as just read (`asRead`).
    [[nodiscard]] TabChanges settleChangedText(const MatchingEnds* known, bool asRead);

    // The mode; `chosen` says whether the user picked it (none: as before).
    [[nodiscard]] TabChanges setMode(AppMode mode, std::optional<bool> chosen = std::nullopt);
    // The error line, and whether it is about the session (WindowCommandContext says which wins).
    [[nodiscard]] TabChanges setError(std::optional<QString> message, bool aboutSession = false);

    // How the tab shows. Showing the raw pane again shows the preview's chrome too.
    [[nodiscard]] TabChanges setHideRaw(bool hide);
    [[nodiscard]] TabChanges setPreviewChromeHidden(bool hide);
    [[nodiscard]] TabChanges setPreviewTab(PreviewTab tab);
    [[nodiscard]] TabChanges setSelectedNodePath(std::optional<QString> path);
    [[nodiscard]] TabChanges setSvgPreviewBackground(PreviewBackground background);
    [[nodiscard]] TabChanges setSvgPreviewFrame(bool frame);
    [[nodiscard]] TabChanges setBinarySelection(IndexRange selection);
    [[nodiscard]] TabChanges setHexWidth(int width);
    // The width fitted to the window once, before the user picks one.
    [[nodiscard]] TabChanges fitHexWidth(int width);

    // The tab's own settings.
    [[nodiscard]] TabChanges setSelectedTransformId(std::optional<QString> id);
    [[nodiscard]] TabChanges setInitialFragment(std::optional<QString> fragment);
    [[nodiscard]] TabChanges setPersistence(QuorvaneDocumentPersistence persistence);
    [[nodiscard]] TabChanges setScratchText(QString text);
    [[nodiscard]] TabChanges setAsciiOptions(ZephCore::AsciiExtractOptions options);
    // The user agreed to open a large binary file in this tab.
    [[nodiscard]] TabChanges acceptLargeBinary();

    // The format engine's side. The tab is no format-engine file any more: its rendering, formats
    // and work go, and a compact preview gives way to the tree.
    [[nodiscard]] TabChanges leaveKorvidFile();
    // A render or a detection starts: the tab is busy, and work started before is dropped when it
    // ends (korvidWorkGeneration() tells them apart).
    [[nodiscard]] TabChanges startKorvidWork();
    [[nodiscard]] TabChanges endKorvidWork();
    // A render's result: shown in `mode`, opening on the compact rows when there are any.
    [[nodiscard]] TabChanges showKorvidRender(
        QString text, std::shared_ptr<const std::vector<CompactDisplayNode>> compactNodes, AppMode mode);
    [[nodiscard]] TabChanges setKorvidSpecOverride(std::optional<QString> format);
    [[nodiscard]] TabChanges setKorvidDetectedFormat(std::optional<QString> format);

    bool operator==(const QuorvaneDocumentState&) const = default;

private:
    // Every field as the verbs tell it apart, taken before a change; `changesIn` answers what the
    // change did.
    class Snapshot;

    void putBytes(const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead);

    TabFields fields_;
};

} // namespace Quorvane
