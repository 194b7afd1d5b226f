#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include "Quorvane/Core/Document/RawValues.h"
#include "Quorvane/Core/Document/TextDecoder.h"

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

QuorvaneDocumentState QuorvaneDocumentState::blank()
{
    QuorvaneDocumentState state;
    state.id = QUuid::createUuid();
    return state;
}

QuorvaneDocumentState QuorvaneDocumentState::from(const InvocationPayload& payload)
{
    QuorvaneDocumentState state = blank();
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

} // namespace Quorvane
