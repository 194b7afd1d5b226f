#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Document/RawValues.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr std::array<QuorvaneDocumentPersistence, 2> allPersistences {
    QuorvaneDocumentPersistence::restorable, QuorvaneDocumentPersistence::ephemeral
};
constexpr std::array<PreviewTab, 3> allPreviewTabs { PreviewTab::compact, PreviewTab::tree,
    PreviewTab::pretty };

} // namespace

QString rawValue(QuorvaneDocumentPersistence persistence)
{
    return persistence == QuorvaneDocumentPersistence::ephemeral ? u"ephemeral"_s : u"restorable"_s;
}

std::optional<QuorvaneDocumentPersistence> documentPersistenceFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPersistences, raw);
}

QString rawValue(PreviewTab tab)
{
    switch (tab) {
    case PreviewTab::compact:
        return u"compact"_s;
    case PreviewTab::tree:
        return u"tree"_s;
    case PreviewTab::pretty:
        return u"pretty"_s;
    }
    return u"tree"_s;
}

std::optional<PreviewTab> previewTabFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPreviewTabs, raw);
}

QString rawValue(PreviewBackground background)
{
    switch (background) {
    case PreviewBackground::system:
        return u"system"_s;
    case PreviewBackground::dark:
        return u"dark"_s;
    case PreviewBackground::light:
        return u"light"_s;
    }
    return u"system"_s;
}

std::optional<PreviewBackground> previewBackgroundFromRawValue(QStringView raw)
{
    return detail::caseWithRawValue(allPreviewBackgrounds, raw);
}

const QString* QuorvaneDocument::textValue() const
{
    const Text* text = std::get_if<Text>(&value);
    return text ? &text->text : nullptr;
}

const SharedBytes* QuorvaneDocument::binaryValue() const
{
    const Binary* binary = std::get_if<Binary>(&value);
    return binary ? &binary->bytes : nullptr;
}

TabFields TabFields::blank()
{
    TabFields state;
    state.id = QUuid::createUuid();
    return state;
}

QuorvaneDocumentState QuorvaneDocumentState::blank()
{
    return QuorvaneDocumentState(TabFields::blank());
}

TabFields TabFields::from(const InvocationPayload& payload)
{
    TabFields state = blank();
    state.origin = QuorvaneDocumentOrigin::invocation;
    const bool nonFileSource = payload.invocationSource == InvocationSource::inputStdin
        || payload.invocationSource == InvocationSource::payload;
    state.persistence = payload.ephemeralSession || nonFileSource ? QuorvaneDocumentPersistence::ephemeral
                                                                  : QuorvaneDocumentPersistence::restorable;
    const QString mode = payload.mode.toLower();
    const bool hex = isHexModeName(mode);
    state.mode = hex ? AppMode::plain : appModeFromRawValue(mode).value_or(AppMode::automatic);
    state.modeChosen = payload.modeGiven || payload.invocationSource == InvocationSource::payload;
    state.selectedTransformId = payload.preferredTransform;
    state.initialFragment = payload.initialFragment;
    state.currentFileURL = payload.sourceFileURL;
    state.diskVersion = payload.sourceFileVersion;
    // Until the window has read it, the tab holds nothing of the file: no save, copy or session
    // entry may take the empty tab for its content.
    state.sourceFileLoading = payload.deferSourceFileLoad && payload.sourceFileURL.has_value();
    state.sourceTextEncoding = payload.sourceTextEncoding.value_or(DecodedTextEncoding::utf8);
    state.sourceTextRawBytes = payload.sourceTextRawBytes;
    state.editor = payload.sourceText;
    if (payload.sourceBytes) {
        // One buffer for the grid and the original, as every file's bytes.
        const SharedBytes bytes(*payload.sourceBytes);
        state.binary = bytes;
        state.originalDocument = QuorvaneDocument::binary(bytes);
        state.hexViewEnabled = true;
    } else {
        state.originalDocument = QuorvaneDocument::text(payload.sourceText);
        state.hexViewEnabled = hex;
        // Text asked for in hex must not leave an empty grid: show the bytes it came as. A deferred
        // file has no text yet; its bytes arrive with the read.
        if (hex && !payload.deferSourceFileLoad) {
            state.binary
                = payload.sourceTextRawBytes ? *payload.sourceTextRawBytes : utf8Bytes(payload.sourceText);
            // Leaving the grid with no byte edit gives the text back as it was decoded.
            state.hexEntry
                = HexEntry { state.editor, state.sourceTextEncoding, state.sourceTextRawBytes, false };
        }
    }
    return state;
}

void TabFields::restoreFromFile(bool read, SharedBytes bytes, std::optional<DiskVersion> version,
    std::optional<DecodedText> decoded, bool textOriginal, std::optional<QString> unsaved,
    const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    diskVersion = std::move(version);
    if (!read) {
        originalDocument = textOriginal ? QuorvaneDocument::text({}) : QuorvaneDocument::binary({});
        if (hexViewEnabled && unsavedBytes)
            binary = *unsavedBytes;
        editor = unsaved.value_or(QString());
        return;
    }
    if (hexViewEnabled) {
        // The text behind the bytes of a text file, as a tab that entered the hex view holds it: Copy
        // hands it back.
        editor = unsaved.value_or(decoded && !unsavedBytes ? decoded->text : QString());
        originalDocument
            = decoded ? QuorvaneDocument::text(std::move(decoded->text)) : QuorvaneDocument::binary(bytes);
        sourceTextRawBytes = bytes;
        binary = unsavedBytes ? SharedBytes(*unsavedBytes) : bytes;
        return;
    }
    if (!decoded) {
        if (unsaved) {
            originalDocument = QuorvaneDocument::text({});
            editor = std::move(*unsaved);
            return;
        }
        // Bytes that are not text any more: shown as bytes, as a launch shows them.
        hexViewEnabled = true;
        originalDocument = QuorvaneDocument::binary(bytes);
        sourceTextRawBytes = bytes;
        binary = bytes;
        return;
    }
    originalDocument = QuorvaneDocument::text(decoded->text);
    // Unsaved text the file holds now is the file's, read as it is.
    if (unsaved && *unsaved == decoded->text)
        unsaved.reset();
    if (unsaved) {
        editor = std::move(*unsaved);
        return;
    }
    editor = std::move(decoded->text);
    sourceTextEncoding = decoded->encoding;
    sourceTextRawBytes = bytes;
}

bool TabFields::differsFromOriginal() const
{
    if (!hexViewEnabled && rawBytesAreContent && sourceTextRawBytes) {
        if (const SharedBytes* original = originalDocument.binaryValue())
            return *sourceTextRawBytes != *original;
        return !isUTF8Of(sourceTextRawBytes->span(), *originalDocument.textValue());
    }
    if (const QString* original = originalDocument.textValue()) {
        if (!hexViewEnabled)
            return editor != *original;
        return sourceTextRawBytes ? binary != *sourceTextRawBytes : !isUTF8Of(binary.span(), *original);
    }
    const SharedBytes& bytes = *originalDocument.binaryValue();
    return hexViewEnabled ? binary != bytes : !isUTF8Of(bytes.span(), editor);
}

class QuorvaneDocumentState::Look {
public:
    explicit Look(const TabFields& tab)
        : text_(tab.editor.constData())
        , textSize_(tab.editor.size())
        , bytes_(tab.binary.data())
        , bytesSize_(tab.binary.size())
        , bytesAsRead_(tab.sourceTextRawBytes ? tab.sourceTextRawBytes->data() : nullptr)
        , encoding_(tab.sourceTextEncoding)
        , file_(tab.currentFileURL)
        , version_(tab.diskVersion)
        , dirty_(tab.isDirty)
        , mode_(tab.mode)
        , hexView_(tab.hexViewEnabled)
        , hideRaw_(tab.hideRaw)
        , hidePreviewChrome_(tab.hidePreviewChrome)
        , error_(tab.lastError)
    {
    }

    TabChanges changesIn(const TabFields& tab) const
    {
        const Look now(tab);
        TabChanges changes;
        if (now.text_ != text_ || now.textSize_ != textSize_)
            changes |= TabChange::text;
        if (now.bytes_ != bytes_ || now.bytesSize_ != bytesSize_ || now.bytesAsRead_ != bytesAsRead_
            || now.encoding_ != encoding_)
            changes |= TabChange::bytes;
        if (now.file_ != file_ || now.version_ != version_)
            changes |= TabChange::file;
        if (now.dirty_ != dirty_)
            changes |= TabChange::dirty;
        if (now.mode_ != mode_)
            changes |= TabChange::mode;
        if (now.hexView_ != hexView_ || now.hideRaw_ != hideRaw_
            || now.hidePreviewChrome_ != hidePreviewChrome_)
            changes |= TabChange::presentation;
        if (now.error_ != error_)
            changes |= TabChange::error;
        return changes;
    }

private:
    const QChar* text_;
    qsizetype textSize_;
    const std::uint8_t* bytes_;
    std::size_t bytesSize_;
    const std::uint8_t* bytesAsRead_;
    DecodedTextEncoding encoding_;
    std::optional<QUrl> file_;
    std::optional<DiskVersion> version_;
    bool dirty_;
    AppMode mode_;
    bool hexView_;
    bool hideRaw_;
    bool hidePreviewChrome_;
    std::optional<QString> error_;
};

namespace {

// Sets `field` to `value` and answers `change` when that changed it.
template <typename Field, typename Value> TabChanges assign(Field& field, Value&& value, TabChange change)
{
    if (field == value)
        return {};
    field = std::forward<Value>(value);
    return change;
}

} // namespace

TabChanges QuorvaneDocumentState::loadText(
    const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version)
{
    const Look before(f_);
    f_.editor = decoded.text;
    f_.binary = {};
    f_.hexViewEnabled = false;
    f_.originalDocument = QuorvaneDocument::text(std::move(decoded.text));
    f_.currentFileURL = url;
    f_.diskVersion = std::move(version);
    f_.sourceTextEncoding = decoded.encoding;
    f_.sourceTextRawBytes = std::move(bytesAsRead);
    f_.hexEntry = std::nullopt;
    f_.rawBytesAreContent = false;
    f_.unreadableByteCount = 0;
    f_.isDirty = false;
    f_.largeBinaryAccepted = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::loadBytes(
    const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead)
{
    const Look before(f_);
    f_.diskVersion = std::move(version);
    f_.originalDocument = QuorvaneDocument::binary(bytes);
    f_.sourceTextRawBytes = asRead == BytesAsRead::kept ? std::optional(bytes) : std::nullopt;
    f_.binary = std::move(bytes);
    f_.binarySelection = {};
    f_.editor.clear();
    f_.hexViewEnabled = true;
    f_.currentFileURL = url;
    f_.sourceTextEncoding = DecodedTextEncoding::utf8;
    f_.hexEntry = std::nullopt;
    f_.rawBytesAreContent = false;
    f_.unreadableByteCount = 0;
    f_.isDirty = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::loadFormat(const QUrl& url, SharedBytes bytes,
    std::optional<DiskVersion> version, const QString& detectedFormat, std::optional<QString> specOverride)
{
    const Look before(f_);
    std::ignore = loadBytes(url, std::move(bytes), std::move(version), BytesAsRead::kept);
    f_.isKorvidFile = true;
    f_.korvidDetectedFormat = detectedFormat;
    f_.korvidSpecOverride = std::move(specOverride);
    f_.largeBinaryAccepted = false;
    f_.selectedNodePath = std::nullopt;
    f_.hideRaw = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::reloadFormatBytes(SharedBytes bytes, std::optional<DiskVersion> version)
{
    const Look before(f_);
    f_.originalDocument = QuorvaneDocument::binary(bytes);
    f_.sourceTextRawBytes = bytes;
    f_.binary = std::move(bytes);
    f_.diskVersion = std::move(version);
    f_.isDirty = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::fail()
{
    return assign(f_.currentFileURL, std::nullopt, TabChange::file);
}

TabChanges QuorvaneDocumentState::restoreFromFile(bool read, SharedBytes bytes,
    std::optional<DiskVersion> version, std::optional<DecodedText> decoded, bool textOriginal,
    std::optional<QString> unsaved, const std::optional<std::vector<std::uint8_t>>& unsavedBytes)
{
    const Look before(f_);
    f_.restoreFromFile(read, std::move(bytes), std::move(version), std::move(decoded), textOriginal,
        std::move(unsaved), unsavedBytes);
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::startLoading(std::optional<QUrl> file)
{
    ++f_.sourceLoadGeneration;
    TabChanges changes = assign(f_.sourceFileLoading, true, TabChange::loading);
    if (file)
        changes |= assign(f_.currentFileURL, std::move(file), TabChange::file);
    return changes;
}

TabChanges QuorvaneDocumentState::supersedeLoading()
{
    ++f_.sourceLoadGeneration;
    return {};
}

TabChanges QuorvaneDocumentState::stopLoading()
{
    return assign(f_.sourceFileLoading, false, TabChange::loading);
}

TabChanges QuorvaneDocumentState::setText(QString text)
{
    const bool same = text == f_.editor;
    f_.editor = std::move(text);
    return same ? TabChanges() : TabChanges(TabChange::text);
}

TabChanges QuorvaneDocumentState::enterHexView()
{
    const Look before(f_);
    f_.binary = f_.sourceTextRawBytes ? *f_.sourceTextRawBytes : SharedBytes(utf8Bytes(f_.editor));
    f_.hexEntry = HexEntry { f_.editor, f_.sourceTextEncoding, f_.sourceTextRawBytes, f_.isDirty,
        f_.unreadableByteCount };
    f_.binarySelection = {};
    f_.hexViewEnabled = true;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::leaveHexViewUnedited()
{
    if (!f_.hexEntry)
        return {};
    const Look before(f_);
    std::optional<HexEntry> entry = std::exchange(f_.hexEntry, std::nullopt);
    f_.hexViewEnabled = false;
    f_.editor = std::move(entry->editor);
    f_.sourceTextEncoding = entry->sourceTextEncoding;
    f_.sourceTextRawBytes = std::move(entry->sourceTextRawBytes);
    f_.isDirty = entry->isDirty;
    f_.unreadableByteCount = entry->unreadableByteCount;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::leaveHexViewAsText(QString reading, qsizetype unreadable)
{
    const Look before(f_);
    f_.hexViewEnabled = false;
    f_.hexEntry = std::nullopt;
    f_.editor = std::move(reading);
    f_.sourceTextEncoding = DecodedTextEncoding::utf8;
    f_.sourceTextRawBytes = f_.binary;
    f_.rawBytesAreContent = unreadable > 0;
    // Bytes that are all UTF-8 keep what an earlier reading lost: their U+FFFD came from it.
    if (unreadable > 0) {
        f_.unreadableByteCount = unreadable;
        f_.isDirty = f_.differsFromOriginal();
    }
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::editBytes(
    const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change)
{
    if (!change(f_.binary, f_.binarySelection))
        return {};
    // Changed in place: the buffer may be the same one, so the change is not told by the look.
    TabChanges changes = TabChange::bytes;
    if (!std::exchange(f_.isDirty, true))
        changes |= TabChange::dirty;
    f_.hexEntry = std::nullopt;
    return changes;
}

TabChanges QuorvaneDocumentState::saved(
    std::optional<DiskVersion> version, std::optional<SharedBytes> written)
{
    const Look before(f_);
    f_.diskVersion = std::move(version);
    if (f_.hexViewEnabled) {
        f_.originalDocument = QuorvaneDocument::binary(f_.binary);
        f_.sourceTextRawBytes = std::nullopt;
    } else if (!written) {
        f_.originalDocument = QuorvaneDocument::binary(*f_.sourceTextRawBytes);
    } else {
        f_.originalDocument = QuorvaneDocument::text(f_.editor);
        f_.sourceTextEncoding = DecodedTextEncoding::utf8;
        f_.sourceTextRawBytes = std::move(written);
        f_.unreadableByteCount = 0;
    }
    f_.isDirty = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::followPutBack(const FileWriting& writing)
{
    const std::optional<DiskVersion> before = f_.diskVersion;
    Quorvane::followPutBack(f_.diskVersion, writing);
    return f_.diskVersion == before ? TabChanges() : TabChanges(TabChange::file);
}

TabChanges QuorvaneDocumentState::savedAs(const QUrl& file, std::optional<AppMode> mode)
{
    TabChanges changes = assign(f_.currentFileURL, std::optional(file), TabChange::file);
    if (mode)
        changes |= setMode(*mode, false);
    return changes;
}

TabChanges QuorvaneDocumentState::revert()
{
    const Look before(f_);
    if (const SharedBytes* bytes = f_.originalDocument.binaryValue()) {
        f_.binary = *bytes;
        f_.binarySelection = {};
        f_.editor.clear();
        f_.hexViewEnabled = true;
    } else {
        f_.editor = *f_.originalDocument.textValue();
        f_.binary = {};
        f_.hexViewEnabled = false;
    }
    f_.unreadableByteCount = 0;
    f_.isDirty = false;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::convertToUTF8()
{
    const Look before(f_);
    f_.sourceTextEncoding = DecodedTextEncoding::utf8;
    f_.sourceTextRawBytes = SharedBytes(utf8Bytes(f_.editor));
    f_.isDirty = true;
    // Changed even when it was already: the title and header tell of it again.
    return before.changesIn(f_) | TabChange::dirty;
}

TabChanges QuorvaneDocumentState::takeTextAsUTF8()
{
    const Look before(f_);
    f_.sourceTextEncoding = DecodedTextEncoding::utf8;
    f_.sourceTextRawBytes = std::nullopt;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::settleChangedText(
    const std::function<bool(const QuorvaneDocumentState&)>& differs, bool asRead)
{
    const Look before(f_);
    f_.rawBytesAreContent = false;
    f_.isDirty = differs(*this);
    if (!asRead)
        f_.sourceTextRawBytes = std::nullopt;
    return before.changesIn(f_);
}

TabChanges QuorvaneDocumentState::setMode(AppMode mode, std::optional<bool> chosen)
{
    if (chosen)
        f_.modeChosen = *chosen;
    return assign(f_.mode, mode, TabChange::mode);
}

TabChanges QuorvaneDocumentState::setError(std::optional<QString> message, bool aboutSession)
{
    f_.lastErrorIsAboutSession = aboutSession;
    return assign(f_.lastError, std::move(message), TabChange::error);
}

TabChanges QuorvaneDocumentState::setHideRaw(bool hide)
{
    TabChanges changes = assign(f_.hideRaw, hide, TabChange::presentation);
    if (changes && !hide)
        f_.hidePreviewChrome = false;
    return changes;
}

TabChanges QuorvaneDocumentState::setPreviewChromeHidden(bool hide)
{
    return assign(f_.hidePreviewChrome, hide, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setPreviewTab(PreviewTab tab)
{
    return assign(f_.previewTab, tab, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setSelectedNodePath(std::optional<QString> path)
{
    return assign(f_.selectedNodePath, std::move(path), TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setSvgPreviewBackground(PreviewBackground background)
{
    return assign(f_.svgPreviewBackground, background, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setSvgPreviewFrame(bool frame)
{
    return assign(f_.svgPreviewFrame, frame, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setBinarySelection(IndexRange selection)
{
    return assign(f_.binarySelection, selection, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setHexWidth(int width)
{
    return assign(f_.hexWidth, width, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::fitHexWidth(int width)
{
    f_.hexWidthAutoset = true;
    return assign(f_.hexWidth, width, TabChange::presentation);
}

TabChanges QuorvaneDocumentState::setSelectedTransformId(std::optional<QString> id)
{
    return assign(f_.selectedTransformId, std::move(id), TabChange::settings);
}

TabChanges QuorvaneDocumentState::setInitialFragment(std::optional<QString> fragment)
{
    return assign(f_.initialFragment, std::move(fragment), TabChange::settings);
}

TabChanges QuorvaneDocumentState::setPersistence(QuorvaneDocumentPersistence persistence)
{
    return assign(f_.persistence, persistence, TabChange::settings);
}

TabChanges QuorvaneDocumentState::setScratchText(QString text)
{
    return assign(f_.scratchText, std::move(text), TabChange::settings);
}

TabChanges QuorvaneDocumentState::setAsciiOptions(ZephCore::AsciiExtractOptions options)
{
    f_.asciiOptions = std::move(options);
    return TabChange::settings;
}

TabChanges QuorvaneDocumentState::acceptLargeBinary()
{
    return assign(f_.largeBinaryAccepted, true, TabChange::settings);
}

TabChanges QuorvaneDocumentState::leaveFormat()
{
    const bool wasFormat = f_.isKorvidFile;
    const bool wasBusy = f_.korvidBusy;
    f_.isKorvidFile = false;
    f_.korvidRenderText.clear();
    f_.korvidCompactNodes.reset();
    f_.korvidDetectedFormat = std::nullopt;
    f_.korvidSpecOverride = std::nullopt;
    f_.korvidBusy = false;
    ++f_.korvidWorkGeneration;
    if (!wasFormat)
        return wasBusy ? TabChanges(TabChange::format) : TabChanges();
    // Only a format-engine file has compact rows.
    if (f_.previewTab == PreviewTab::compact)
        f_.previewTab = PreviewTab::tree;
    return TabChange::format | TabChange::render | TabChange::presentation;
}

TabChanges QuorvaneDocumentState::startFormatWork()
{
    f_.korvidBusy = true;
    ++f_.korvidWorkGeneration;
    return TabChange::format;
}

TabChanges QuorvaneDocumentState::endFormatWork()
{
    return assign(f_.korvidBusy, false, TabChange::format);
}

TabChanges QuorvaneDocumentState::showFormatRender(
    QString text, std::shared_ptr<const std::vector<CompactDisplayNode>> compactNodes, AppMode mode)
{
    // A result whose compact form has no rows (a root with fields and no children) opens on the
    // full tree rather than on an empty pane.
    const bool hasCompactRows = compactNodes && !compactNodes->empty();
    f_.korvidRenderText = std::move(text);
    f_.korvidCompactNodes = std::move(compactNodes);
    TabChanges changes = TabChange::format | TabChange::render;
    changes |= setMode(mode);
    changes |= setPreviewTab(hasCompactRows ? PreviewTab::compact : PreviewTab::tree);
    return changes;
}

TabChanges QuorvaneDocumentState::setFormatOverride(std::optional<QString> format)
{
    return assign(f_.korvidSpecOverride, std::move(format), TabChange::format);
}

TabChanges QuorvaneDocumentState::setDetectedFormat(std::optional<QString> format)
{
    return assign(f_.korvidDetectedFormat, std::move(format), TabChange::format);
}

} // namespace Quorvane
