#pragma once
// A search text with its options (case, whole words) and the hits it gives
// in a file's bytes: the first occurrence of each line, with the line
// number, the column and the line's text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// One line that holds the search text.
namespace zorvo {

struct LineHit {
    int line = 0;   // 1-based
    int column = 0; // 1-based, in characters of the line as read
    QString text;   // the line's text without leading and trailing blanks and control characters
};

// The search text with its options. Matching ignores case by comparing case
// folded characters, never by changing the line, so a column is always a
// column of the line as it is.
class TextMatcher
{
public:
    TextMatcher(const QString &text, bool caseSensitive, bool wholeWords);

    bool caseSensitive() const { return m_caseSensitive; }
    bool wholeWords() const { return m_wholeWords; }
    // Nothing can match: an empty text, or one holding a line end.
    bool matchesNothing() const { return m_nothing; }

    // The 0-based position of the first occurrence in `line` that counts:
    // any occurrence, or with whole words one with a blank, a tab or the
    // line's edge on both sides (else the search goes on after it). -1: none.
    qsizetype findInLine(QStringView line) const;

    // The hits of a file's bytes, read as the program reads a text file
    // (UTF-8 when valid, else Windows-1252; lines end in "\r\n", "\n" or
    // "\r"), the first hit of each line, at most `maxHits`.
    QList<LineHit> searchBytes(const QByteArray &bytes, int maxHits, int maxRowText = 1000) const;
    // The same, decoding the whole text and searching it line by line. It
    // gives the same hits as searchBytes, which takes shortcuts over the raw
    // bytes where it can; tests and the fuzz target compare the two.
    QList<LineHit> searchDecoded(const QByteArray &bytes, int maxHits, int maxRowText = 1000) const;

private:
    bool fastSearch(const QByteArray &bytes, int maxHits, int maxRowText, QList<LineHit> &hits) const;

    QString m_text;
    bool m_caseSensitive;
    bool m_wholeWords;
    bool m_nothing;
    bool m_ascii;
};

// Drops the characters up to U+0020 (blanks, tabs, control characters) at both ends.
QString trimControlAndBlanks(QStringView text);

} // namespace zorvo

