/*
 * Two kinds of completion work on the word that ends at the caret. One reads the proposal file,
 * keeps the entries that begin with that word and hands them to Scintilla's own list. The other
 * parses the short-string lines, looks the word up and replaces it with the text found. Both build
 * their entries anew on each call and keep no state between key presses.
 */
#include "editor/keys/completion.h"

#include <QFile>
#include <Qsci/qsciscintilla.h>

#include "editor/highlight/syntax_highlighter.h"
#include "editor/keys/editor_keys.h"
#include "editor/window/code_editor_window.h"

namespace zorvo {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The word that ends at the caret: its start index on the caret line.
int wordStartBeforeCaret(const QsciScintilla *e, int line, int index, QString &word)
{
    // The text includes the line break; qMin keeps the scan inside it when index lies past its
    // end.
    const QString text = e->text(line);
    int start = qMin(index, int(text.size()));
    while (start > 0 && isWordChar(text.at(start - 1)))
        --start;
    word = text.mid(start, index - start);
    return start;
}

} // namespace

// A text line joins the latest token. Tokens that gather no text are dropped only at the end, so
// they still count towards MaxCompletionEntries. The lines "fr", "=for |", "=end" give one entry
// with the two lines "for |" and "end".
QList<ShortString> parseShortStrings(const QStringList &fileLines)
{
    QList<ShortString> out;
    for (const QString &raw : fileLines) {
        const QString line = raw.left(MaxCompletionLineLength);
        if (line.startsWith(QLatin1Char('='))) {
            if (!out.isEmpty() && out.last().lines.size() < MaxShortStringLines)
                out.last().lines << line.mid(1);
            continue;
        }
        const QString token = line.trimmed();
        if (token.isEmpty())
            continue;
        // Tested only when a new token comes, so the last entry admitted still gets its "=" lines.
        if (out.size() >= MaxCompletionEntries)
            break;
        out << ShortString{token, {}};
    }
    out.removeIf([](const ShortString &s) { return s.lines.isEmpty(); });
    return out;
}

std::optional<ShortString> findShortString(const QList<ShortString> &list, const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    for (const ShortString &s : list)
        if (s.token == token)
            return s;
    // Reached only without an exact match: with "For" listed before "for", the word "for" finds
    // the second and "FOR" the first.
    for (const ShortString &s : list)
        if (s.token.compare(token, Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

QStringList readProposals(const QString &file)
{
    QStringList out;
    for (const QString &line : readWordListFile(file)) {
        const QString entry = line.left(MaxCompletionLineLength).trimmed();
        // The comparison minds case, so "Print" and "print" both stay.
        if (entry.isEmpty() || out.contains(entry))
            continue;
        out << entry;
        if (out.size() >= MaxCompletionEntries)
            break;
    }
    return out;
}

bool showProposals(CodeEditorWindow *form)
{
    return showProposalList(form->textEdit, form->proposalsFile);
}

bool showProposalList(QsciScintilla *e, const QString &proposalsFile)
{
    if (proposalsFile.isEmpty() || e->isReadOnly())
        return false;
    int line = 0, index = 0;
    e->getCursorPosition(&line, &index);
    QString word;
    wordStartBeforeCaret(e, line, index, word);
    // With no word before the caret, every entry begins with the empty string and the whole list
    // is offered.
    QStringList entries;
    for (const QString &p : readProposals(proposalsFile))
        if (p.startsWith(word, Qt::CaseInsensitive))
            entries << p;
    if (entries.isEmpty())
        return false;
    // Entries may hold blanks: one entry a line.
    e->SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, '\n');
    e->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1);
    e->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, QsciScintillaBase::SC_ORDER_PERFORMSORT);
    const QByteArray list = entries.join(QLatin1Char('\n')).toUtf8();
    // The length tells Scintilla how much of an entry is already typed, counted in UTF-8 bytes,
    // not characters.
    e->SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW, (unsigned long)word.toUtf8().size(), list.constData());
    return true;
}

bool expandShortString(CodeEditorWindow *form)
{
    return expandShortStringIn(form->textEdit, form->autoCompleteList);
}

bool expandShortStringIn(QsciScintilla *e, const QStringList &autoCompleteList)
{
    if (autoCompleteList.isEmpty() || e->isReadOnly() || e->hasSelectedText())
        return false;
    int line = 0, index = 0;
    e->getCursorPosition(&line, &index);
    QString word;
    const int start = wordStartBeforeCaret(e, line, index, word);
    const auto entry = findShortString(parseShortStrings(autoCompleteList), word);
    if (!entry)
        return false;
    e->setSelection(line, start, line, index);
    const int indent = insertionIndent(e);
    const QString lb = documentLineBreak(e);
    QString text;
    for (int i = 0; i < entry->lines.size(); ++i) {
        if (i > 0)
            text += lb + QString(indent, QLatin1Char(' '));
        text += entry->lines.at(i);
    }
    // Only the first "|" is the caret mark; later ones stay in the text.
    const int caretMark = text.indexOf(QLatin1Char('|'));
    if (caretMark >= 0)
        text.remove(caretMark, 1);
    // Read before the replacement, while the selection still marks where the text will start.
    const long from = e->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    e->beginUndoAction();
    e->replaceSelectedText(text);
    e->endUndoAction();
    if (caretMark >= 0) {
        // Scintilla positions count bytes: with the mark after "für ", caretMark is 4 but the
        // caret goes to from + 5.
        const long pos = from + text.left(caretMark).toUtf8().size();
        e->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
    }
    return true;
}

} // namespace zorvo
