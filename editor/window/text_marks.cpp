/*
 * Keeps bookmarks and doc links as QScintilla line markers and draws the small pictures for them.
 * The editor holds the line positions and queries ask it where a marker is, so nothing here needs
 * updating when text moves. Just the bookmark columns are stored on this side. Marker numbers 0 to
 * 9 serve bookmarks and 10 to 19 doc links. QScintilla counts lines from 0 and the public methods
 * from 1, so each method converts.
 */
#include "editor/window/text_marks.h"

#include <QPainter>
#include <Qsci/qsciscintilla.h>

namespace zorvo {

namespace {

QPixmap badge(const QColor &fill, const QColor &ink, const QString &text)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(ink);
    g.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so antialiasing does not
    // smear it over two rows.
    g.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    QFont f = g.font();
    f.setPixelSize(10);
    f.setBold(true);
    g.setFont(f);
    g.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, text);
    return p;
}

QPixmap linkImage()
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 110, 0), 2));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(1.5, 4.5, 7, 5));
    g.drawEllipse(QRectF(5.5, 4.5, 7, 5));
    return p;
}

} // namespace

TextMarks::TextMarks(QsciScintilla *editor)
    : m_editor(editor)
{
    for (int n = 0; n < BookmarkCount; ++n)
        m_editor->markerDefine(image(n), markerOfBookmark(n));
    // The ten doc links share one picture: numbers 50 to 59 become markers 10 to 19.
    const QPixmap link = image(14);
    for (int m = FirstDocLink; m <= LastDocLink; ++m)
        m_editor->markerDefine(link, markerOfDocLink(m));
}

QPixmap TextMarks::image(int index)
{
    if (index >= 0 && index < BookmarkCount)
        return badge(QColor(255, 230, 120), QColor(90, 60, 0), QString::number(index));
    switch (index) {
    case 14:
        return linkImage();
    case 15:
        return badge(QColor(200, 220, 255), QColor(0, 0, 120), QStringLiteral("J"));
    case 18:
        return badge(QColor(210, 240, 210), QColor(0, 90, 0), QStringLiteral("P"));
    case 19:
        return badge(QColor(255, 215, 190), QColor(120, 40, 0), QStringLiteral("M"));
    default:
        return badge(QColor(230, 230, 230), QColor(80, 80, 80), QStringLiteral("?"));
    }
}

int TextMarks::markerLine(int marker) const
{
    return m_editor->markerFindNext(0, 1u << marker);
}

bool TextMarks::bookmark(int n, int *line, int *column) const
{
    if (n < 0 || n >= BookmarkCount)
        return false;
    const int l = markerLine(markerOfBookmark(n));
    if (l < 0)
        return false;
    if (line)
        *line = l + 1;
    // The stored column is 0 when none was recorded; callers get at least 1.
    if (column)
        *column = qMax(1, m_column[size_t(n)]);
    return true;
}

std::array<int, TextMarks::BookmarkCount> TextMarks::bookmarkLines(unsigned wanted) const
{
    std::array<int, BookmarkCount> lines{};
    unsigned markers = 0;
    for (int n = 0; n < BookmarkCount; ++n)
        if (wanted & (1u << n))
            markers |= 1u << markerOfBookmark(n);
    // Each hit takes the bookmarks found there out of the mask, and the search goes on one line
    // lower until the mask is empty or nothing is found. Bookmarks sharing a line are handled in
    // one step.
    for (int l = 0; markers;) {
        l = m_editor->markerFindNext(l, markers);
        if (l < 0)
            break;
        const unsigned here = m_editor->markersAtLine(l) & markers;
        for (int n = 0; n < BookmarkCount; ++n)
            if (here & (1u << markerOfBookmark(n)))
                lines[size_t(n)] = l + 1;
        markers &= ~here;
        ++l;
    }
    return lines;
}

bool TextMarks::bookmarkOnLine(int n, int line) const
{
    if (n < 0 || n >= BookmarkCount || line < 1 || line > m_editor->lines())
        return false;
    return (m_editor->markersAtLine(line - 1) & (1u << markerOfBookmark(n))) != 0;
}

void TextMarks::setBookmark(int n, int line, int column)
{
    if (n < 0 || n >= BookmarkCount || line < 1)
        return;
    // Deleting first keeps the bookmark on one line; markerAdd alone would leave the old marker in
    // place.
    m_editor->markerDeleteAll(markerOfBookmark(n));
    m_column[size_t(n)] = 0;
    // A line past the end lands on the last one: 12 in a text of 10 lines gives index 9.
    const int l = qMin(line, m_editor->lines()) - 1;
    if (m_editor->markerAdd(qMax(0, l), markerOfBookmark(n)) >= 0)
        m_column[size_t(n)] = qMax(1, column);
    bookmarkChanged();
}

void TextMarks::clearBookmark(int n)
{
    if (n < 0 || n >= BookmarkCount)
        return;
    m_editor->markerDeleteAll(markerOfBookmark(n));
    m_column[size_t(n)] = 0;
    bookmarkChanged();
}

void TextMarks::toggleBookmark(int n, int line, int column)
{
    int at = 0;
    if (bookmark(n, &at) && at == line)
        clearBookmark(n);
    else
        setBookmark(n, line, column);
}

int TextMarks::docLinkLine(int m) const
{
    if (m < FirstDocLink || m > LastDocLink)
        return 0;
    // A missing marker gives -1, which the addition turns into 0.
    return markerLine(markerOfDocLink(m)) + 1;
}

QList<int> TextMarks::docLinksOnLine(int line) const
{
    QList<int> out;
    if (line < 1)
        return out;
    const unsigned bits = m_editor->markersAtLine(line - 1);
    for (int m = FirstDocLink; m <= LastDocLink; ++m)
        if (bits & (1u << markerOfDocLink(m)))
            out << m;
    return out;
}

QList<int> TextMarks::docLinks() const
{
    QList<int> out;
    for (int m = FirstDocLink; m <= LastDocLink; ++m)
        if (docLinkLine(m) > 0)
            out << m;
    return out;
}

void TextMarks::placeDocLink(int m, int line)
{
    if (m < FirstDocLink || m > LastDocLink || line < 1)
        return;
    removeDocLink(m);
    // By now m has left its old line. The clamped index goes back to 1-based for the lookup, so
    // the links removed are those of the line really used.
    const int l = qMax(0, qMin(line, m_editor->lines()) - 1);
    for (int other : docLinksOnLine(l + 1))
        removeDocLink(other);
    m_editor->markerAdd(l, markerOfDocLink(m));
}

void TextMarks::removeDocLink(int m)
{
    if (m < FirstDocLink || m > LastDocLink)
        return;
    m_editor->markerDeleteAll(markerOfDocLink(m));
}

} // namespace zorvo
