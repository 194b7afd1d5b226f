#pragma once

#include "Quorvane/Core/Document/SharedBytes.h"

#include "ZephCore/TransformEngine/AsciiExtractor.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QSpinBox;
class QStackedWidget;

namespace Quorvane {

using AsciiResults = std::vector<ZephCore::AsciiExtractResult>;

// The extracted strings as list rows; the list is replaced whole when a run ends.
class AsciiResultsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Roles the delegate reads beside the text.
    enum Role { offsetRole = Qt::UserRole + 1, utf16Role };

    void setResults(std::shared_ptr<const AsciiResults> results);
    const AsciiResults& results() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const AsciiResults> results_;
};

// Draws a row: the offset "%08X" when offsets are on, the text as extracted, and a "U16" badge for
// strings read as UTF-16.
class AsciiResultDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool showOffset = false;
    double zoom = 1.0;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The printable strings of a tab's bytes (or of its text when it has none), with the extraction's
// options edited inline. Each change extracts again off the main thread; the newest options win.
class AsciiRenderView final : public QWidget {
    Q_OBJECT

public:
    explicit AsciiRenderView(QWidget* parent = nullptr);

    // The bytes to scan, or when they are empty the editor text's UTF-8.
    void setSource(const SharedBytes& bytes, const QString& text);
    // The tab's options; the controls show them, except the two list fields, which the view owns.
    void setOptions(const ZephCore::AsciiExtractOptions& options);
    void setZoom(double zoom);

    const ZephCore::AsciiExtractOptions& options() const { return options_; }
    QString scopeText() const;
    // True while a run is out.
    bool isExtracting() const { return running_; }

    QSpinBox* minLengthStepper() const { return minLength_; }
    QSpinBox* alphaStepper() const { return alpha_; }
    QLineEdit* suppressField() const { return suppress_; }
    QLineEdit* ignoreField() const { return ignore_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* scopeLabel() const { return scope_; }
    QLabel* emptyLabel() const { return empty_; }
    QListView* list() const { return list_; }
    AsciiResultsModel* model() const { return model_; }
    AsciiResultDelegate* delegate() const { return delegate_; }
    // The selected rows' texts, one per line.
    QString selectedText() const;

signals:
    // A control changed the options; the host stores them in the tab.
    void optionsEdited(const ZephCore::AsciiExtractOptions& options);
    // A run ended and its list is shown.
    void resultsShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderControls();
    void edit(const std::function<void(ZephCore::AsciiExtractOptions&)>& change);
    void startExtraction();
    void showResults(std::shared_ptr<const AsciiResults> results);

    SharedBytes bytes_;
    QString text_;
    ZephCore::AsciiExtractOptions options_;
    bool hasSource_ = false;
    bool rendering_ = false;
    bool running_ = false;
    int generation_ = 0;
    QSpinBox* minLength_ = nullptr;
    QSpinBox* alpha_ = nullptr;
    QCheckBox* utf8_ = nullptr;
    QCheckBox* utf16_ = nullptr;
    QCheckBox* offsets_ = nullptr;
    QLineEdit* suppress_ = nullptr;
    QLineEdit* ignore_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* scope_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* list_ = nullptr;
    AsciiResultsModel* model_ = nullptr;
    AsciiResultDelegate* delegate_ = nullptr;
};

} // namespace Quorvane
