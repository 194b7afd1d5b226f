#pragma once

#include "Quorvane/Core/Inspectors/StructureTreeModel.h"

#include <QListView>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QPropertyAnimation;
class QStackedLayout;

namespace Quorvane {

// A parsed tree's view: a placeholder for no tree, a three-line panel for a parse error, else
// the rows. A click on a chevron toggles its node; a click elsewhere on a row is the subclass's.
class StructureTreeView : public QWidget {
    Q_OBJECT

public:
    // Takes the model, made by the subclass, as its child.
    StructureTreeView(StructureTreeModel* model, const QString& placeholder, QWidget* parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    StructureTreeModel& model() const { return model_; }
    QListView* list() const { return list_; }
    QLabel* placeholder() const { return placeholder_; }
    // The texts of the error panel, or of the placeholder; empty while rows are on show.
    QStringList shownTexts() const;
    bool showsTree() const;
    // The click target of a point in the list's viewport: the row, and whether it hit the chevron.
    std::optional<std::pair<int, bool>> hit(QPoint viewportPoint) const;
    // Clicks as the list gets them: the chevron toggles, the rest goes to rowClicked.
    void click(int row, bool onChevron);

    // Rows are this high at the current zoom.
    int rowHeight() const;
    // Scrolls, animated, so that the row sits in the middle of the visible area.
    void centreRow(int row);
    // The colour of a kind of text in this palette.
    static QColor color(TreeTextColor kind, const QPalette& palette);

protected:
    void showPlaceholder();
    void showError(const QString& message, qint64 location);
    void showRows();
    virtual void rowClicked(int row) = 0;

private:
    StructureTreeModel& model_;
    double zoom_ = 1.0;
    QStackedLayout* stack_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* errorPanel_ = nullptr;
    QLabel* errorTitle_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QLabel* errorOffset_ = nullptr;
    QListView* list_ = nullptr;
    QPropertyAnimation* scroll_ = nullptr;
};

} // namespace Quorvane
