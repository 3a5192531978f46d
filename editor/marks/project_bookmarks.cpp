/*
 * Converts bookmarks between [Bookmarks] keys and memory in two formats: a project entry holds
 * column, line and file, a single document's bookmark only column and line. In both, a column
 * above 0 is what makes a bookmark set, so a column that cannot be read ends as no bookmark. The
 * writers change only the IniFile object they are given; storing it on disk is left to the caller.
 * The project list replaces all ten keys, while the document writer touches just the numbers that
 * changed.
 */
#include "editor/marks/project_bookmarks.h"

#include "platform/ini_file.h"

#include <array>

namespace zorvo {

namespace {

QString bmKey(int n)
{
    return QStringLiteral("bm") + QString::number(n);
}

// "bm0" to "bm9", spelt in any case: the keys of the ten entries.
bool isBookmarkKey(const QString &key)
{
    return key.size() == 3 && key.startsWith(QLatin1String("bm"), Qt::CaseInsensitive) && key.at(2) >= u'0'
           && key.at(2) <= u'9';
}

// Whatever toInt rejects, a number too large for an int included, becomes 0.
int intOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QString storedFileBaseName(const QString &file)
{
    // The later of the two separators counts, as stored paths come in both styles. With neither,
    // the result is -1 and the name starts at 0.
    const int slash = qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
    QString name = file.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is kept, so ".notes" stays whole, and "a.b.jal" loses only its last
    // part and gives "a.b".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QString ProjectBookmarkList::rowText(int n) const
{
    if (n < 0 || n >= int(entries.size()))
        return {};
    const BookmarkEntry &e = entries[size_t(n)];
    if (!e.isSet())
        return {};
    return storedFileBaseName(e.file) + QStringLiteral(" (") + QString::number(e.column) + QLatin1Char(',')
           + QString::number(e.line) + QLatin1Char(')');
}

void ProjectBookmarkList::update(int n, int line, const QString &file)
{
    if (n < 0 || n >= int(entries.size()))
        return;
    BookmarkEntry &e = entries[size_t(n)];
    if (e.line == line && e.file == file)
        e = BookmarkEntry{};
    else
        e = BookmarkEntry{1, line, file};
}

void ProjectBookmarkList::clear(int n)
{
    if (n >= 0 && n < int(entries.size()))
        entries[size_t(n)] = BookmarkEntry{};
}

bool ProjectBookmarkList::parseValue(const QString &value, BookmarkEntry &entry)
{
    // Reset first, so that a shorter value leaves no line or file of an earlier read behind.
    entry = BookmarkEntry{};
    if (value.isEmpty())
        return false;
    const int c1 = value.indexOf(QLatin1Char(','));
    const int c2 = c1 < 0 ? -1 : value.indexOf(QLatin1Char(','), c1 + 1);
    if (c1 < 0) {
        entry.column = intOrZero(value);
        return true;
    }
    entry.column = intOrZero(value.left(c1));
    if (c2 < 0) {
        entry.line = intOrZero(value.mid(c1 + 1));
        return true;
    }
    // The length is what lies between the commas: in "1,12,/p/b.jal" they are at 1 and 4, which
    // leaves the 2 characters of "12".
    entry.line = intOrZero(value.mid(c1 + 1, c2 - c1 - 1));
    entry.file = value.mid(c2 + 1);
    return true;
}

QString ProjectBookmarkList::formatValue(const BookmarkEntry &entry)
{
    return QString::number(entry.column) + QLatin1Char(',') + QString::number(entry.line) + QLatin1Char(',')
           + entry.file;
}

void ProjectBookmarkList::read(const IniFile &ini)
{
    // The result of parseValue can be ignored: for a missing key it has already cleared the entry,
    // so reading again also drops old bookmarks.
    for (int n = 0; n < int(entries.size()); ++n)
        parseValue(ini.readString(kBookmarksSection, bmKey(n), QString()), entries[size_t(n)]);
}

void ProjectBookmarkList::write(IniFile &ini, bool visible, const QPoint &position) const
{
    // Every entry of the list's keys goes in one pass (a repeated one too,
    // which would otherwise read back as a bookmark cleared here).
    ini.deleteKeys(kBookmarksSection, isBookmarkKey);
    ini.writeBool(kBookmarksSection, QStringLiteral("formvis"), visible);
    ini.writeInteger(kBookmarksSection, QStringLiteral("left"), position.x());
    ini.writeInteger(kBookmarksSection, QStringLiteral("top"), position.y());
    for (int n = 0; n < int(entries.size()); ++n)
        if (entries[size_t(n)].isSet())
            ini.writeString(kBookmarksSection, bmKey(n), formatValue(entries[size_t(n)]));
}

QList<DocumentBookmark> readDocumentBookmarks(const IniFile &ini)
{
    QList<DocumentBookmark> out;
    for (int n = 0; n < 10; ++n) {
        const QString value = ini.readString(kBookmarksSection, bmKey(n), QString());
        if (value.isEmpty())
            continue;
        const int comma = value.indexOf(QLatin1Char(','));
        DocumentBookmark b;
        b.number = n;
        b.column = intOrZero(comma < 0 ? value : value.left(comma));
        b.line = comma < 0 ? 0 : intOrZero(value.mid(comma + 1));
        if (b.column > 0)
            out << b;
    }
    return out;
}

namespace {

// The bookmark of number `n` in a list, or none (column 0).
DocumentBookmark documentBookmark(const QList<DocumentBookmark> &bookmarks, int n)
{
    for (const DocumentBookmark &b : bookmarks)
        if (b.number == n && b.column > 0)
            return b;
    // The placeholder makes two absent bookmarks compare equal, so a number unset both before and
    // now is skipped by writeDocumentBookmarks.
    return DocumentBookmark{n, 0, 0};
}

} // namespace

void writeDocumentBookmarks(IniFile &ini, const QList<DocumentBookmark> &bookmarks, const QList<DocumentBookmark> &before)
{
    std::array<bool, 10> cleared{};
    bool anyCleared = false;
    for (int n = 0; n < 10; ++n) {
        const DocumentBookmark now = documentBookmark(bookmarks, n);
        if (now == documentBookmark(before, n))
            continue;
        if (now.column > 0)
            ini.writeString(kBookmarksSection, bmKey(n),
                            QString::number(now.column) + QLatin1Char(',') + QString::number(now.line));
        else
            anyCleared = cleared[size_t(n)] = true;
    }
    // A cleared bookmark's key goes with every repeat of it (a repeat would
    // read back as the bookmark), all in one pass over the section.
    if (anyCleared)
        ini.deleteKeys(kBookmarksSection,
                       [&](const QString &key) { return isBookmarkKey(key) && cleared[size_t(key.at(2).digitValue())]; });
}

QPoint keepOnScreen(const QRect &frame, const QRect &screen, int margin)
{
    // Sideways the frame may leave the screen up to the margin: 200 wide on a screen from 0 to
    // 1000 with margin 50, left stays between -150 and 950.
    int left = frame.left();
    int top = frame.top();
    if (left + frame.width() < screen.left() + margin)
        left = screen.left() + margin - frame.width();
    if (left > screen.left() + screen.width() - margin)
        left = screen.left() + screen.width() - margin;
    // The top edge is held more strictly than the sides: it may not go above the screen at all,
    // which keeps the title bar in reach.
    if (top < screen.top())
        top = screen.top();
    if (top > screen.top() + screen.height() - margin)
        top = screen.top() + screen.height() - margin;
    return {left, top};
}

} // namespace zorvo
