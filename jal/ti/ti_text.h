#pragma once
// Small text helpers of the TI-84 BASIC tools.
#include <QString>
#include <QStringList>

namespace zorvo {

namespace TiText {

// Removes the token listing behind every line: a line holding ";:" is cut
// before it and its trailing blanks removed; a line left empty is deleted.
void removeTokenListings(QStringList &lines);
// Trims `text`; false (and `word` empty) when nothing is left, else `word`
// is the text before the first blank and `text` the trimmed rest.
bool splitFirstWord(QString &text, QString &word);
// Empty after trimming, or starting with ";".
bool isCommentLine(const QString &line);
// The text with its trailing blanks removed.
QString trimmedRight(const QString &text);
// The number between the first and the second ":" of the trimmed line (the
// line number of "error in line :7: ..."), or -1 when there is none.
int errorLineNumber(const QString &logLine);

} // namespace TiText

} // namespace zorvo
