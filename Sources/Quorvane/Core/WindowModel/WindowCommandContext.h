#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Document/TabChanges.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"
#include "Quorvane/Core/WindowModel/ContentView.h"

#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace Quorvane {

class BackgroundRunner;
class EditorCommands;
class EditorSelection;
class ExportController;
class FileCommands;
class FindController;
class HexCommands;
class InspectorCommands;
class JSONTreeParseCache;
class KorvidController;
class ProcessLauncher;
class SettingsStore;
class SourceTextMirror;
class TabCommands;
class TransformCommands;
class WindowPrompter;
class WindowSettings;
class ZephRunner;

// What a window command may read and do: the tab set and its active tab, the window's services,
// its prompter and error line, its sibling commands, and the edit protocol. The window implements
// it; a command holds a reference to it and never to the window itself.
class WindowCommandContext {
public:
    // What began the edits a change cycle ends: no edit (a tab's change reported outside any), or
    // an edit of the window's view or of its model, which the session keeps.
    enum class Edited { reportsAlone, view, model };

    // One change of the window's model. Its end runs the change cycle exactly once (dirty rule,
    // title, transform preselection, find refresh, menus, redraw), whichever way the command
    // leaves; an edit begun while another is open ends with the outer one.
    class Edit final {
    public:
        explicit Edit(WindowCommandContext& window)
            : Edit(window, Edited::model)
        {
        }
        Edit(WindowCommandContext& window, Edited kind)
            : window_(&window)
        {
            ++window.openEdits_;
            window.edited_ = std::max(window.edited_, kind);
        }
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;
        ~Edit() { finish(); }

        // Ends the edit now, so that what the command does next (an error line, a message) comes
        // after the change cycle, which would clear it.
        void finish()
        {
            WindowCommandContext* window = std::exchange(window_, nullptr);
            if (!window || --window->openEdits_ > 0)
                return;
            // What the cycle's own handlers change is part of it, not an edit of its own.
            ++window->openEdits_;
            window->runChangeCycle();
            --window->openEdits_;
        }

    private:
        WindowCommandContext* window_;
    };

    virtual ~WindowCommandContext() = default;

    Edit beginEdit() { return Edit(*this); }
    // An edit of what the window shows beside its tabs (the find panel, a result made in the
    // background): redrawn at its end, with nothing for the session to keep.
    Edit beginViewEdit() { return Edit(*this, Edited::view); }
    // Tells the change cycle what a tab's verb changed, the shown tab's or another's: the one way
    // the cycle learns of a change to a tab. Outside an edit, the report is an edit of its own.
    void reportTabChanges(const QuorvaneDocumentState& tab, TabChanges changes)
    {
        if (!changes)
            return;
        Edit edit(*this, Edited::reportsAlone);
        reportedChanges_.emplace_back(tab.id(), changes);
    }

    // The tabs; the active tab is `view().activeDocument()`.
    virtual ContentView& view() = 0;
    // The tab with this id, or null when it was closed.
    virtual QuorvaneDocumentState* documentWithID(const QUuid& id) = 0;
    // The source editor's bridge, and the zephkeys scratch pane's.
    virtual EditorSelection& editorSelection() = 0;
    virtual EditorSelection& scratchSelection() = 0;

    virtual SettingsStore& settings() = 0;
    virtual WindowSettings& windowSettings() = 0;
    virtual WindowPrompter& prompter() = 0;
    virtual ProcessLauncher& launcher() = 0;
    virtual BackgroundRunner& runner() = 0;
    // The window's JSON parse, shared by the change cycle and the JSON preview.
    virtual JSONTreeParseCache& jsonTreeCache() = 0;
    // Drives the cache without its announcements redrawing the window; the caller redraws.
    virtual void withQuietJSONTreeCache(const std::function<void()>& action) = 0;
    // The window as a QObject: deferred calls and connections made against it end with it.
    virtual QObject& lifetime() = 0;

    virtual FileCommands& files() = 0;
    virtual TabCommands& tabs() = 0;
    virtual TransformCommands& transforms() = 0;
    virtual EditorCommands& editing() = 0;
    virtual FindController& find() = 0;
    virtual HexCommands& hex() = 0;
    virtual KorvidController& korvid() = 0;
    virtual InspectorCommands& inspectors() = 0;
    virtual ExportController& exports() = 0;
    virtual ZephRunner& zeph() = 0;

    // Save, Save As, Copy and Paste Back wait while a launch file is read or the editor fills.
    virtual bool canWriteOrHandBack() const = 0;
    virtual bool isEditorFilling() const = 0;
    // The launch's transform runs once the editor has finished filling.
    virtual void applyInvocationTransformAfterFill() = 0;
    virtual void offerPreparedMirror(
        const QUuid& tab, const QString& text, std::shared_ptr<SourceTextMirror> mirror)
        = 0;

    // A command's rewrite of the active tab's text, as an edit the user can undo: the source
    // editor applies it as one step of its undo and one entry of its history (an edit of many
    // lines shows a new document, which undo switches back from), and the tab holds the result
    // either way; without an editor the tab takes it alone. `selection` is selected after it
    // (default: the caret after the inserted text). Nothing changes in the hex view, whose text
    // is not the one shown: then false.
    bool replaceEditorRange(IndexRange range, const QString& inserted, std::optional<IndexRange> selection);
    // The same for a whole new text: only the stretch that differs is replaced, and no surrogate
    // pair is split. A text equal to the tab's changes nothing.
    bool replaceEditorText(const QString& changed, std::optional<IndexRange> selection);
    // The change `make` makes of the tab's text, as replaceEditorRange: made on the editor's
    // worker when the text is long, else at once. False when nothing changes now.
    bool changeEditorText(const EditorChangeMaker& make);

    // The source view's own paths in: each is an edit of its own.
    virtual void setEditorText(QString text) = 0;
    virtual void setMode(AppMode mode) = 0;
    // The one way to set an error line, the active tab's or another's: the panes redraw now, or,
    // inside an edit, at its end. An edit's change cycle clears the line of a changed text, so a
    // message about the edit comes after its end.
    void setLastError(std::optional<QString> message)
    {
        setLastError(view().activeDocument(), std::move(message));
    }
    // Clearing the line leaves a message about the session standing (setSessionMessage).
    void setLastError(QuorvaneDocumentState& tab, std::optional<QString> message)
    {
        if (!message && tab.lastErrorIsAboutSession())
            return;
        reportTabChanges(tab, tab.setError(std::move(message)));
    }
    // A message about the session in the tab's error line: it stays until the user edits the tab's
    // text, another message replaces it, or this clears it (none).
    void setSessionMessage(QuorvaneDocumentState& tab, std::optional<QString> message)
    {
        const bool aboutSession = message.has_value();
        reportTabChanges(tab, tab.setError(std::move(message), aboutSession));
    }
    // A tab whose file is still being read takes no edit: what it shows is not the file's text, and
    // the read replaces it. True, with a beep, when the active tab is such a tab.
    bool refusesEditWhileLoading()
    {
        if (!view().activeDocument().sourceFileLoading())
            return false;
        beep();
        return true;
    }
    // Save, Save As, the reloads, Copy and Paste Back wait while the tab's file is read or the
    // editor fills, and say so as a refused edit does: a key pressed meanwhile is not lost without
    // a word. True, with a beep, when they cannot go ahead now.
    bool refusesWriteWhileLoading()
    {
        if (canWriteOrHandBack())
            return false;
        beep();
        return true;
    }
    virtual void beep() = 0;
    virtual void requestWindowClose() = 0;
    virtual void requestSourceFindFocus() = 0;

protected:
    // Runs the handlers of every reported change, then redraws.
    virtual void runChangeCycle() = 0;
    // The tabs' changes reported since the last cycle, in order; the cycle takes them.
    std::vector<std::pair<QUuid, TabChanges>> takeReportedTabChanges()
    {
        return std::exchange(reportedChanges_, {});
    }
    Edited takeEdited() { return std::exchange(edited_, Edited::reportsAlone); }

private:
    int openEdits_ = 0;
    Edited edited_ = Edited::reportsAlone;
    std::vector<std::pair<QUuid, TabChanges>> reportedChanges_;
};

using WindowEdit = WindowCommandContext::Edit;

} // namespace Quorvane
