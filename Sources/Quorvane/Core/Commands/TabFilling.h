#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Loading/FileLoad.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace Quorvane {

// The window's side of the loader: puts what FileLoad read into the tab that asked for it,
// through the tab's verbs, with the questions an open asks (a large binary file,
// text that does not decode) and the change cycle of a shown tab. Failures go to that tab's
// error line.
class TabFilling final {
public:
    explicit TabFilling(WindowCommandContext& window)
        : window_(window)
    {
    }
    TabFilling(const TabFilling&) = delete;
    TabFilling& operator=(const TabFilling&) = delete;

    static constexpr qint64 largeBinarySize = 33'554'432;

    // How a tab takes a load, and what every road does once it took the content.
    struct Placing {
        // Text: the tab's mode from now on (none keeps it); bytes: the tab's mode, plain without one.
        std::optional<AppMode> mode = std::nullopt;
        // A file that is not read shows as bytes, not as text that does not decode.
        bool asBytes = false;
        // The raw pane as the file's own default has it (md, html, svg, mermaid).
        bool defaultHideRaw = false;
        // A reload keeps the raw pane as it was, whatever the file's own default.
        std::optional<bool> keptHideRaw = std::nullopt;
        // The file a later launch offers again.
        bool lastOpened = false;
        // The kind detected in the text now in the tab, remembered for an auto tab.
        std::optional<AppMode> detectedMode = std::nullopt;
        // The source view's mirror of that text, offered only when the tab is shown now.
        std::shared_ptr<SourceTextMirror> mirror = nullptr;
    };

    // Whether the load goes into `tab` with no question and no failure to show in it.
    static bool goesInQuietly(const QuorvaneDocumentState& tab, const FileLoad& load);
    // Puts such a load into `tab`, shown or not. For a shown tab, `edit` is the load's change
    // cycle, begun here when the caller began none; a format-engine file's setup has its own.
    void place(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
        std::optional<WindowEdit>& edit);
    // Puts a load into the active tab, after asking what must be asked, or says in its error
    // line why it cannot. True when the tab shows the file as text.
    bool placeAsking(const QUrl& url, FileLoad load, const Placing& placing);
    // The file into the active tab as bytes, or as text (asking to show bytes that do not
    // decode); read here unless `load` brings it. openText answers whether it showed text.
    void openBinary(const QUrl& url, std::optional<AppMode> mode, std::optional<FileLoad> load);
    bool openText(const QUrl& url, std::optional<AppMode> mode, std::optional<FileLoad> load,
        std::optional<bool> keptHideRaw);

    // Reads `url` on a worker as `wish` asks (then `after`, there too, when given), and hands the
    // load to `done` on the window's thread. A read stopped part way (out of memory) comes back as
    // a read that could not be made, saying why.
    void readInBackground(const QUrl& url, FileLoad::Wish wish, std::function<void(FileLoad)> done,
        std::function<void(FileLoad&)> after = {});
    // Runs a read of `url` on a worker and its ending on the window's thread, with the failure of
    // a read stopped part way. A long file's ending waits for the process's preparation for long
    // texts, which starts with the read.
    void runRead(const QUrl& url, std::function<void()> read,
        std::function<void(const std::optional<QString>& failure)> landed);
    // The tab a read on a worker was for, while it still waits for that read; none otherwise
    // (closed, read again since, or no longer loading). Every read's ending starts here. The
    // memory readied for a closed tab's text goes back; a read started since readied its own.
    QuorvaneDocumentState* tabAwaitingRead(const QUuid& id, int generation);
    // The end of a launch file's read, for the tab that started it; a superseded read is dropped.
    void finishDeferredLoad(const QUuid& id, int generation, const QUrl& url, FileLoad load);
    // The end of a restored tab's read; the tab takes its content as a restore that read at
    // once gives it.
    // A read that stopped part way brings its `failure` instead.
    void finishRestoredLoad(
        const QUuid& id, int generation, FileLoad load, const std::optional<QString>& failure);

    // Public for the format engine's setup (KorvidController), which ends the same way.
    // Answers what it changed beside the error line (which it reports itself).
    [[nodiscard]] static TabChanges afterTaking(
        WindowCommandContext& window, QuorvaneDocumentState& tab, const QUrl& url, Placing placing);

private:
    // The load's text or bytes into `tab`; the caller cleared its format-engine state.
    void putText(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
        std::optional<WindowEdit>& edit);
    void putBytes(QuorvaneDocumentState& tab, const QUrl& url, FileLoad load, const Placing& placing,
        std::optional<WindowEdit>& edit);
    // Ends the edit that put a file's content into `tab` with the report of what it changed. The
    // shown tab's text is the file's, so its bytes as read stay, and the editor takes it afresh; a
    // launch's or a restored tab's read drops the JSON tree shown meanwhile.
    enum class Tree { kept, dropped };
    void tookContent(QuorvaneDocumentState& tab, TabChanges changes, WindowEdit& edit, Tree tree);

    WindowCommandContext& window_;
};

} // namespace Quorvane
