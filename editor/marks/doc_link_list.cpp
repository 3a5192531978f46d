/*
 * Keeps the books of the ten doc link numbers without any widget: a taken flag and a file for each
 * number, and the rows in the order they were added. A number is taken first, by allocate or take,
 * and then gets its row from addRow; remove undoes both. The static functions turn stored values
 * and row texts into a line and a file.
 */
#include "editor/marks/doc_link_list.h"

#include <algorithm>

namespace zorvo {

namespace {

bool inRange(int mark)
{
    return mark >= DocLinkList::First && mark <= DocLinkList::Last;
}

size_t slot(int mark)
{
    // The mark must be in range already: 50 gives slot 0, 59 gives slot 9.
    return size_t(mark - DocLinkList::First);
}

} // namespace

QString DocLinkRow::text() const
{
    return QStringLiteral("line ") + QString::number(line) + QStringLiteral("  \\") + file;
}

int DocLinkList::allocate()
{
    for (int m = First; m <= Last; ++m)
        if (take(m))
            return m;
    return 0;
}

bool DocLinkList::take(int mark)
{
    if (!inRange(mark) || m_used[slot(mark)])
        return false;
    m_used[slot(mark)] = true;
    return true;
}

bool DocLinkList::isUsed(int mark) const
{
    return inRange(mark) && m_used[slot(mark)];
}

QString DocLinkList::fileOf(int mark) const
{
    return inRange(mark) ? m_file[slot(mark)] : QString();
}

void DocLinkList::addRow(int mark, int line, const QString &file)
{
    if (!inRange(mark))
        return;
    m_file[slot(mark)] = file;
    m_rows.push_back(DocLinkRow{mark, line, file});
}

int DocLinkList::findRow(int mark) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].mark == mark)
            return int(i) + 1;
    return 0;
}

bool DocLinkList::remove(int mark)
{
    const int row = findRow(mark);
    if (row == 0)
        return false;
    m_rows.erase(m_rows.begin() + (row - 1));
    m_file[slot(mark)].clear();
    m_used[slot(mark)] = false;
    return true;
}

bool DocLinkList::parseValue(const QString &value, int &line, QString &file)
{
    if (value.isEmpty())
        return false;
    const int comma = value.indexOf(QLatin1Char(','));
    bool ok = false;
    line = (comma < 0 ? value : value.left(comma)).trimmed().toInt(&ok);
    file = comma < 0 ? QString() : value.mid(comma + 1);
    return ok;
}

int DocLinkList::lineOfRowText(const QString &text)
{
    if (!text.startsWith(QLatin1String("line ")))
        return 0;
    int i = 5;
    while (i < text.size() && text.at(i).isDigit())
        ++i;
    return text.mid(5, i - 5).toInt();
}

QString DocLinkList::fileOfRowText(const QString &text)
{
    const int slash = text.indexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : text.mid(slash + 1);
}

} // namespace zorvo
