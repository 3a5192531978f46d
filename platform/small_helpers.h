#pragma once
// Small general helpers: byte searches, file names, strings and plane
// geometry.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

class QMimeData;

// ---- bytes -----------------------------------------------------------------

// Index of the first byte equal to value in buffer[start .. end - 1], or -1
// (also when start >= end).
namespace zorvo {

int findByte(uint8_t value, int end, int start, const uint8_t *buffer);

// Index of the first place in buffer[start .. end - 1] where the low byte of
// pair is followed by its high byte (both inside the range), or -1.
int findBytePair(uint16_t pair, int end, int start, const uint8_t *buffer);

// The value with its four bytes reversed (big-endian conversion).
constexpr uint32_t swapBytes32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// ---- file names --------------------------------------------------------------

// Recurse false: adds the full name of every file (not folder) matching the
// wildcard mask ("dir/*.png") that lies in the mask's folder.
// Recurse true: maskOrFolder is a folder; adds every file in it and in all
// its sub-folders, at any depth. Hidden and system files are included;
// symbolic links to folders are not followed, so a link cycle cannot make the
// walk endless. Names are added in sorted order within each folder.
void findFiles(const QString &maskOrFolder, QStringList &files, bool recurse);

// The text after the last "." when the last of ".", "/", "\" and ":" is
// that "."; else empty ("a.b/c" has none).
QString extractExtension(const QString &fileName);

// The name without the text from its last "." on, when that "." comes after
// the last folder separator; else the name unchanged.
QString removeExtension(const QString &fileName);

// Appends "/" unless the path is empty or already ends in "/" or "\".
QString addTrailingSeparator(const QString &path);

// The path of `name` inside `folder`, with one separator between them
// whether or not the folder was typed with its trailing "/" ("lib" and
// "lib/" both give "lib/x.jal"). No folder gives "": a name alone would be
// looked for in the process's working folder, which is no folder the user
// chose.
QString pathInFolder(const QString &folder, const QString &name);

// The local file name of the index-th file of a drop (empty when the drop
// holds fewer files or the item is not a local file).
QString droppedFileName(const QMimeData *data, int index);

// ---- strings -----------------------------------------------------------------

// Without trailing / leading blanks (only the space character; tabs stay).
QString trimTrailingSpaces(const QString &s);
QString trimLeadingSpaces(const QString &s);

// Replaces every from character by to.
void replaceChar(QString &s, QChar from, QChar to);

// True when s ends with suffix (case-sensitive).
bool stringEndsWith(const QString &suffix, const QString &s);

// s without a trailing "..." (a menu caption made into a dialog title).
QString removeEllipsis(const QString &s);

// ---- geometry ----------------------------------------------------------------

// p turned about pivot by angle (radians, counter-clockwise in a y-up frame).
QPointF rotateFloatPoint(const QPointF &p, const QPointF &pivot, double angle);

// The rectangle with its corner coordinates ordered so that left <= right and
// top <= bottom. The coordinates are taken as they are (left(), top(),
// right(), bottom()); nothing is added or taken off.
QRect normalizeRect(const QRect &r);

// n rounded up to a multiple of 4 or 8.
constexpr int alignTo4(int n) { return (n + 3) & ~3; }
constexpr int alignTo8(int n) { return (n + 7) & ~7; }

// value - (value mod step), the remainder taking the sign of value
// (floorToMultiple(-7, 5) = -5). A step of 0 gives value unchanged.
int floorToMultiple(int value, int step);
double floorToMultiple(double value, double step);

// round(value / step) * step with exact halves going to the even multiple
// (roundToMultiple(5, 2) = 4). A step of 0 gives value unchanged.
int roundToMultiple(int value, int step);
double roundToMultiple(double value, double step);

} // namespace zorvo
