/*
 * Pairs the fields of a tab state with a name and the change that reports them, so that code
 * handling a whole tab can work from one list. withEachTabField unpacks the state into references,
 * wraps them with tabField and passes them all to a single call of the caller's function, whose
 * result it returns. Nothing is copied: the wrappers refer to the state's own fields.
 */
#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

namespace Quorvane {

// One field of a tab, with the change that tells of it; none for a counter that only tells stale
// work apart, which nothing shows or keeps.
template <typename Field> struct TabField {
    // Not owned; the list below passes string literals, which last for the whole program.
    const char* name;
    // A reference into the state, so writing through it changes the tab, and it must not be used
    // after the state is gone.
    Field& value;
    TabChanges change;
};

// Deduces Field from the argument, const included: a field of a const state gives a read-only
// TabField.
template <typename Field> TabField<Field> tabField(const char* name, Field& value, TabChanges change)
{
    return { name, value, change };
}

// Calls `each` once with every field of `fields` as a TabField, in their order. The binding names
// them all: a field added to TabFields stops the build here until it is given its change.
template <typename Fields, typename Each> decltype(auto) withEachTabField(Fields& fields, Each&& each)
{
    // Names are bound by position, so they must follow the declaration order of the state's
    // fields. Swapping two neighbours of the same type would still compile but give both the wrong
    // name and change.
    auto& [id, origin, persistence, mode, modeChosen, editor, selectedTransformId, initialFragment, lastError,
        lastErrorIsAboutSession, currentFileURL, diskVersion, sourceTextEncoding, sourceTextRawBytes, isDirty,
        hideRaw, hidePreviewChrome, previewTab, svgPreviewBackground, svgPreviewFrame, selectedNodePath,
        scratchText, originalDocument, binary, binarySelection, hexWidth, hexWidthAutoset, asciiOptions,
        largeBinaryAccepted, hexViewEnabled, isKorvidFile, korvidRenderText, korvidCompactNodes,
        korvidDetectedFormat, korvidSpecOverride, korvidBusy, korvidWorkGeneration, sourceFileLoading,
        sourceLoadGeneration, hexEntry, rawBytesAreContent, unreadableByteCount]
        = fields;
    // These tags are separate from what TabContent::Look reports: the hex view flag is `other`
    // here, while Look counts it as presentation.
    const TabChanges other = TabChange::other;
    const TabChanges korvid = TabChange::korvid;
    const TabChanges render = TabChange::korvidRender;
    // All fields arrive as arguments of one call, so `each` has to accept a pack of differing
    // TabField types. The wrappers are temporaries that end with this statement: a result may copy
    // them or refer to the fields, but not refer to the wrappers. The two generation counters get
    // an empty change set, so a difference in them alone adds nothing to a combined set.
    return each(tabField("id", id, other), tabField("origin", origin, other),
        tabField("persistence", persistence, other), tabField("mode", mode, TabChange::mode),
        tabField("modeChosen", modeChosen, other), tabField("editor", editor, TabChange::text),
        tabField("selectedTransformId", selectedTransformId, other),
        tabField("initialFragment", initialFragment, other),
        tabField("lastError", lastError, TabChange::error),
        tabField("lastErrorIsAboutSession", lastErrorIsAboutSession, TabChange::error),
        tabField("currentFileURL", currentFileURL, TabChange::file),
        tabField("diskVersion", diskVersion, TabChange::file),
        tabField("sourceTextEncoding", sourceTextEncoding, other),
        tabField("sourceTextRawBytes", sourceTextRawBytes, other),
        tabField("isDirty", isDirty, TabChange::dirty), tabField("hideRaw", hideRaw, other),
        tabField("hidePreviewChrome", hidePreviewChrome, other), tabField("previewTab", previewTab, other),
        tabField("svgPreviewBackground", svgPreviewBackground, other),
        tabField("svgPreviewFrame", svgPreviewFrame, other),
        tabField("selectedNodePath", selectedNodePath, other), tabField("scratchText", scratchText, other),
        tabField("originalDocument", originalDocument, other), tabField("binary", binary, other),
        tabField("binarySelection", binarySelection, other), tabField("hexWidth", hexWidth, other),
        tabField("hexWidthAutoset", hexWidthAutoset, other), tabField("asciiOptions", asciiOptions, other),
        tabField("largeBinaryAccepted", largeBinaryAccepted, other),
        tabField("hexViewEnabled", hexViewEnabled, other), tabField("isKorvidFile", isKorvidFile, korvid),
        tabField("korvidRenderText", korvidRenderText, render),
        tabField("korvidCompactNodes", korvidCompactNodes, render),
        tabField("korvidDetectedFormat", korvidDetectedFormat, korvid),
        tabField("korvidSpecOverride", korvidSpecOverride, korvid),
        tabField("korvidBusy", korvidBusy, korvid),
        tabField("korvidWorkGeneration", korvidWorkGeneration, {}),
        tabField("sourceFileLoading", sourceFileLoading, other),
        tabField("sourceLoadGeneration", sourceLoadGeneration, {}), tabField("hexEntry", hexEntry, other),
        tabField("rawBytesAreContent", rawBytesAreContent, other),
        tabField("unreadableByteCount", unreadableByteCount, other));
}

} // namespace Quorvane
