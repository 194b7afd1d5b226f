/*
 * Turns menu, shortcut and popup requests into edits, caret moves, imports and exports on the
 * window's active document. Mode and selection are read through the window context when a command
 * runs, and the change then goes to the editor port or to the window. The colour, transform and
 * image commands note the document's id before they ask a question and check it after the answer.
 * Jumping to a mate, selecting its block and offering both in the menu share one lookup. A line
 * index for the caret label and a cache of mate tables outlive a single call.
 */
#include "Quorvane/Core/Window/SourceCommands.h"

#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Document/FileReading.h"
#include "Quorvane/Core/Document/FileWriting.h"
#include "Quorvane/Core/Editor/ColorText.h"
#include "Quorvane/Core/Editor/DataURIImage.h"
#include "Quorvane/Core/Editor/SnippetFormatting.h"
#include "Quorvane/Core/Editor/StructureMates.h"
#include "Quorvane/Core/Preview/SVGTransformWizard.h"
#include "Quorvane/Core/Window/CommandTable.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// Decides only whether the context menu offers Insert Color. The command itself does not check the
// mode, and snippetsMenuCommands offers it in every mode.
bool isMarkupMode(AppMode mode)
{
    return mode == AppMode::markdown || mode == AppMode::html || mode == AppMode::mermaid
        || mode == AppMode::svg;
}

// Gates both applyFormatting and the Bold, Italic and Link entries of the context menu, so the
// menu offers them just where they take effect.
bool isFormattingMode(AppMode mode)
{
    return mode == AppMode::markdown || mode == AppMode::html;
}

// Trims white space but keeps line breaks.
QString trimmedOfBlanks(const QString& text)
{
    // A line break stops the trim, so blanks beyond it stay: two spaces, a line break and " $.a "
    // become the line break and " $.a". Text of blanks alone comes out empty.
    const auto isBlank = [](QChar unit) { return unit.isSpace() && unit != u'\n' && unit != u'\r'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

SourceCommands::SourceCommands(DocumentWindowController& controller, QObject* parent)
    : QObject(parent)
    , window_(controller.commandContext())
{
    // The caret label's line index follows in-place edits instead of holding, and so copying, the text.
    connect(
        &controller, &DocumentWindowController::editorTextReleased, this, [this] { lineIndex_.release(); });
    connect(&controller, &DocumentWindowController::editorTextEditedInPlace, this,
        [this](qsizetype start, const QString& removed, const QString& inserted) {
            lineIndex_.textEdited(window_.view().activeDocument().editor(), start, removed, inserted);
        });
    CommandTable::observe(controller.bus(), *this, controller.view());
}

// The editor's range is clamped to the length of the document's text, so code that cuts or
// replaces by this range works within the text the document holds now.
IndexRange SourceCommands::selection() const
{
    return EditorSelection::clamped(
        window_.editorSelection().range(), window_.view().activeDocument().editor().size());
}

AppMode SourceCommands::mode() const
{
    return window_.view().effectiveMode();
}

std::optional<QString> SourceCommands::selectedEditorText() const
{
    return selectedText(window_.view().activeDocument().editor(), window_.editorSelection().range());
}

// Swaps in the whole new text together with its selection. A refusal while loading is not reported
// to the caller, so commands that ask a question first test for it themselves.
void SourceCommands::applyEdit(const QString& changed, IndexRange newSelection)
{
    if (window_.refusesEditWhileLoading())
        return;
    window_.replaceEditorText(changed, newSelection);
}

// With selectAfter the selection is replaced and an empty one is left behind the new text: 7
// characters put over a selection at 10 leave the caret at 17. caretOffset counts only on the
// other path, where the editor port places the caret.
void SourceCommands::insertText(const QString& text, std::optional<qsizetype> caretOffset, bool selectAfter)
{
    if (window_.refusesEditWhileLoading())
        return;
    SourceEditorPort& editor = window_.editorSelection().editor();
    const IndexRange range = selection();
    if (selectAfter)
        editor.replaceCharacters(range, text, IndexRange { range.location + text.size(), 0 });
    else
        editor.insertAtSelection(text, caretOffset);
}

void SourceCommands::applyFormatting(FormatAction action)
{
    // Before any question: the tab would take no answer.
    if (window_.refusesEditWhileLoading())
        return;
    // Transform and colour are handled ahead of the formatting mode test below, which would turn
    // them away in SVG mode.
    if (action == FormatAction::svgTransform) {
        applySVGTransformWizard();
        return;
    }
    if (action == FormatAction::insertColor) {
        insertPickedColor();
        return;
    }
    // Read once, so the link kind chosen here and the mode handed to the formatter agree even if
    // the work runs later.
    const AppMode current = mode();
    if (!isFormattingMode(current))
        return;
    using Kind = SnippetFormatting::InlineKind;
    Kind kind;
    switch (action) {
    case FormatAction::bold:
        kind = Kind { Kind::Case::bold };
        break;
    case FormatAction::italic:
        kind = Kind { Kind::Case::italic };
        break;
    case FormatAction::link:
        kind = Kind { current == AppMode::html ? Kind::Case::htmlLink : Kind::Case::markdownLink };
        break;
    case FormatAction::heading1:
        kind = Kind::heading(1);
        break;
    case FormatAction::heading2:
        kind = Kind::heading(2);
        break;
    case FormatAction::heading3:
        kind = Kind::heading(3);
        break;
    case FormatAction::bulletList:
        kind = Kind { Kind::Case::bulletList };
        break;
    case FormatAction::numberedList:
        kind = Kind { Kind::Case::numberedList };
        break;
    // An action without an inline kind ends here, before any edit is started.
    default:
        return;
    }
    // On a long text the new text is made on a worker, where the window does not wait for it.
    window_.changeEditorText(
        [kind, selected = selection(), current](const QString& text) -> std::optional<EditorChange> {
            // Works only on captured values and the text passed in, never on the window or its
            // tab, because it may run off the window's thread. When the formatter has no result,
            // nullopt is passed on in place of a change.
            const std::optional<SnippetFormatting::Result> result
                = SnippetFormatting::apply(kind, text, selected, current);
            return result ? EditorChange::between(text, result->first, result->second) : std::nullopt;
        });
}

// Compares ids because the active document may be another one once a prompt returns. A reference
// taken before the question would not show that.
bool SourceCommands::stillShown(const QUuid& id) const
{
    return window_.view().activeDocument().id() == id;
}

// Starts the chooser at the colour the selection spells, or at the default when it spells none.
// The answer is dropped if another tab is active by then. The selection is read again by
// insertText, so the colour goes where the selection is after the prompt, not where it was before.
void SourceCommands::insertPickedColor()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexViewEnabled() || window_.refusesEditWhileLoading())
        return;
    std::optional<RGBColor> initial;
    if (const std::optional<QString> text = ColorText::selectedColorText(tab.editor(), selection()))
        initial = ColorText::colorFromHex(*text);
    // Taken before the prompt; it is what the answer is matched against.
    const QUuid id = tab.id();
    const std::optional<RGBColor> chosen
        = window_.prompter().chooseColor(initial.value_or(ColorText::defaultColor));
    if (!chosen || !stillShown(id))
        return;
    insertText(ColorText::hexString(*chosen), std::nullopt, true);
}

void SourceCommands::applySVGTransformWizard()
{
    if (mode() != AppMode::svg || window_.refusesEditWhileLoading())
        return;
    const QUuid id = window_.view().activeDocument().id();
    const std::optional<QString> answer = window_.prompter().requestSVGTransform();
    if (!answer || !stillShown(id))
        return;
    const QString transform = answer->trimmed();
    // Fetched after the prompt, so the wizard works on the text and selection as they are now.
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    // A blank answer skips the wizard and ends in the same failure message as a transform it
    // cannot apply. Cancelling the prompt has already returned above without a message.
    const std::optional<SVGTransformWizard::EditResult> result = transform.isEmpty()
        ? std::nullopt
        : SVGTransformWizard::apply(transform, tab.editor(), selection());
    if (!result) {
        window_.setLastError(svgTransformFailure.toString());
        return;
    }
    applyEdit(result->text, result->selection);
    // After the edit's change cycle, which clears the error line.
    window_.setLastError(result->message);
}

// Inserts a snippet at the selection, or wraps the selection in it when it is an SVG transform
// with a caret marker. The snippet's group, not its text, decides which.
void SourceCommands::insertSnippet(const Snippet& snippet)
{
    if (window_.refusesEditWhileLoading())
        return;
    const qsizetype marker = snippet.body.indexOf(snippetCaretMarker);
    const std::optional<QString> selected = selectedEditorText();
    // The selected text takes the marker's place and the whole result ends up selected. A body of
    // <g>, marker, </g> around "abc" gives <g>abc</g>, with all 10 characters selected from the
    // old start. Without a marker or a selection the plain insertion below is used.
    if (mode() == AppMode::svg && snippet.group == u"Transforms" && marker >= 0 && selected) {
        const QString wrapped
            = snippet.body.left(marker) + *selected + snippet.body.mid(marker + snippetCaretMarker.size());
        const IndexRange range = selection();
        window_.editorSelection().editor().replaceCharacters(
            range, wrapped, IndexRange { range.location, wrapped.size() });
        return;
    }
    const SnippetInsertion insertion = snippetInsertion(snippet.body);
    insertText(insertion.text, insertion.caretOffset, false);
}

// Mode and selection are read here, after any file prompt, and shape the inserted text. If there
// is no fitting text, nothing is inserted and the error line stays; after an insertion it is
// cleared.
void SourceCommands::insertDataURI(const QString& uri, const QString& fileName)
{
    const std::optional<QString> text = DataURI::insertionText(mode(), uri, fileName, selectedEditorText());
    if (!text)
        return;
    insertText(*text, std::nullopt, true);
    window_.setLastError(std::nullopt);
}

void SourceCommands::importImageAsDataURI()
{
    // The mode is tested before the loading state, so an unsuitable mode or the hex view is
    // explained on the error line and no file is asked for in vain.
    if (!DataURI::isDataURIMode(mode()) || window_.view().activeDocument().hexViewEnabled()) {
        window_.setLastError(u"Image data URIs are available in HTML, Markdown, and Mermaid modes."_s);
        return;
    }
    if (window_.refusesEditWhileLoading())
        return;
    const QUuid id = window_.view().activeDocument().id();
    const std::optional<QUrl> chosen
        = window_.prompter().chooseImageFile(u"Import Image as Data URI"_s, u"Import"_s);
    // Only a local file can be read below, and the answer counts only while the tab that asked is
    // still active.
    if (!chosen || !chosen->isLocalFile() || !stillShown(id))
        return;
    // A FIFO or a device chosen by name must not hold the window, nor fill the memory.
    const FileReading reading = readWholeFile(*chosen, binaryRefusalSize);
    // A refused file gets a message built from its name and size; other failures carry the
    // reader's own description. Either way the document is untouched.
    if (reading.status != FileReading::Status::read) {
        window_.setLastError(u"Import image: "_s
            + (reading.status == FileReading::Status::refused ? binaryRefusalMessage(*chosen, reading.size)
                                                              : reading.errorDescription));
        return;
    }
    // This constructor copies the bytes, so the array does not depend on the reading's buffer.
    const QByteArray bytes(
        reinterpret_cast<const char*>(reading.bytes.data()), static_cast<qsizetype>(reading.bytes.size()));
    // The type is derived from the file name, not from the content. The base name drops only the
    // last suffix: photo.v2.png gives photo.v2.
    const QFileInfo info(chosen->toLocalFile());
    insertDataURI(DataURI::make(DataURI::mimeType(info.fileName()), bytes), info.completeBaseName());
}

// Writes the first data URI image found in the selection to a file the user picks. The image is
// extracted before the prompt, so later changes to the selection or the text do not alter what is
// written.
void SourceCommands::exportSelectedDataURIImage()
{
    if (!DataURI::isDataURIMode(mode()) || window_.view().activeDocument().hexViewEnabled()) {
        window_.setLastError(u"Image data URI export is available in HTML, Markdown, and Mermaid modes."_s);
        return;
    }
    const std::optional<QString> selected = selectedEditorText();
    const std::optional<DataURIImage> image = selected ? DataURIImage::firstIn(*selected) : std::nullopt;
    if (!image) {
        window_.setLastError(u"Select an image tag or data:image/...;base64 URI before exporting."_s);
        return;
    }
    const QString extension = image->fileExtension();
    const QString name = u"image."_s + extension;
    const QUuid id = window_.view().activeDocument().id();
    const std::optional<QUrl> file = window_.view().activeDocument().currentFileURL();
    // The dialog opens in the document's own folder, or in the process's current directory when
    // the document has no local file.
    const QDir folder = file && file->isLocalFile() ? QFileInfo(file->toLocalFile()).dir() : QDir::current();
    // An extension the MIME database does not know yields its default type; the dialog is then
    // given no extension.
    const bool knownType = !QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).isDefault();
    const std::optional<QUrl> chosen = window_.prompter().chooseExportLocation(u"Export Data URI Image"_s,
        u"Export"_s, QUrl::fromLocalFile(folder.filePath(name)),
        knownType ? std::optional<QString>(extension) : std::nullopt);
    // The export and its error line are for the tab that asked, whichever is shown now.
    if (!chosen || !chosen->isLocalFile() || !window_.tabs().returnTo(id))
        return;
    // A failed write puts its reason on the error line, and a successful one clears whatever stood
    // there.
    if (const std::optional<QString> failure = writeLocalFile(chosen->toLocalFile(), image->data).failure) {
        window_.setLastError(u"Export image: "_s + *failure);
        return;
    }
    window_.setLastError(std::nullopt);
}

void SourceCommands::handleDocumentBoundaryShortcut(bool toTop)
{
    const ContentView& view = window_.view();
    // When the rendered page is what scrolls, the editor's caret is left alone, even if there is
    // no page yet to scroll.
    if (view.shouldUseRenderedDocumentScrolling()) {
        if (RenderedPreviewPort* page = view.renderedFindState->page())
            toTop ? page->scrollToTop() : page->scrollToBottom();
        return;
    }
    // Zero length makes this a bare caret, at 0 or just past the last character.
    window_.editorSelection().editor().setSelectionRange(
        { toTop ? 0 : view.activeDocument().editor().size(), 0 });
}

// Drops the indexing flag and neither beeps nor sets a message, so building a menu can ask without
// disturbing the user.
std::optional<SourceMateMatch> SourceCommands::currentMateMatch()
{
    return lookUpMate().match;
}

// Finds the partner of whatever is at the caret. Brackets win over tags, and the section rules are
// tried in order only when neither matched. The hex view has no mates.
SourceCommands::MateLookup SourceCommands::lookUpMate()
{
    const QuorvaneDocumentState& tab = window_.view().activeDocument();
    if (tab.hexViewEnabled())
        return {};
    const AppMode current = mode();
    const qsizetype caret = selection().location;
    EditorMate found;
    // An attached editor answers from its own tables; the cache below serves only when there is
    // none.
    if (const EditorSelection& editor = window_.editorSelection(); editor.hasEditor()) {
        found = editor.editor().mateAt(caret);
    } else {
        // Tables are reused while the mode, the buffer address and the length are unchanged. The
        // characters are not compared, which keeps repeated lookups on a long text cheap.
        if (!mates_ || mates_->mode != current || mates_->text.constData() != tab.editor().constData()
            || mates_->text.size() != tab.editor().size())
            mates_ = MateCache { tab.editor(), current, SourceMateIndex(tab.editor(), current),
                XMLTagIndex(tab.editor(), current) };
        // These tables were built in full just above or on an earlier call, so the indexing flag
        // is false.
        found = { mates_->index.mate(caret), mates_->tags.mate(caret), false };
    }
    if (found.bracket)
        return { found.bracket };
    if (found.tag)
        return { found.tag };
    // Tags come from the tables above; the section rules read no further than their answer.
    for (const auto rule : { StructureMates::markdownSectionMate, StructureMates::mermaidMate,
             StructureMates::settingsSectionMate })
        if (std::optional<SourceMateMatch> match = rule(tab.editor(), caret, current))
            return { match };
    // The indexing flag travels only with a failed lookup, where it tells "not found yet" from "no
    // mate".
    return { std::nullopt, found.indexing };
}

// Beeps on every failed lookup, and adds a message when the tables are still being made, since the
// same command may succeed a moment later.
void SourceCommands::reportNoMate(const MateLookup& lookup)
{
    if (lookup.indexing)
        window_.setLastError(mateIndexingMessage.toString());
    window_.beep();
}

void SourceCommands::jumpToMate()
{
    const MateLookup found = lookUpMate();
    if (!found.match) {
        reportNoMate(found);
        return;
    }
    const SourceMateMatch& match = *found.match;
    const qsizetype caret = selection().location;
    const qsizetype toOpen = std::abs(caret - match.open.location);
    const qsizetype toClose = std::abs(caret - match.close.location);
    // Goes to the end farther from the caret. For a pair at 10 and 50, a caret at 12 is 2 and 38
    // away and moves to 50, while one at 48 moves to 10. On a tie the closing end is chosen.
    window_.editorSelection().editor().setSelectionRange(
        { toClose < toOpen ? match.open.location : match.close.location, 0 });
}

void SourceCommands::selectMateBlock()
{
    const MateLookup found = lookUpMate();
    if (!found.match) {
        reportNoMate(found);
        return;
    }
    // Selects the block range the match carries, rather than one computed from its open and close
    // ends.
    window_.editorSelection().editor().setSelectionRange(
        { found.match->block.location, found.match->block.length });
}

void SourceCommands::promptForPath()
{
    // Every mode other than JSON gets the XPath wording and the "/" root.
    const bool json = mode() == AppMode::json;
    // The prompt starts from the path of the selected node, or from the root when none is
    // selected.
    const std::optional<QString> selectedPath = window_.view().activeDocument().selectedNodePath();
    const std::optional<QString> answer
        = window_.prompter().requestPathExpression(json ? u"JSONPath expression"_s : u"XPath expression"_s,
            json ? u"e.g. $.documents[0].title   •   $..title   •   $.items.*"_s
                 : u"e.g. /catalog/book[2]/title   •   /catalog/book[@id='b2']"_s,
            selectedPath.value_or(json ? u"$"_s : u"/"_s), json ? u"$.path"_s : u"/path"_s);
    if (!answer)
        return;
    const QString path = trimmedOfBlanks(*answer);
    // An answer of blanks alone is treated like a cancelled prompt.
    if (!path.isEmpty())
        window_.inspectors().navigateToPath(path);
}

// Builds the popup's groups and, in the same pass, the handlers the view runs by tag. The two
// match only until the next call, which renumbers everything.
std::vector<SourceCommands::PopupGroup> SourceCommands::prepareSnippetsPopup()
{
    // The map orders groups by title, and snippets without a group share the empty title, which
    // sorts first. Within a group the original order is kept.
    std::map<QString, std::vector<Snippet>> byGroup;
    for (const Snippet& snippet : snippets(mode()))
        byGroup[snippet.group.value_or(QString())].push_back(snippet);
    ContentView::SnippetsShortcutTarget& target = window_.view().snippetsShortcutTarget;
    // Emptied first, or tags from a longer earlier list would still run their old snippets.
    target.handlers.clear();
    std::vector<PopupGroup> groups;
    // Numbering runs on across groups, so tags are unique in the whole popup: groups of 2 and 3
    // snippets get 1 and 2, then 3, 4 and 5.
    int tag = 1;
    for (const auto& [title, list] : byGroup) {
        PopupGroup group { title, {} };
        for (const Snippet& snippet : list) {
            group.items.emplace_back(tag, snippet);
            // Each handler owns a copy of its snippet, as byGroup is gone when this returns. It
            // also holds this object by pointer, so it must not be run after the object is
            // destroyed.
            target.handlers[tag] = [this, snippet] { insertSnippet(snippet); };
            ++tag;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Line and column are those of the selection's start; its length is passed along separately.
QString SourceCommands::cursorPositionLabel()
{
    const IndexRange range = window_.editorSelection().range();
    return Quorvane::cursorPositionLabel(
        lineIndex_.lineColumn(window_.view().activeDocument().editor(), range.location), range.length);
}

// Both menus call this only in modes that take data URIs. Export is added just when the selection
// contains one, while import needs no selection.
void SourceCommands::appendImageEntries(std::vector<MenuEntry>& entries)
{
    entries.push_back(
        { MenuEntry::Kind::action, u"Import Image as Data URI…"_s, [this] { importImageAsDataURI(); }, {} });
    if (const std::optional<QString> selected = selectedEditorText();
        selected && DataURIImage::containsDataURI(*selected))
        entries.push_back({ MenuEntry::Kind::action, u"Export Selected Data URI Image…"_s,
            [this] { exportSelectedDataURIImage(); }, {} });
}

std::vector<SourceCommands::MenuEntry> SourceCommands::snippetsMenuCommands()
{
    std::vector<MenuEntry> entries;
    const AppMode current = mode();
    entries.push_back({ MenuEntry::Kind::action, u"Insert Color…"_s, [this] { insertPickedColor(); }, {} });
    if (DataURI::isDataURIMode(current))
        appendImageEntries(entries);
    if (current == AppMode::svg)
        entries.push_back({ MenuEntry::Kind::action, u"Apply SVG Transform…"_s,
            [this] { applySVGTransformWizard(); }, {} });
    return entries;
}

// Entries depend on the mode, the caret and the selection at the moment the menu is built. The
// actions read that state again when chosen instead of keeping what was found here.
std::vector<SourceCommands::MenuEntry> SourceCommands::editorContextMenuItems()
{
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    const AppMode current = mode();
    if (currentMateMatch()) {
        entries.push_back({ Kind::action, u"Jump to Match"_s, [this] { jumpToMate(); }, {} });
        entries.push_back({ Kind::action, u"Select Match Block"_s, [this] { selectMateBlock(); }, {} });
        entries.push_back(MenuEntry::separator());
    }
    // An empty selection has nothing to transform, so a bare caret gets no such entry.
    if (window_.editorSelection().range().length >= 1) {
        entries.push_back({ Kind::action, u"Apply Transform to Selection"_s,
            [this] { window_.transforms().applyTransform(); }, {} });
        entries.push_back(MenuEntry::separator());
    }
    if (isFormattingMode(current)) {
        entries.push_back({ Kind::action, u"Bold"_s, [this] { applyFormatting(FormatAction::bold); }, {} });
        entries.push_back(
            { Kind::action, u"Italic"_s, [this] { applyFormatting(FormatAction::italic); }, {} });
        entries.push_back({ Kind::action, u"Link"_s, [this] { applyFormatting(FormatAction::link); }, {} });
        entries.push_back(MenuEntry::separator());
    }
    if (isMarkupMode(current))
        entries.push_back({ Kind::action, u"Insert Color…"_s, [this] { insertPickedColor(); }, {} });
    if (DataURI::isDataURIMode(current)) {
        appendImageEntries(entries);
        entries.push_back(MenuEntry::separator());
    }
    if (current == AppMode::svg)
        entries.push_back(
            { Kind::action, u"Apply SVG Transform…"_s, [this] { applySVGTransformWizard(); }, {} });
    // This entry carries the snippets themselves in place of an action; a mode without snippets
    // gets none.
    if (std::vector<Snippet> list = snippets(current); !list.empty())
        entries.push_back({ Kind::snippets, u"Snippets"_s, {}, std::move(list) });
    return entries;
}

} // namespace Quorvane
