#pragma once

#include "Quorvane/Core/Commands/TabFilling.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Loading/FileLoad.h"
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

// Opening, loading, reloading, saving and reverting the window's files. Every road reads through
// FileLoad (refusing a file above binaryRefusalSize before reading it) and puts what it read
// into its tab through TabFilling (the hex view asks before showing one above largeBinarySize).
// Failures go to the tab's error line.
class FileCommands final {
public:
    explicit FileCommands(WindowCommandContext& window)
        : window_(window)
    {
    }
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    static constexpr qint64 largeBinarySize = TabFilling::largeBinarySize;

    // Reads the launch file the launch left unread, off the main thread, into the tab that
    // started the read. A file above binaryRefusalSize is refused before it is read.
    void loadDeferredSourceFileIfNeeded();
    // Reads the restored tabs' large files off the main thread (the session left them unread).
    void readRestoredFilesInBackground();

    // The open command, Ctrl+O's and the header button's too: the file URL in `object`, else each
    // file chosen in the open panel, in the panel's order; "mode" ("hex" for the hex view) and
    // "fragment" from the user info.
    void handleOpenFileCommand(const QVariant& object = {}, const QVariantMap& userInfo = {});
    // Selects the tab that shows the file already, else opens it in a new tab as a format-engine
    // file, bytes or text. A file of the size a launch reads after its window shows is read,
    // decoded and sized up on a worker while the tab shows it loading; the result goes to the tab
    // that started it, and is dropped when that tab closed meanwhile.
    void openFileInDocument(const QUrl& url, std::optional<AppMode> modeOverride = std::nullopt,
        bool forceHex = false, std::optional<QString> initialFragment = std::nullopt);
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
    // What an open asked for, kept until its read on a worker ends.
    struct OpenWish {
        std::optional<AppMode> mode; // the override, else the mode the file's name gives
        bool forceHex = false;
    };
    // Reads the file for the active tab on a worker, which also asks the format engine and
    // decodes a text, while the tab names the file and shows it loading.
    void openInBackground(const QUrl& url, OpenWish wish);
    // The end of such a read, for the tab that started it, whichever is shown: the file goes in
    // as an open that read it at once puts it; a question or a failure shows that tab first.
    void finishBackgroundOpen(const QUuid& id, int generation, const QUrl& url, OpenWish wish, FileLoad load);
    // What a reload keeps of its tab until its read on a worker ends, and how it shows the file.
    struct ReloadWish {
        AppMode mode;
        bool hideRaw = false;
        enum class Kind { text, bytes, format } kind = Kind::text;
    };
    // Reads the active tab's file again on a worker, while the tab shows it loading and keeps
    // what it showed; the read goes to that tab whichever is shown when it ends.
    void reloadInBackground(const QUrl& url, const ReloadWish& wish);
    void finishBackgroundReload(
        const QUuid& id, int generation, const QUrl& url, ReloadWish wish, FileLoad load);
    // The reloaded file into the tab `id`, shown now, as text or bytes (read here unless `load`
    // brings it), asking what an open asks; the raw pane stays as it was either way.
    void reloadAsking(const QUuid& id, const QUrl& url, const ReloadWish& wish, std::optional<FileLoad> load);
    // The active tab's file when a reload may go ahead: not while the launch file is read, and
    // with unsaved changes only after the user agreed to lose them.
    std::optional<QUrl> fileToReload(const QString& reloading);
    // The questions before a write: whether to write over another program's change to the tab's
    // own file, and whether to make U+FFFD of the text's unreadable bytes for good. False for no,
    // or when the tab closed while the question was up; one left for another meanwhile is shown
    // again, so that the write is its own.
    bool mayOverwrite(const QUrl& url);
    bool mayReplaceUnreadableBytes();
    // The write once the questions are answered.
    bool writeAsked(const QUrl& url);

    WindowCommandContext& window_;
    TabFilling filling_ { window_ };
};

} // namespace Quorvane
