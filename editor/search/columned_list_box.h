#pragma once
// A list whose rows are TAB-separated columns drawn at pixel positions (tab
// stops), as the multi-file search lists its hits under a header. Row text
// stays plain text in the list items; only the drawing splits it.
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>

// One column of a row as it is drawn: its text from x, clipped at clipRight.
namespace zorvo {

struct ColumnedCell {
    int x = 0;
    int clipRight = 0;
    QString text;
};

// The columns of a row between `left` and `right`: n stops give n - 1
// columns, column k at left + stop k; every column but the last ends at the
// first TAB (the rest of the row keeps at most 250 characters) and is clipped
// at the next stop, the last takes all that remains up to `right`. Fewer than
// two stops draw the whole row in one column. A character 1 ends the row.
QList<ColumnedCell> columnedRowLayout(const QString &row, const QList<int> &stops, int left, int right);

class ColumnedListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit ColumnedListBox(QWidget *parent = nullptr);

    // The stops joined by ";".
    QString tabStops() const;
    // Sets the stops from "2;102;302" (pixel offsets from a row's left
    // edge). An empty text clears them. On a piece that is no integer the
    // stops read before it are kept, `error` gets "<piece> is an invalid tab
    // stop" and false comes back.
    bool setTabStops(const QString &text, QString *error = nullptr);
    QList<int> tabStopValues() const;

signals:
    // A click or a key moved the current row to another row than last time.
    void changed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void clickDone();

    QStringList m_stops;
    int m_lastIndex = -1;
};

} // namespace zorvo
