/*
 * Stateless helpers that search byte buffers, list files, take file names and strings apart, and
 * do small sums on points, rectangles and steps. They keep nothing between calls and hand back new
 * values, except that findFiles appends to the caller's list and replaceChar edits its string in
 * place. The extension and separator functions work on the text alone and take both slashes as
 * folder separators, while findFiles reads the disk. Input that has no answer gives -1, an empty
 * string or the unchanged value.
 */
#include "platform/small_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvo {

// A negative start counts as 0, but end is not checked, so the caller must keep it within the
// buffer's size.
int findByte(uint8_t value, int end, int start, const uint8_t *buffer)
{
    if (start < 0)
        start = 0;
    for (int i = start; i < end; ++i) {
        if (buffer[i] == value)
            return i;
    }
    return -1;
}

int findBytePair(uint16_t pair, int end, int start, const uint8_t *buffer)
{
    // The low byte comes first in memory: the pair 0x0A0D finds 0x0D followed by 0x0A.
    const uint8_t first = uint8_t(pair & 0xFF);
    const uint8_t second = uint8_t(pair >> 8);
    if (start < 0)
        start = 0;
    // i + 1 < end keeps both reads inside the range, so a range of one byte never matches.
    for (int i = start; i + 1 < end; ++i) {
        if (buffer[i] == first && buffer[i + 1] == second)
            return i;
    }
    return -1;
}

// Results are appended, so names already in the list stay in front of the new ones.
void findFiles(const QString &maskOrFolder, QStringList &files, bool recurse)
{
    const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System;
    if (!recurse) {
        const QFileInfo maskInfo(maskOrFolder);
        QDir dir = maskInfo.dir();
        const QStringList names = dir.entryList({maskInfo.fileName()}, filter, QDir::Name);
        for (const QString &name : names)
            files.append(dir.absoluteFilePath(name));
        return;
    }
    // Depth first, each folder's files before its sub-folders, both sorted,
    // so the list comes out the same on every run.
    QStringList pending{QDir(maskOrFolder).absolutePath()};
    // pending is a stack: the folder added last is listed next.
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        for (const QString &name : dir.entryList(filter, QDir::Name))
            files.append(dir.absoluteFilePath(name));
        QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                         QDir::Name);
        // Pushed in reverse because takeLast pops from the end: with sub-folders a and b, b goes
        // in first, so a and its whole tree are walked before b.
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            pending.append(dir.absoluteFilePath(*it));
    }
}

namespace {

bool isFolderSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

} // namespace

// Scanning from the end meets the last dot first: "a.tar.gz" gives "gz", and "name." gives an
// empty string.
QString extractExtension(const QString &fileName)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return fileName.mid(i + 1);
        if (isFolderSeparator(c) || c == u':')
            return {};
    }
    return {};
}

// A colon does not stop this scan as it does in extractExtension. A name whose only dot comes
// first becomes empty: ".cfg" gives "".
QString removeExtension(const QString &fileName)
{
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (c == u'.')
            return fileName.left(i);
        if (isFolderSeparator(c))
            return fileName;
    }
    return fileName;
}

QString addTrailingSeparator(const QString &path)
{
    if (path.isEmpty() || isFolderSeparator(path.back()))
        return path;
    return path + u'/';
}

QString pathInFolder(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return {};
    return addTrailingSeparator(folder) + name;
}

QString droppedFileName(const QMimeData *data, int index)
{
    // A null data pointer is accepted and gives an empty name.
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (index < 0 || index >= urls.size() || !urls.at(index).isLocalFile())
        return {};
    return urls.at(index).toLocalFile();
}

QString trimTrailingSpaces(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

QString trimLeadingSpaces(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    return s.mid(i);
}

void replaceChar(QString &s, QChar from, QChar to)
{
    s.replace(from, to);
}

bool stringEndsWith(const QString &suffix, const QString &s)
{
    return s.endsWith(suffix, Qt::CaseSensitive);
}

QString removeEllipsis(const QString &s)
{
    if (s.endsWith(QLatin1String("...")))
        return s.left(s.size() - 3);
    return s;
}

QPointF rotateFloatPoint(const QPointF &p, const QPointF &pivot, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double dx = p.x() - pivot.x();
    const double dy = p.y() - pivot.y();
    // Moves the pivot to the origin, turns, and moves back: (3, 1) about (1, 1) by pi/2 has dx = 2
    // and dy = 0, which gives about (1, 3).
    return {c * dx - s * dy + pivot.x(), s * dx + c * dy + pivot.y()};
}

QRect normalizeRect(const QRect &r)
{
    QRect out;
    out.setCoords(std::min(r.left(), r.right()), std::min(r.top(), r.bottom()), std::max(r.left(), r.right()),
                  std::max(r.top(), r.bottom()));
    return out;
}

// The remainder is cut toward zero, so a negative value moves up: -7 with step 5 gives -7 - (-2) =
// -5. The result lies between 0 and value and therefore fits an int.
int floorToMultiple(int value, int step)
{
    if (step == 0)
        return value;
    // 64-bit so that step -1 with the smallest int cannot trap.
    return int(qint64(value) - qint64(value) % qint64(step));
}

double floorToMultiple(double value, double step)
{
    // An infinite or NaN step also leaves the value unchanged.
    if (step == 0 || !std::isfinite(step))
        return value;
    return value - std::fmod(value, step);
}

int roundToMultiple(int value, int step)
{
    if (step == 0)
        return value;
    // The double overload does the rounding; a double holds each 32-bit int exactly, so nothing is
    // lost on the way in.
    const double r = roundToMultiple(double(value), double(step));
    // The nearest multiple can lie just beyond the int range.
    return int(std::clamp(r, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Halves are decided on the quotient: 5 / 2 = 2.5 goes to 2 and gives 4, while 7 / 2 = 3.5 goes to
// 4 and gives 8.
double roundToMultiple(double value, double step)
{
    if (step == 0 || !std::isfinite(step))
        return value;
    // nearbyint under the default rounding mode sends halves to even.
    return std::nearbyint(value / step) * step;
}

} // namespace zorvo
