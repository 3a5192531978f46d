/*
 * Draws each list row as columns by splitting its plain text only when it is painted. The list
 * keeps its stops as strings; the delegate asks for them on every paint, hands them to the layout
 * function with the row text, and draws the cells that come back, each under its own clip. Setting
 * new stops therefore needs only a repaint, not a change to the items. Mouse and key releases both
 * end in one check that emits the signal when the current row number differs from the last one
 * seen.
 */
#include "editor/search/columned_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace zorvo {

namespace {

constexpr int kRemainderChars = 250;

// Cuts a column's text at a character 1; true when it was there.
bool cutAtRowEnd(QString &text)
{
    const qsizetype end = text.indexOf(QChar(1));
    if (end < 0)
        return false;
    text.truncate(end);
    return true;
}

class ColumnDelegate : public QStyledItemDelegate
{
public:
    explicit ColumnDelegate(ColumnedListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        painter->setFont(option.font);
        const QString row = index.data(Qt::DisplayRole).toString();
        const QRect r = option.rect;
        // QRect::right() is left + width - 1, so the 1 is added to pass an exclusive right edge.
        for (const ColumnedCell &cell : columnedRowLayout(row, m_list->tabStopValues(), r.left(), r.right() + 1)) {
            const QRect box(cell.x, r.top(), cell.clipRight - cell.x, r.height());
            if (box.width() <= 0)
                continue;
            // The text rectangle below runs to the row's end, so this clip is what cuts a long
            // text at the next stop.
            painter->setClipRect(box);
            painter->drawText(QRect(cell.x, r.top(), r.right() + 1 - cell.x, r.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell.text);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(100, option.fontMetrics.height() + 2);
    }

private:
    ColumnedListBox *m_list;
};

} // namespace

// With stops 2, 102, 302, left 0 and right 400, the row "a", TAB, "b", TAB, "c" gives two cells:
// "a" at 2 clipped at 102, then "b", TAB, "c" at 102 clipped at 400. The last stop only closes the
// count and positions nothing.
QList<ColumnedCell> columnedRowLayout(const QString &row, const QList<int> &stops, int left, int right)
{
    QList<ColumnedCell> cells;
    if (stops.size() < 2) {
        QString text = row;
        cutAtRowEnd(text);
        cells << ColumnedCell{left, right, text};
        return cells;
    }
    QString rest = row;
    const int columns = int(stops.size()) - 1;
    for (int k = 0; k < columns && !rest.isEmpty(); ++k) {
        ColumnedCell cell;
        cell.x = left + stops[k];
        const qsizetype tab = k < columns - 1 ? rest.indexOf(QLatin1Char('\t')) : -1;
        if (tab >= 0) {
            cell.text = rest.left(tab);
            rest = rest.mid(tab + 1, kRemainderChars);
            cell.clipRight = left + stops[k + 1];
        } else {
            cell.text = rest;
            rest.clear();
            cell.clipRight = right;
        }
        // The cut is made per cell, so a character 1 in an early column also drops the columns
        // after it.
        const bool rowEnds = cutAtRowEnd(cell.text);
        cells << cell;
        if (rowEnds)
            break;
    }
    return cells;
}

ColumnedListBox::ColumnedListBox(QWidget *parent) : QListWidget(parent)
{
    // The view does not take ownership of a delegate; it is freed because the list is its parent.
    setItemDelegate(new ColumnDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString ColumnedListBox::tabStops() const
{
    return m_stops.join(QLatin1Char(';'));
}

bool ColumnedListBox::setTabStops(const QString &text, QString *error)
{
    m_stops.clear();
    QString rest = text;
    bool ok = true;
    // "5;;7" keeps 5 and then fails on ";7", while a trailing ";" as in "2;102;" leaves an empty
    // rest and is accepted.
    while (!rest.isEmpty()) {
        // A ";" in the first place belongs to the piece (which then is no number).
        const qsizetype semi = rest.indexOf(QLatin1Char(';'), 1);
        const QString piece = semi < 0 ? rest : rest.left(semi);
        rest = semi < 0 ? QString() : rest.mid(semi + 1);
        bool isInt = false;
        piece.toInt(&isInt);
        if (!isInt) {
            if (error)
                *error = piece + QStringLiteral(" is an invalid tab stop");
            ok = false;
            break;
        }
        m_stops << piece;
    }
    viewport()->update();
    return ok;
}

QList<int> ColumnedListBox::tabStopValues() const
{
    QList<int> values;
    for (const QString &s : m_stops)
        values << s.toInt();
    return values;
}

void ColumnedListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    clickDone();
}

void ColumnedListBox::keyReleaseEvent(QKeyEvent *event)
{
    QListWidget::keyReleaseEvent(event);
    clickDone();
}

void ColumnedListBox::clickDone()
{
    if (currentRow() == m_lastIndex)
        return;
    // Stored before the signal goes out, so a slot that leads back here with the row unchanged
    // does not emit again.
    m_lastIndex = currentRow();
    emit changed();
}

} // namespace zorvo
