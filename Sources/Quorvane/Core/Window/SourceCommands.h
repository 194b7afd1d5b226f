#pragma once

#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/Snippets.h"
#include "Quorvane/Core/Editor/SourceLineIndex.h"
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"
#include "Quorvane/Core/Editor/StructureMates.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

class DocumentWindowController;
class WindowCommandContext;

// The window's insertion and formatting commands on the source editor: markup formatting,
// snippets, colours, SVG transforms, data-URI images, structure mates and the document ends,
// plus what the status row and the context menu show. Edits go through the editor bridge as one
// undoable change; every prompt and panel goes through the window's prompter. Like the command
// classes it acts on the window through WindowCommandContext; the window is used only to wire it.
class SourceCommands final : public QObject {
    Q_OBJECT

public:
    enum class FormatAction {
        bold,
        italic,
        link,
        heading1,
        heading2,
        heading3,
        bulletList,
        numberedList,
        insertColor,
        svgTransform,
    };

    // One entry of the editor's context menu.
    struct MenuEntry {
        enum class Kind { action, separator, snippets };
        Kind kind = Kind::action;
        QString title;
        std::function<void()> action;
        std::vector<Snippet> snippets; // the flat "Snippets" submenu

        static MenuEntry separator() { return { Kind::separator, {}, {}, {} }; }
    };

    static constexpr QStringView svgTransformFailure
        = u"SVG Transform: place the cursor inside a transformable SVG element, or select complete SVG "
          u"elements to wrap.";

    // Jump to Match or Select Match Block found nothing near the caret while a long text's pairs
    // are still being found.
    static constexpr QStringView mateIndexingMessage
        = u"Still indexing brackets and tags for matching; try again in a moment.";

    explicit SourceCommands(DocumentWindowController& controller, QObject* parent = nullptr);

    void applyFormatting(FormatAction action);
    void insertPickedColor();
    void applySVGTransformWizard();
    void insertSnippet(const Snippet& snippet);
    void insertDataURI(const QString& uri, const QString& fileName);
    void importImageAsDataURI();
    void exportSelectedDataURIImage();
    void handleDocumentBoundaryShortcut(bool toTop);
    // The structure at the caret: the bracket mate, else the tag, Markdown section, Mermaid
    // block or settings section; none in the hex view.
    std::optional<SourceMateMatch> currentMateMatch();
    void jumpToMate();
    void selectMateBlock();
    // The JSONPath or XPath prompt; its answer goes to the window's `navigateToPath`.
    void promptForPath();
    // Fills the window's snippets pop-up target: tags from 1 in menu order; returns the groups
    // (whole group texts, ascending, "" first) with their snippets and tags.
    struct PopupGroup {
        QString title;
        std::vector<std::pair<int, Snippet>> items;
    };
    std::vector<PopupGroup> prepareSnippetsPopup();

    QString cursorPositionLabel();
    std::optional<QString> selectedEditorText() const;
    std::vector<MenuEntry> editorContextMenuItems();
    // The header's snippets menu above its snippets: colour, images, SVG transform.
    std::vector<MenuEntry> snippetsMenuCommands();

private:
    // Whether the tab that asked a question is still the one shown: an insertion at the editor's
    // selection is dropped when a forwarded open selected another tab meanwhile.
    bool stillShown(const QUuid& id) const;
    // Replaces the active tab's text by `changed` as one edit through the editor over the stretch
    // that differs, then selects `selection`.
    void applyEdit(const QString& changed, IndexRange selection);
    // Puts `text` in place of the selection through the editor.
    void insertText(const QString& text, std::optional<qsizetype> caretOffset, bool selectAfter);
    IndexRange selection() const;
    // Import, and export when the selection holds a data URI.
    void appendImageEntries(std::vector<MenuEntry>& entries);
    AppMode mode() const;

    WindowCommandContext& window_;
    SourceLineIndex lineIndex_;
    struct MateLookup {
        std::optional<SourceMateMatch> match;
        bool indexing = false; // nothing found, and the editor's tables are not ready
    };
    MateLookup lookUpMate();
    // Says why nothing matched, and beeps.
    void reportNoMate(const MateLookup& lookup);

    struct MateCache {
        QString text; // shared copy: the same data pointer means the same text
        AppMode mode = AppMode::plain;
        SourceMateIndex index;
        XMLTagIndex tags;
    };
    std::optional<MateCache> mates_;
};

} // namespace Quorvane
