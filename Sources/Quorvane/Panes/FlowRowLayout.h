#pragma once

#include <QLayout>
#include <QList>

namespace Quorvane {

// A row of controls that continues on a new line when the window is too narrow for it, so that
// no control is ever cut. Each line is centred vertically; an item whose horizontal size policy
// expands takes the spare width of its line.
class FlowRowLayout final : public QLayout {
public:
    explicit FlowRowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowRowLayout() override;

    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

} // namespace Quorvane
