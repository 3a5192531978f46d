/*
 * Keeps the colour attributes of a highlighter and supplies the basic steps its line tokenizer is
 * built from. startLine stores a line and calls the virtual nextToken for the first token; the
 * shared steps then set m_tokenKind from the registered scan kinds and move m_run forward. Later
 * attribute edits are announced through the changed signal. The functions at the end read and
 * write word lists, one word a line.
 */
#include "editor/highlight/syntax_highlighter.h"

#include "editor/highlight/char_class.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>

namespace zorvo {

SyntaxHighlighter::SyntaxHighlighter(QObject *parent) : QObject(parent) {}

SyntaxHighlighter::~SyntaxHighlighter() = default;

// The returned index holds until sortAttributes reorders the list.
int SyntaxHighlighter::addAttribute(const QString &name, int style, BgrColor fg, BgrColor bg, int scintillaStyle)
{
    HighlighterAttribute a;
    a.Name = name;
    a.Style = a.defaultStyle = style;
    a.foreground = a.defaultForeground = fg;
    a.Background = a.defaultBackground = bg;
    a.scintillaStyle = scintillaStyle;
    m_attributes.append(a);
    return m_attributes.size() - 1;
}

void SyntaxHighlighter::sortAttributes()
{
    std::stable_sort(m_attributes.begin(), m_attributes.end(),
                     [](const HighlighterAttribute &a, const HighlighterAttribute &b) {
                         return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
                     });
}

int SyntaxHighlighter::AttributeIndex(const QString &name) const
{
    for (int i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The mask keeps the four style bits, so 18 is stored as 2 (italic). A bad index or an unchanged
// value returns without a signal.
void SyntaxHighlighter::setAttributeStyle(int i, int styleBits)
{
    if (i < 0 || i >= m_attributes.size() || m_attributes[i].Style == (styleBits & 15))
        return;
    m_attributes[i].Style = styleBits & 15;
    emit changed();
}

void SyntaxHighlighter::setAttributeForeground(int i, BgrColor c)
{
    if (i < 0 || i >= m_attributes.size() || m_attributes[i].foreground == c)
        return;
    m_attributes[i].foreground = c;
    emit changed();
}

void SyntaxHighlighter::setAttributeBackground(int i, BgrColor c)
{
    if (i < 0 || i >= m_attributes.size() || m_attributes[i].Background == c)
        return;
    m_attributes[i].Background = c;
    emit changed();
}

// Compares the size alone, so the list must come from saveAttributes of this same highlighter.
void SyntaxHighlighter::restoreAttributes(const QList<HighlighterAttribute> &saved)
{
    if (saved.size() != m_attributes.size())
        return;
    m_attributes = saved;
    emit changed();
}

// Must be paired with restoreBackgrounds: a second call in between would save clNone over the real
// colours.
void SyntaxHighlighter::stripBackgrounds()
{
    m_savedBackgrounds.clear();
    for (auto &a : m_attributes) {
        m_savedBackgrounds.append(a.Background);
        a.Background = clNone;
    }
    emit changed();
}

void SyntaxHighlighter::restoreBackgrounds()
{
    for (int i = 0; i < m_attributes.size() && i < m_savedBackgrounds.size(); ++i)
        m_attributes[i].Background = m_savedBackgrounds[i];
    m_savedBackgrounds.clear();
    emit changed();
}

// ---------------------------------------------------------------- tokenizer

void SyntaxHighlighter::startLine(const QByteArray &line, int lineNumber)
{
    // The range state is left as it is, so an unfinished block comment can go on into this line.
    m_line = line;
    m_lineNumber = lineNumber;
    m_run = 0;
    m_tokenPos = 0;
    nextToken();
}

void SyntaxHighlighter::setScanKinds(const TScanKinds &kinds)
{
    m_scanKinds = kinds;
    // Makes atLineEnd true until a line is started.
    m_tokenKind = kinds.Null;
}

void SyntaxHighlighter::nullProc()
{
    // m_run stays put, so further calls at the end give the same empty token.
    m_tokenKind = m_scanKinds.Null;
}

void SyntaxHighlighter::spaceProc()
{
    m_tokenKind = m_scanKinds.Space;
    do
        ++m_run;
    while (!atEnd(m_run) && SynChars::isSpaceChar(uchar(m_line.at(m_run))));
}

void SyntaxHighlighter::lfProc()
{
    m_tokenKind = m_scanKinds.Space;
    ++m_run;
}

void SyntaxHighlighter::crProc()
{
    m_tokenKind = m_scanKinds.Space;
    ++m_run;
    if (at(m_run) == '\n')
        ++m_run;
}

void SyntaxHighlighter::symbolProc()
{
    m_tokenKind = m_scanKinds.symbol;
    ++m_run;
}

void SyntaxHighlighter::lineCommentProc()
{
    // Callers that want another kind must set it after this call.
    m_tokenKind = m_scanKinds.Comment;
    while (!atEnd(m_run) && !SynChars::isLineBreak(m_line.at(m_run)))
        ++m_run;
}

void SyntaxHighlighter::unknownProc()
{
    m_tokenKind = m_scanKinds.Unknown;
    const uchar lead = uchar(m_line.at(m_run));
    ++m_run;
    // The lead byte gives the length: E2 82 AC has lead E2, so 2 more bytes join the token. A byte
    // that is not of the form 10xxxxxx ends it early, so a cut sequence does not swallow the
    // character after it.
    if (lead >= 0xC0) {
        int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        while (more-- > 0 && !atEnd(m_run) && (uchar(m_line.at(m_run)) & 0xC0) == 0x80)
            ++m_run;
    }
}

// ---------------------------------------------------------------- word lists

QStringList readWordListFile(const QString &path, bool *found)
{
    QFile f(path);
    // An empty list comes back both for an empty file and for one that cannot be opened; found
    // tells them apart.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (found)
            *found = false;
        return {};
    }
    if (found)
        *found = true;
    QStringList lines;
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

bool writeWordLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray data;
    for (const QString &l : lines) {
        data += l.toUtf8();
        data += '\n';
    }
    return writeFileAtomically(path, data, error);
}

bool writeWordListFile(const QString &path, const QStringList &lines)
{
    return writeWordLines(path, lines, nullptr);
}

} // namespace zorvo
