#pragma once
// File-name pieces with the semantics the stored data was made with: the
// extension is the text from the last "." after the last folder separator
// (with the dot), and both "/" and "\" separate folders so that paths stored
// by the old Windows program split the same way as our own.
#include <QString>

// ".jal" of "/p/blink.jal"; "" when the name has no dot.
namespace zorvo {

QString dottedSuffix(const QString &path);
// "blink.jal" of "/p/blink.jal".
QString fileNamePart(const QString &path);
// "/p/" of "/p/blink.jal" (with the trailing separator); "" without a folder.
QString folderPart(const QString &path);
// Replaces the extension (with its dot) by `ext`, or appends `ext` when the
// name has none: ("/p/x.ini", "_lock.ini") gives "/p/x_lock.ini".
QString replaceSuffix(const QString &path, const QString &ext);
// The folder with exactly one trailing "/" (or "\" when it already ends in one).
QString withTrailingSeparator(const QString &folder);

} // namespace zorvo
