#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/Editor/StructureMates.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTextCharFormat>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QTextBlock;

namespace Quorvane {

class DocumentWindowController;

// Shows the highlighter's colours in a source editor. The engine runs over the tab's exact text;
// each editor block is one line of it, or one part of a long line, and gets its slice of the
// roles as its formats. Formats are
// not edits: they add no undo step and leave the text alone. Only blocks whose formats change are
// touched. A text above `synchronousLimit` is coloured on a worker thread from a copy, a result
// for a text that has changed since is dropped, and only the blocks in view are updated at once;
// the others follow as they scroll into view.
class SyntaxHighlightAdapter final : public QObject {
    Q_OBJECT

public:
    // What a pass colours: the tab's exact text, its effective mode and the switch, read afresh.
    struct Source {
        std::function<QString()> text;
        std::function<AppMode()> mode;
        std::function<bool()> enabled;
    };

    // UTF-16 units above which a pass leaves the keystroke path. Below it, a pass whose rules all
    // run into their work budget still ends within some tens of milliseconds.
    static constexpr qsizetype synchronousLimit = 32'768;
    // A line longer than this shows uncoloured: each paint of a coloured part of it costs its
    // formats whatever is in view, and a caret blink or a key on it would keep a core busy.
    static constexpr qsizetype colouredLineLimit = 500'000;
    // How many parts of a long row past the view's right edge are coloured with those in view.
    static constexpr int partsAhead = 4;
    // How far either side of the caret a bracket's mate is looked for while a long text's pairs
    // are being built: a few milliseconds of work.
    static constexpr qsizetype nearbyMateReach = 32'768;

    SyntaxHighlightAdapter(QPlainTextEdit& editor, Source source, QObject* parent = nullptr);
    // Follows the window's tab, mode and switch.
    SyntaxHighlightAdapter(
        QPlainTextEdit& editor, DocumentWindowController& controller, QObject* parent = nullptr);
    ~SyntaxHighlightAdapter() override;

    // What the editor shows of the text, so that each block, a part of a long line included, gets
    // its own slice. Without it, blocks follow the parts a fresh display of the text would have.
    void setShownText(std::function<SourceTextMirror::Paragraphs()> shown) { shown_ = std::move(shown); }

    // Asks for a pass on the next turn of the event loop; several requests make one pass.
    void schedule();
    // The editor shows another document: its blocks get the colours afresh.
    void documentReplaced();
    // While the editor's document is filled in piece by piece it holds the first blocks of the
    // text: those get their colours, and the rest as they come into view once it is all in.
    void setDocumentFilling(bool filling);
    // Runs the pending pass now, and for a long text waits for the worker; for tests.
    void flush();
    // The roles every block should show for the text of the last pass, empty when all are label.
    const std::vector<SyntaxHighlighter::ColorRole>& roles() const { return roles_; }
    const QString& colouredText() const { return text_; }
    // The editor is about to change the text in place: the adapter lets go of its shares of it,
    // which would make the change copy the whole text, and colours afresh at the next pass.
    void releaseText();
    bool isPassPending() const { return scheduled_ || running_; }
    // The bracket pairs of the current text and mode, built on first use after a change.
    const SourceMateIndex& mateIndex();
    // The bracket and tag pairs at `caret`. A long text's tables are never built here: until a
    // worker has them, the bracket comes from the text near the caret and the answer says so.
    EditorMate mateAt(qsizetype caret);
    // Whether mateIndex() answers without building.
    bool isMateIndexCurrent() const;
    // Builds the bracket pairs of the current text and mode on a worker, so that a long text's
    // build does not hold up the keys; mateIndexBuilt() once they are in. A build for a text that
    // has changed since is dropped. mateBuildEnded() either way.
    void buildMateIndexInBackground();
    bool isMateIndexBuilding() const { return mateBuilding_; }
    // The format a role shows in the editor's palette.
    QTextCharFormat format(SyntaxHighlighter::ColorRole role) const;

signals:
    // A pass's colours are in the editor's visible blocks.
    void applied();
    // A worker's build of the bracket pairs ended: isMateIndexCurrent() tells whether they were
    // taken, or the text changed meanwhile.
    void mateBuildEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Result {
        QString text;
        AppMode mode = AppMode::plain;
        bool enabled = true;
        std::vector<qsizetype> blockStarts;
        std::vector<SyntaxHighlighter::ColorRole> roles;
        bool failed = false;
    };

    // `ownCopy`: the pass copies the text for itself once the shown text's parts are counted,
    // and hands back no text.
    static Result compute(QString text, AppMode mode, bool enabled,
        std::optional<SourceTextMirror::Paragraphs> shown, bool ownCopy);
    void runPass();
    void workerFinished();
    void mateWorkerFinished();
    void apply(Result result);
    void rebuildFormats();
    // Brings `count` blocks from `first` to the current roles.
    void syncBlocks(int first, int count);
    void syncVisibleBlocks();
    bool syncBlock(const QTextBlock& block);
    bool documentMatchesText() const;

    QPlainTextEdit& editor_;
    Source source_;
    std::function<SourceTextMirror::Paragraphs()> shown_;
    std::array<QTextCharFormat, SyntaxHighlighter::colorRoleCount> formats_;
    QString text_;
    QString passText_; // the text a worker's pass is for; none once an edit changed it
    AppMode mode_ = AppMode::plain;
    bool enabled_ = true;
    std::vector<qsizetype> blockStarts_; // in the text; empty, like roles_, when nothing is coloured
    std::vector<SyntaxHighlighter::ColorRole> roles_;
    std::vector<char> synced_; // per block: already shows the current roles
    bool scheduled_ = false;
    bool running_ = false;
    bool rerunAfterWorker_ = false;
    bool forceApply_ = false;
    bool documentFilling_ = false;
    AppMode lastTabMode_ = AppMode::automatic;
    QFutureWatcher<Result>* watcher_;
    QString mateText_;
    // Whether `text` is the very one the pairs (or the roles) are for.
    bool isMateText(const QString& text) const;
    bool isHighlightedText(const QString& text) const;
    AppMode mateMode_ = AppMode::plain;
    struct MateTables {
        SourceMateIndex brackets;
        XMLTagIndex tags;
    };
    std::optional<MateTables> mateIndex_;
    QFutureWatcher<MateTables>* mateWatcher_;
    // The text a bracket worker copies for itself, shared with it until the copy is made. An edit
    // takes it back first, waiting for one piece of the copy at most, so the edit copies nothing.
    struct MateSnapshot {
        std::mutex mutex;
        QString text;
        std::atomic<bool> cancelled = false;
    };
    std::shared_ptr<MateSnapshot> mateSnapshot_;
    QString mateBuildText_; // the text the worker's pairs are for; let go of when it changes
    AppMode mateBuildMode_ = AppMode::plain;
    bool mateBuilding_ = false;
};

} // namespace Quorvane
