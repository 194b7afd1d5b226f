#pragma once

#include <QAbstractListModel>
#include <QFrame>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

namespace Quorvane {

class DocumentWindowController;

// The find panel's result rows, read from the window's list: a list view over a model, so a
// hundred thousand matches are not a hundred thousand widgets.
class SourceFindResultsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { lineRole = Qt::UserRole + 1, contextRole, currentRole };

    explicit SourceFindResultsModel(DocumentWindowController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Resets the rows after the list was rebuilt, adds the rows a search in the background
    // found since, and repaints the current row's change.
    void refresh();

private:
    DocumentWindowController& controller_;
    int generation_ = -1;
    int rows_ = 0;
    std::optional<int> current_;
};

// The Find / Replace panel floating over the top trailing corner of the document window.
class SourceFindPanel final : public QFrame {
    Q_OBJECT

public:
    explicit SourceFindPanel(DocumentWindowController& controller, QWidget* window);

    QLineEdit* findField() const { return findField_; }
    QLineEdit* replaceField() const { return replaceField_; }
    QListView* results() const { return results_; }
    SourceFindResultsModel* model() const { return model_; }
    QLabel* countLabel() const { return count_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* noteLabel() const { return note_; }

    void render();
    // The panel stands below this widget (the line under the header and the tabs), so it hides
    // no tab name and no header control.
    void setTopAnchor(QWidget* anchor);
    // The panel ends above this widget (the line over the footer), so every footer button stays
    // whole and usable: the results list, or the space of its empty text, gives way first.
    void setBottomAnchor(QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    // Watches an anchor, leaving the one it replaces.
    void watch(QPointer<QWidget>& slot, QWidget* anchor);

    DocumentWindowController& controller_;
    QLineEdit* findField_ = nullptr;
    QLineEdit* replaceField_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QCheckBox* caseSensitive_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* replaceAllButton_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* note_ = nullptr;
    QListView* results_ = nullptr;
    SourceFindResultsModel* model_ = nullptr;
    QPointer<QWidget> anchor_;
    QPointer<QWidget> bottomAnchor_;
    // The heights the list and the empty text take when there is room for them.
    int listHeight_ = 0;
};

} // namespace Quorvane
