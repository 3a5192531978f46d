#pragma once
// Compares two documents of the same text, one laid out by Qt's own document
// layout and one by ours: everything a view asks of a layout (the text
// cursor's moves by line, the document's size, every paragraph's and frame's
// rectangle, every line, and clicks on a grid of points). Shared by the
// layout's tests and its differential fuzz target.
#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>

namespace layoutcomparison {

// Lengths are compared to a fiftieth of a pixel (both layouts keep 1/64).
constexpr qreal Tolerance = 0.02;

inline bool near(qreal a, qreal b)
{
    return std::abs(a - b) <= Tolerance;
}

inline bool near(const QRectF &a, const QRectF &b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

inline QString show(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

inline void collectFrames(QTextFrame *frame, QList<QTextFrame *> &out)
{
    for (QTextFrame *child : frame->childFrames()) {
        out.append(child);
        collectFrames(child, out);
    }
}

// The x of the points clicked on a page `width` wide: beside it, near its
// left edge, across it and past its right edge.
inline QList<qreal> clickColumns(qreal width)
{
    QList<qreal> xs = {-3.0, 2.0, 15.0};
    for (qreal f : {0.15, 0.35, 0.6, 0.95, 1.2})
        xs.append(std::round(width * f));
    return xs;
}

// Every difference, one line each (none when both lay out alike). `qt` is
// laid out by Qt's layout, `ours` by ours; `step` names the moment in the
// lines. The clicks go every `rowStep` pixels down the page, at `columns`.
inline QStringList differences(QTextDocument &qt, QTextDocument &ours, const QString &step,
                               const QList<qreal> &columns, qreal rowStep = 7)
{
    QStringList out;
    QAbstractTextDocumentLayout *q = qt.documentLayout();
    QAbstractTextDocumentLayout *o = ours.documentLayout();
    // The text cursor's moves by line, asked first (they find the lines of
    // a paragraph in a table before anything else asks where it is).
    for (QTextBlock a = qt.begin(), b = ours.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next())
        for (const QTextCursor::MoveOperation move : {QTextCursor::EndOfLine, QTextCursor::Down}) {
            QTextCursor ca(a), cb(b);
            ca.movePosition(move);
            cb.movePosition(move);
            if (ca.position() != cb.position())
                out << QStringLiteral("%1: move %2 from %3 reaches %4 in Qt's, %5 in ours")
                           .arg(step).arg(int(move)).arg(a.position()).arg(ca.position()).arg(cb.position());
        }
    const QSizeF qs = q->documentSize(), os = o->documentSize();
    if (!near(qs.width(), os.width()) || !near(qs.height(), os.height()))
        out << QStringLiteral("%1: document size %2x%3 in Qt's, %4x%5 in ours")
                   .arg(step).arg(qs.width()).arg(qs.height()).arg(os.width()).arg(os.height());
    if (qt.blockCount() != ours.blockCount()) {
        out << QStringLiteral("%1: %2 paragraphs in one, %3 in the other").arg(step).arg(qt.blockCount()).arg(ours.blockCount());
        return out;
    }
    for (QTextBlock a = qt.begin(), b = ours.begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        const QString what = QStringLiteral("%1, paragraph at %2 \"%3\"").arg(step).arg(a.position()).arg(a.text().left(20));
        const QRectF ra = q->blockBoundingRect(a), rb = o->blockBoundingRect(b);
        if (!near(ra, rb))
            out << QStringLiteral("%1: rectangle %2 in Qt's, %3 in ours").arg(what, show(ra), show(rb));
        const QTextLayout *la = a.layout(), *lb = b.layout();
        if (la->lineCount() != lb->lineCount()) {
            out << QStringLiteral("%1: %2 lines in Qt's, %3 in ours").arg(what).arg(la->lineCount()).arg(lb->lineCount());
            continue;
        }
        for (int i = 0; i < la->lineCount(); ++i) {
            const QTextLine x = la->lineAt(i), y = lb->lineAt(i);
            if (x.textStart() != y.textStart() || !near(x.rect(), y.rect()))
                out << QStringLiteral("%1 line %2: starts at %3 %4 in Qt's, at %5 %6 in ours")
                           .arg(what).arg(i).arg(x.textStart()).arg(show(x.rect())).arg(y.textStart()).arg(show(y.rect()));
        }
    }
    QList<QTextFrame *> fa, fb;
    collectFrames(qt.rootFrame(), fa);
    collectFrames(ours.rootFrame(), fb);
    if (fa.size() != fb.size()) {
        out << QStringLiteral("%1: %2 frames in one, %3 in the other").arg(step).arg(fa.size()).arg(fb.size());
        return out;
    }
    for (int i = 0; i < fa.size(); ++i) {
        const QRectF ra = q->frameBoundingRect(fa[i]), rb = o->frameBoundingRect(fb[i]);
        if (!near(ra, rb))
            out << QStringLiteral("%1, frame %2: %3 in Qt's, %4 in ours").arg(step).arg(i).arg(show(ra), show(rb));
    }
    // Clicks anywhere on the page, and beside it.
    for (qreal y = -5; y < qs.height() + 20; y += rowStep)
        for (qreal x : columns)
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const int hq = q->hitTest({x, y}, accuracy), ho = o->hitTest({x, y}, accuracy);
                if (hq != ho)
                    out << QStringLiteral("%1: %2 click at %3,%4 lands at %5 in Qt's, %6 in ours")
                               .arg(step, accuracy == Qt::ExactHit ? QStringLiteral("exact") : QStringLiteral("fuzzy"))
                               .arg(x).arg(y).arg(hq).arg(ho);
            }
    return out;
}

} // namespace layoutcomparison
