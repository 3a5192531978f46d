#pragma once
// The XML editor's element tree view. Its caption column is as wide as the
// widest caption of the whole tree needs (with its indentation, icon and
// margins), where a plain tree view measures only the rows around the ones
// on screen, and measures them again at every change of its geometry. The
// width is worked out once per build of the model: the captions' widths are
// estimated from the advances of their characters, and only the rows whose
// estimate comes near the widest are measured the way the view measures a
// row.
#include <QPointer>
#include <QTreeView>

namespace zorvo {

class XmlElementModel;

class XmlElementView : public QTreeView
{
    Q_OBJECT
public:
    // Rows measured for one width at most, as many as a plain tree view
    // measures for its column.
    static constexpr int MaxMeasuredRows = 1000;

    explicit XmlElementView(QWidget *parent = nullptr);

    // With an XmlElementModel, column 0 gets the width of the widest caption
    // of the whole tree, collapsed parts included; other models are measured
    // as a plain tree view measures them.
    void setModel(QAbstractItemModel *model) override;
    // Expands every node that has children (what expandAll shows), with one
    // layout of the rows afterwards and no expanded state kept for leaves.
    void expandEveryParent();
    int sizeHintForColumn(int column) const override;
    void reset() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    int widestCaption() const;
    // The element model shown, null for another model or once it is gone.
    XmlElementModel *elements() const;

    QPointer<XmlElementModel> m_elements;
    // The last width and what it depends on besides the model.
    mutable int m_width = -1;
    mutable int m_widthIndentation = -1;
    mutable bool m_widthDecorated = false;
    mutable QSize m_widthIconSize;
};

} // namespace zorvo
