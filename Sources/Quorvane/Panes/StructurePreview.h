#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QUuid>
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

class DocumentWindowController;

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
    // The Pretty segment's text, made by the controller: at once, or on a worker while the view
    // says it is working.
    void renderPretty(const QString& transformId);

    DocumentWindowController& controller_;
    QWidget* bar_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QPlainTextEdit* pretty_ = nullptr;

private:
    QButtonGroup* segments_ = nullptr;
    // The text the Pretty view shows; none while it says a worker is making it.
    std::optional<QString> shownPretty_;

protected:
    // True when the tab or the segment on show changed since the last drawing: the tree view is
    // then a new one, with its state started afresh.
    bool showsNewView();

private:
    std::optional<std::pair<QUuid, PreviewTab>> shownView_;
};

} // namespace Quorvane
