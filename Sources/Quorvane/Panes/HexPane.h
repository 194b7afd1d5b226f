#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace Quorvane {

class DocumentWindowController;
class HexEditorView;
class PathStatusRow;

// Takes the editor's place while the active tab shows its bytes: a title row with the offset and
// the byte commands' keys, the grid bound to the tab, and a layer over it while the file loads.
class HexPane final : public QWidget {
    Q_OBJECT

public:
    explicit HexPane(DocumentWindowController& controller, QWidget* parent = nullptr);

    // Draws the active tab again; the window calls it while the pane is shown.
    void render();
    // What the path bar's chip opens.
    void setPathPrompt(std::function<void()> prompt) { pathPrompt_ = std::move(prompt); }

    HexEditorView* grid() const { return grid_; }
    QLabel* offsetLabel() const { return offsetLabel_; }
    QLabel* hintLabel() const { return hintLabel_; }
    QWidget* loadingLayer() const { return loadingLayer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DocumentWindowController& controller_;
    HexEditorView* grid_ = nullptr;
    QLabel* offsetLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QWidget* pathRowSlot_ = nullptr;
    QWidget* gridArea_ = nullptr;
    QWidget* loadingLayer_ = nullptr;
    QString shownTab_;
    PathStatusRow* pathBar_ = nullptr;
    std::function<void()> pathPrompt_;
};

} // namespace Quorvane
