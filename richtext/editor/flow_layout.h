#pragma once
// A layout that lines its widgets up from left to right and starts a new row
// where the next one would not fit, so a tool panel shows every control whole
// in a narrow window. Widgets keep their preferred sizes; a row is as high as
// its highest widget, and each widget is centred in its row.
#include <QLayout>
#include <QList>

namespace zorvo {

class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void insertWidget(int index, QWidget *widget);
    // A place holder that takes no room: the tools that insert "before the
    // end" of the panel keep their order before what comes after it.
    void addStretch();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in rect (only measures with apply false); returns
    // the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};

} // namespace zorvo
