#pragma once

#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Quorvane {

// The verbs that put a file's content into a tab, each keeping the fields that go together in
// step: the tab's bytes, its original and its bytes as read are one buffer; what the tab showed
// before the hex view, raw bytes standing for the content and unreadable bytes all belong to
// the content they replace, so they go with it; a file just read is clean. The error line, the
// mode, the raw pane and the recent files are the window's to set.
class TabContent {
public:
    explicit TabContent(QuorvaneDocumentState& tab)
        : tab_(tab)
    {
    }

    // The file's decoded text, with its bytes as read; the hex view off.
    void loadText(
        const QUrl& url, DecodedText decoded, SharedBytes bytesAsRead, std::optional<DiskVersion> version);
    // The file's bytes in the hex view. A launch keeps them as the bytes as read too (leaving the
    // view shows them as text); an open keeps none.
    enum class BytesAsRead { kept, dropped };
    void loadBytes(
        const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version, BytesAsRead asRead);
    // A format-engine file: its bytes in the hex view, named by the format the engine found and
    // the one the tab keeps to (the extension's or the user's; none when detected).
    void loadFormat(const QUrl& url, SharedBytes bytes, std::optional<DiskVersion> version,
        const QString& detectedFormat, std::optional<QString> specOverride);
    // A format-engine file read again: its bytes and version; the render follows.
    void reloadFormatBytes(SharedBytes bytes, std::optional<DiskVersion> version);
    // Nothing of the file came in: the tab lets go of it, so that a save cannot write its empty
    // text over the file.
    void fail();

    // The editing verbs. Each is the whole of its change to the tab's content; the caller makes it
    // inside an edit, whose change cycle applies the rules of a changed text.

    // Shows the tab's bytes as read, else its text in UTF-8, and keeps what it showed, so that
    // leaving with no byte edited gives the text back exactly, whatever its encoding.
    void enterHexView();
    // Leaves the hex view with no byte edited: the text as it was shown before. False, and nothing
    // done, when a byte was edited since.
    bool leaveHexViewUnedited();
    // Leaves the hex view showing `reading`, the bytes read as UTF-8 with `unreadable` bytes as
    // U+FFFD. Bytes that were not all UTF-8 stay the content until the text is edited.
    void leaveHexViewAsText(QString reading, qsizetype unreadable);
    // A change of the hex view's bytes and selection by `change`, which answers whether it made
    // one. The text shown before is let go of, and the tab is changed.
    bool editBytes(const std::function<bool(SharedBytes& bytes, IndexRange& selection)>& change);
    // The text's working encoding becomes UTF-8 and its bytes as read go: what comes next is no
    // longer the file's text (a paste, a conversion).
    void takeTextAsUTF8();

    // Whether the content (the text, or the bytes in the hex view, or bytes standing for the
    // text) differs from what was last read or saved.
    static bool differsFromOriginal(const QuorvaneDocumentState& tab);

private:
    QuorvaneDocumentState& tab_;
};

} // namespace Quorvane
