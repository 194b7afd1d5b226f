#pragma once

#include "Quorvane/Core/Document/DiskVersion.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/SharedBytes.h"
#include "Quorvane/Core/Document/TextDecoder.h"

#include <QString>
#include <QUrl>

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

private:
    QuorvaneDocumentState& tab_;
};

} // namespace Quorvane
