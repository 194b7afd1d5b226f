#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/TextDecoder.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quorvane {

class SourceTextMirror;

// Opening, loading, reloading, saving and reverting the window's files. Every whole-file read
// refuses a file above binaryRefusalSize before reading it; the hex view asks before showing one
// above largeBinarySize. Failures go to the active tab's error line.
class FileCommands final {
public:
    explicit FileCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    static constexpr qint64 largeBinarySize = 33'554'432;

    // Reads the launch file the launch left unread, off the main thread, into the tab that
    // started the read. A file above binaryRefusalSize is refused before it is read.
    void loadDeferredSourceFileIfNeeded();
    // Reads the restored tabs' large files off the main thread (the session left them unread).
    void readRestoredFilesInBackground();

    // The open command: the file URL in `object`, else the files chosen in the open panel; "mode"
    // ("hex" for the hex view) and "fragment" from the user info.
    void handleOpenFileCommand(const QVariant& object, const QVariantMap& userInfo);
    // The open panel of the header's button and Ctrl+O: each chosen file in the panel's order.
    void openFilesFromPanel();
    // Selects the tab that shows the file already, else opens it in a new tab as a format-engine
    // file, bytes or text. A file of the size a launch reads after its window shows is read,
    // decoded and sized up on a worker while the tab shows it loading; the result goes to the tab
    // that started it, and is dropped when that tab closed meanwhile.
    void openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride = std::nullopt,
        bool forceHex = false, std::optional<QString> initialFragment = std::nullopt);
    // Makes the active tab a format-engine file when the engine recognises the bytes, or when
    // the file's extension names one of its formats.
    bool openAsKorvidIfRecognized(const QUrl& url, const SharedBytes& data);
    bool openAsKorvidByExtension(const QUrl& url, const SharedBytes& data);
    // The file into the active tab as bytes in the hex view, or as decoded text.
    void openBinary(const QUrl& url, std::optional<AppMode> modeOverride);
    void openText(const QUrl& url, std::optional<AppMode> modeOverride);
    // Reads the active tab's file again, after asking when the tab has unsaved changes. Both wait
    // while the launch file is being read.
    void reloadCurrentFileFromDisk();
    void reloadCurrentFileAsBinary();

    // The save command: the tab's file, or a new one chosen in the save panel.
    void save();
    void saveFileAs();
    // The tab's bytes in the hex view, else its text as UTF-8 without a byte-order mark,
    // atomically. Leaves the tab's file as it is. Asks first when the tab's own file changed on
    // disk since the tab read or wrote it, and when the text would make U+FFFD of bytes that were
    // not UTF-8. False when the user said no or the write failed (the error line says why).
    bool write(const QUrl& url);
    // Back to the last opened or saved content, after the user confirms.
    void revertAll();
    // Keeps the text, makes UTF-8 the working encoding and marks the tab changed.
    void convertToUTF8();
    // The header's convert button shows only for a text tab not read as UTF-8.
    bool canConvertToUTF8() const;

private:
    // A text decoded on the worker that read it (none when the bytes do not decode), with the
    // kind detected in it for an auto tab and what the source view shows of it.
    struct PreparedText {
        std::optional<DecodedText> decoded;
        std::optional<AppMode> detectedMode;
        std::shared_ptr<SourceTextMirror> mirror;
    };
    // A file's bytes as read, and the file as they came from it, or why it could not be read;
    // with their text when a worker decoded them already.
    struct ReadFile {
        ReadFile() = default;
        ReadFile(SharedBytes read, std::optional<DiskVersion> as)
            : bytes(std::move(read))
            , version(std::move(as))
        {
        }

        SharedBytes bytes;
        std::optional<DiskVersion> version;
        std::optional<QString> failure;
        std::optional<PreparedText> prepared;
    };
    // What an open asked for, kept until its read on a worker ends.
    struct OpenWish {
        std::optional<AppMode> mode; // the override, else the mode the file's name gives
        bool forceHex = false;
    };
    // What the worker of an open hands back: how the read went, the file, and the format the
    // engine's signature tests found in it.
    struct BackgroundOpen {
        FileReading reading;
        ReadFile file;
        std::optional<QString> format;
    };
    // What the worker of a deferred read hands back: the bytes (none when unreadable), their text
    // when they are read as text and decode, and the mode detected in it for an auto tab.
    struct DeferredRead {
        std::optional<SharedBytes> bytes;
        std::optional<DiskVersion> version;
        std::optional<DecodedText> decoded;
        std::optional<AppMode> detectedMode;
        // What the source view shows of the text, built beside the detection.
        std::shared_ptr<SourceTextMirror> mirror;
    };
    // Reads the file for the active tab on a worker, which also asks the format engine and
    // decodes a text, while the tab names the file and shows it loading.
    void openInBackground(const QUrl& url, OpenWish wish);
    // The end of such a read, for the tab that started it, whichever is shown: the file goes in
    // as an open that read it at once puts it; a question or a failure shows that tab first.
    void finishBackgroundOpen(
        const QUuid& id, int generation, const QUrl& url, OpenWish wish, BackgroundOpen read);
    // What a reload keeps of its tab until its read on a worker ends, and how it shows the file.
    struct ReloadWish {
        AppMode mode;
        bool hideRaw = false;
        enum class Kind { text, bytes, format } kind = Kind::text;
    };
    // Reads the active tab's file again on a worker, while the tab shows it loading and keeps
    // what it showed; the read goes to that tab whichever is shown when it ends.
    void reloadInBackground(const QUrl& url);
    void finishBackgroundReload(
        const QUuid& id, int generation, const QUrl& url, ReloadWish wish, BackgroundOpen read);
    // The tab a read on a worker was for, while it still waits for that read; none otherwise.
    QuorvaneDocumentState* tabAwaitingRead(const QUuid& id, int generation);
    // Ranks the transforms for a long text that came into a tab not shown, ahead of its showing.
    void rankUnseenText(const QuorvaneDocumentState& tab);
    // A reload keeps the tab's raw pane as it was, whatever the file's own default.
    static void keepHideRaw(QuorvaneDocumentState& tab, bool hideRaw);
    static PreparedText prepareText(const SharedBytes& bytes, bool detect);
    // The file's text or bytes into `tab`, which need not be the active one; the caller runs the
    // change cycle when it is.
    void showText(QuorvaneDocumentState& tab, const QUrl& url, std::optional<AppMode> modeOverride,
        SharedBytes bytes, std::optional<DiskVersion> version, DecodedText decoded);
    void showBytes(QuorvaneDocumentState& tab, const QUrl& url, std::optional<AppMode> modeOverride,
        SharedBytes bytes, std::optional<DiskVersion> version);
    // The end of a deferred read, for the tab that started it; a superseded read is dropped.
    void finishDeferredLoad(const QUuid& id, int generation, const QUrl& url, DeferredRead read);
    // Ends the edit that put a text just read into the active tab: a load, not an edit of the text.
    void showLoadedActiveText(WindowEdit& edit);
    // The end of such a read, for the tab that started it; a superseded read is dropped.
    void finishRestoredLoad(const QUuid& id, int generation, const QuorvaneDocumentState& loaded);
    // The launch file's bytes as text, or as bytes for a binary extension or undecodable content.
    // Bytes the caller decoded already come with their text.
    void applyLoadedCLIFile(QuorvaneDocumentState& tab, const QUrl& url, SharedBytes data,
        std::optional<DiskVersion> version, std::optional<DecodedText> decoded = std::nullopt);
    // The active tab's file when a reload may go ahead: not while the launch file is read, and
    // with unsaved changes only after the user agreed to lose them.
    std::optional<QUrl> fileToReload(const QString& reloading);
    // openBinary and openText with the file's bytes when the caller read them already. openText
    // answers whether it showed the file as text; a reload passes the raw pane's state to keep.
    void openBinary(
        const QUrl& url, std::optional<AppMode> modeOverride, std::optional<ReadFile> alreadyRead);
    bool openText(const QUrl& url, std::optional<AppMode> modeOverride, std::optional<ReadFile> alreadyRead,
        std::optional<bool> keptHideRaw = std::nullopt);
    // The questions before a write: whether to write over another program's change to the tab's
    // own file, and whether to make U+FFFD of the text's unreadable bytes for good. False for no,
    // or when the tab closed while the question was up; one left for another meanwhile is shown
    // again, so that the write is its own.
    bool mayOverwrite(const QUrl& url);
    bool mayReplaceUnreadableBytes();
    // The write once the questions are answered.
    bool writeAsked(const QUrl& url);
    // Ends the edit that loaded a file into the active tab: the text is the file's, so the bytes
    // as read stay, and the editor shows the new text.
    void finishLoadingActiveTab(WindowEdit& edit);

    WindowCommandContext& window_;
};

} // namespace Quorvane
