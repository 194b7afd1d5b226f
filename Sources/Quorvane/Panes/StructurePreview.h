#pragma once

#include "Quorvane/Core/QuorvaneDocumentState.h"
#include "Quorvane/Core/StructurePaths.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QStackedLayout;
class QToolButton;

namespace Quorvane {

class CompactJSONTreeView;
class DocumentWindowController;
class JSONTreeView;
class XMLTreeView;

// The JSON and XML bodies of the preview pane: a segmented bar over a tree or the pretty text.
class StructurePreview : public QWidget {
    Q_OBJECT

public:
    // Draws the controller's state.
    virtual void render() = 0;

    QButtonGroup* segments() const { return segments_; }
    // The labels of the segments on offer, in order.
    QStringList segmentLabels() const;
    QPlainTextEdit* prettyView() const { return pretty_; }

protected:
    StructurePreview(DocumentWindowController& controller, const QString& barTooltip, QWidget* parent);

    // Offers these segments and checks the tab's.
    void showSegments(const std::vector<PreviewTab>& offered, PreviewTab selected);
    // The Pretty segment's text, transformed only when the preview text changed.
    void renderPretty(const QString& transformId);

    DocumentWindowController& controller_;
    QWidget* bar_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QPlainTextEdit* pretty_ = nullptr;

private:
    QButtonGroup* segments_ = nullptr;
    std::optional<QString> prettySource_;
    bool prettyFromRendering_ = false;
};

// The JSON side: Compact (format-engine files), Tree and Pretty, with the whole-tree buttons.
class JSONPreview final : public StructurePreview {
    Q_OBJECT

public:
    // Schedules the window's parse of the preview text: the preview has come on screen.
    JSONPreview(DocumentWindowController& controller, QWidget* parent = nullptr);

    void render() override;
    JSONTreeView* tree() const { return tree_; }
    QWidget* expandCollapseButtons() const { return buttons_; }
    CompactJSONTreeView* compactView() const { return compact_; }

    // The segments offered for a tab.
    static std::vector<PreviewTab> jsonPreviewTabs(const QuorvaneDocumentState& document);

private:
    JSONTreeView* tree_ = nullptr;
    CompactJSONTreeView* compact_ = nullptr;
    QWidget* buttons_ = nullptr;
    // The commands as last seen: a command acts when it changes, not when it was already set.
    std::optional<JSONTreeExpansionCommand> seenExpansion_;
    std::optional<JSONTreeFocusCommand> seenFocus_;
};

// The XML side: Tree and Pretty, over a parse made once per change of the preview text.
class XMLPreview final : public StructurePreview {
    Q_OBJECT

public:
    XMLPreview(DocumentWindowController& controller, QWidget* parent = nullptr);

    void render() override;
    XMLTreeView* tree() const { return tree_; }

private:
    XMLTreeView* tree_ = nullptr;
    std::optional<QString> parsedText_;
};

} // namespace Quorvane
