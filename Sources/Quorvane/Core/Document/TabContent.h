#pragma once

#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Document/TabChanges.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

// The verbs that put a file's content into a tab, each keeping the fields that go together in
// step: the tab's bytes, its original and its bytes as read are one buffer; what the tab showed
// before the hex view, raw bytes standing for the content and unreadable bytes all belong to
// the content they replace, so they go with it; a file just read is clean. The error line, the
// mode, the raw pane and the recent files are the window's to set. Each verb answers what it
// changed, for the change cycle (none: it did nothing).
class TabContent {
public:
    explicit TabContent(QuorvaneDocumentState& tab)
        : tab_(tab)
    {
    }

    // The file's decoded text, with its bytes as read; the hex view off.
    TabChanges loadText(
        const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version);
    // The file's bytes in the hex view. A launch keeps them as the bytes as read too (leaving the
    // view shows them as text); an open keeps none.
    enum class BytesAsRead { kept, dropped };
    TabChanges loadBytes(
        const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead);
    // A format-engine file: its bytes in the hex view, named by the format the engine found and
    // the one the tab keeps to (the extension's or the user's; none when detected).
    TabChanges loadFormat(const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version,
        const QString& detectedFormat, std::optional<QString> specOverride);
    // A format-engine file read again: its bytes and version; the render follows.
    TabChanges reloadFormatBytes(SharedBytes bytes, std::optional<DiskVersion> version);
    // Nothing of the file came in: the tab lets go of it, so that a save cannot write its empty
    // text over the file.
    TabChanges fail();
    // The content a copy of the tab was filled with off the window's thread (a restored tab's
    // file): its text, bytes, original, bytes as read, encoding, view and disk version.
    TabChanges takeContentOf(QuorvaneDocumentState&& filled);
    // A restored tab whose session entry kept no copy of its file, from the file read again (or
    // `failure`, why it was not). Unsaved text or bytes from the entry stay whatever the file
    // holds now; the file's content becomes the original the dirty check compares with, so a file
    // changed behind a clean tab shows its new content and leaves a tab with unsaved content
    // dirty. A file not read leaves an empty original and says why in the error line; one that no
    // longer decodes as text opens in the hex view.
    TabChanges restoreFromFile(std::optional<QString> failure, SharedBytes bytes,
        std::optional<DiskVersion> version, std::optional<DecodedText> decoded, bool textOriginal,
        std::optional<QString> unsaved, const std::optional<std::vector<std::uint8_t>>& unsavedBytes);

    // The editing verbs. Each is the whole of its change to the tab's content; the caller makes it
    // inside an edit, whose change cycle applies the rules of a changed text.

    // Shows the tab's bytes as read, else its text in UTF-8, and keeps what it showed, so that
    // leaving with no byte edited gives the text back exactly, whatever its encoding.
    TabChanges enterHexView();
    // Leaves the hex view with no byte edited: the text as it was shown before. Nothing done when
    // a byte was edited since.
    TabChanges leaveHexViewUnedited();
    // Leaves the hex view showing `reading`, the bytes read as UTF-8 with `unreadable` bytes as
    // U+FFFD. Bytes that were not all UTF-8 stay the content until the text is edited.
    TabChanges leaveHexViewAsText(QString reading, qsizetype unreadable);
    // A change of the hex view's bytes and selection by `change`, which answers whether it made
    // one. The text shown before is let go of, and the tab is changed; nothing when it made none.
    TabChanges editBytes(const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change);
    // The content was written to its file, as `written` (the text's UTF-8 bytes; none when the
    // bytes shown or standing for the text were written): it is the new original, and clean.
    TabChanges saved(std::optional<DiskVersion> version, std::optional<SharedBytes> written);
    // Back to the original: its text, or its bytes in the hex view; clean.
    TabChanges revert();
    // Keeps the text and makes UTF-8 its working encoding, its bytes as read now the text's UTF-8:
    // the tab is changed, the file still holds the old encoding.
    TabChanges convertToUTF8();
    // The text's working encoding becomes UTF-8 and its bytes as read go: what comes next is no
    // longer the file's text (a paste, a conversion).
    TabChanges takeTextAsUTF8();

    // The dirty rule after the text changed: the text is the content now, not bytes standing for
    // it; the tab is dirty when `differs` says the content is not its original; the bytes as read
    // go unless the text is the file's as just read (`asRead`).
    void settleChangedText(const std::function<bool(const QuorvaneDocumentState&)>& differs, bool asRead);
    // Whether the content (the text, or the bytes in the hex view, or bytes standing for the
    // text) differs from what was last read or saved.
    static bool differsFromOriginal(const QuorvaneDocumentState& tab);

    // A tab as the change cycle tells it apart, taken before a change; `changesIn` answers what the
    // change did to it. Text and bytes are told by their buffers (holding none, so an edit in
    // place copies nothing), which costs nothing for a long text; the bytes are the hex view's and
    // the bytes as read, with the encoding they are read in. The verbs answer with it, and so does
    // a caller for what it sets around them (mode, raw pane, error line).
    class Look {
    public:
        explicit Look(const QuorvaneDocumentState& tab);
        TabChanges changesIn(const QuorvaneDocumentState& tab) const;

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

private:
    QuorvaneDocumentState& tab_;
};

} // namespace Quorvane
