#pragma once

#include <QStringView>

// The names of the app's command notifications. Requests from the menu bar, title bar, drop
// target and Settings window are "QuorvaneMenu..."; the state and settings reports are "Quorvane...".
// Objects and user info, where a name carries them:
//   openFile: object the file URL, or none for the open panel; user info "mode", "fragment" (strings)
//   exportMenuStateChanged: user info "mode", the raw value of the active tab's effective mode
//   fileStateChanged: user info "title"
//   stayOnTopChanged, syntaxHighlightingChanged, editorWordWrapChanged, lineNumbersChanged,
//   currentLineHighlightChanged, automaticUpdateChecksChanged: object the new Bool, stored first
//   zoomChanged: object the new zoom factor (Double, 0.5 to 3.0), stored first
namespace Quorvane::QuorvaneMenuAction {

inline constexpr QStringView newDocument = u"QuorvaneMenuNewDocument";
inline constexpr QStringView openFile = u"QuorvaneMenuOpenFile";
inline constexpr QStringView saveFile = u"QuorvaneMenuSaveFile";
inline constexpr QStringView saveFileAs = u"QuorvaneMenuSaveFileAs";
inline constexpr QStringView exportRenderedHTML = u"QuorvaneMenuExportRenderedHTML";
inline constexpr QStringView exportRenderedHTMLPNG = u"QuorvaneMenuExportRenderedHTMLPNG";
inline constexpr QStringView exportPagelessPDF = u"QuorvaneMenuExportPagelessPDF";
inline constexpr QStringView exportMenuStateChanged = u"QuorvaneExportMenuStateChanged";
inline constexpr QStringView printDefault = u"QuorvaneMenuPrintDefault";
inline constexpr QStringView printRender = u"QuorvaneMenuPrintRender";
inline constexpr QStringView printSource = u"QuorvaneMenuPrintSource";
inline constexpr QStringView applyTransform = u"QuorvaneMenuApplyTransform";
inline constexpr QStringView reloadFile = u"QuorvaneMenuReloadFile";
inline constexpr QStringView reloadAsBinary = u"QuorvaneMenuReloadAsBinary";
inline constexpr QStringView pasteFromClipboard = u"QuorvaneMenuPasteFromClipboard";
inline constexpr QStringView fileStateChanged = u"QuorvaneFileStateChanged";
inline constexpr QStringView contentReady = u"QuorvaneContentReady";
inline constexpr QStringView stayOnTopChanged = u"QuorvaneStayOnTopChanged";
inline constexpr QStringView syntaxHighlightingChanged = u"QuorvaneSyntaxHighlightingChanged";
inline constexpr QStringView editorWordWrapChanged = u"QuorvaneEditorWordWrapChanged";
inline constexpr QStringView lineNumbersChanged = u"QuorvaneLineNumbersChanged";
inline constexpr QStringView currentLineHighlightChanged = u"QuorvaneCurrentLineHighlightChanged";
inline constexpr QStringView automaticUpdateChecksChanged = u"QuorvaneAutomaticUpdateChecksChanged";
inline constexpr QStringView zoomChanged = u"QuorvaneZoomChanged";
inline constexpr QStringView enterHex = u"QuorvaneMenuEnterHex";
inline constexpr QStringView exitHex = u"QuorvaneMenuExitHex";
inline constexpr QStringView zoomIn = u"QuorvaneMenuZoomIn";
inline constexpr QStringView zoomOut = u"QuorvaneMenuZoomOut";
inline constexpr QStringView zoomReset = u"QuorvaneMenuZoomReset";
inline constexpr QStringView toggleHideRaw = u"QuorvaneMenuToggleHideRaw";
inline constexpr QStringView showRaw = u"QuorvaneMenuShowRaw";
inline constexpr QStringView toggleImmersivePreview = u"QuorvaneMenuToggleImmersivePreview";
inline constexpr QStringView toggleWordWrap = u"QuorvaneMenuToggleWordWrap";
inline constexpr QStringView toggleLineNumbers = u"QuorvaneMenuToggleLineNumbers";
inline constexpr QStringView goToLine = u"QuorvaneMenuGoToLine";
inline constexpr QStringView showUndoHistory = u"QuorvaneMenuShowUndoHistory";
inline constexpr QStringView indentSelection = u"QuorvaneMenuIndentSelection";
inline constexpr QStringView outdentSelection = u"QuorvaneMenuOutdentSelection";
inline constexpr QStringView jumpToMate = u"QuorvaneMenuJumpToMate";
inline constexpr QStringView selectMateBlock = u"QuorvaneMenuSelectMateBlock";
inline constexpr QStringView importImageDataURI = u"QuorvaneMenuImportImageDataURI";
inline constexpr QStringView exportImageDataURI = u"QuorvaneMenuExportImageDataURI";
inline constexpr QStringView editByte = u"QuorvaneMenuEditByte";
inline constexpr QStringView insertByte = u"QuorvaneMenuInsertByte";
inline constexpr QStringView deleteByte = u"QuorvaneMenuDeleteByte";
inline constexpr QStringView openPathPrompt = u"QuorvaneMenuOpenPathPrompt";
inline constexpr QStringView findShortcut = u"QuorvaneMenuFindShortcut";
inline constexpr QStringView findNextShortcut = u"QuorvaneMenuFindNextShortcut";
inline constexpr QStringView shortcutMode = u"QuorvaneMenuShortcutMode";
inline constexpr QStringView shortcutTransform = u"QuorvaneMenuShortcutTransform";
inline constexpr QStringView shortcutSnippets = u"QuorvaneMenuShortcutSnippets";

} // namespace Quorvane::QuorvaneMenuAction
