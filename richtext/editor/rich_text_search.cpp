/*
 * Turns find-dialog options into search bits, runs one search step on a text cursor, and picks out
 * the word round the caret. The option bits have to be converted before a search, because the two
 * sets number them differently. The word lookup first settles on a single text run and then widens
 * from the caret to the nearest delimiters. Nothing here keeps state between calls.
 */
#include "richtext/editor/rich_text_search.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "richtext/model/rich_document.h"

namespace zorvo {

// Remaps bit by bit, since the values differ: Down with MatchCase is 0x5 going in and 0x3 coming
// out. Other dialog flags are dropped.
int toRichSearchOptions(FindDialogOptions options)
{
    int out = 0;
    if (options & FindDialogOption::MatchCase)
        out |= RichSearch::MatchCase;
    if (options & FindDialogOption::Down)
        out |= RichSearch::Down;
    if (options & FindDialogOption::WholeWord)
        out |= RichSearch::WholeWord;
    return out;
}

bool findRichText(QTextCursor &cursor, const QString &text, int searchOptions)
{
    if (text.isEmpty() || !cursor.document())
        return false;
    QTextDocument::FindFlags flags;
    if (searchOptions & RichSearch::MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (searchOptions & RichSearch::WholeWord)
        flags |= QTextDocument::FindWholeWords;
    // Backward is the absence of Down, so options of 0 search towards the start.
    if (!(searchOptions & RichSearch::Down))
        flags |= QTextDocument::FindBackward;
    const QTextCursor found = cursor.document()->find(text, cursor, flags);
    if (found.isNull())
        return false;
    // Assigned only after a hit, so a failed search leaves the caller's selection alone. The
    // search does not wrap round the document's end.
    cursor = found;
    return true;
}

bool isWordDelimiter(QChar c)
{
    // The straight apostrophe is not listed but the curly one (0x2019) is, so only the latter
    // splits "don't".
    static const QString delimiters = QStringLiteral(" .;,:(){}\"/\\<>!?[]\t")
                                      + QChar(0x00A0) + QChar(0x2018) + QChar(0x2019) + QChar(0x201C)
                                      + QChar(0x201D) + QChar(0x00AB) + QChar(0x00BB);
    return delimiters.contains(c) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

namespace {

// A fragment that stands for a text item (not a picture, a checkpoint or a list marker).
bool isTextFragment(const QTextFragment &f)
{
    const QTextCharFormat fmt = f.charFormat();
    if (fmt.isImageFormat() || fmt.objectType() == RichDocument::CheckpointObjectType)
        return false;
    if (fmt.hasProperty(RichDocument::ListStyleProperty))
        return false;
    return !f.text().contains(QChar::ObjectReplacementCharacter);
}

} // namespace

QString wordAtCaret(const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    if (!block.isValid())
        return {};
    const QTextBlockFormat bf = block.blockFormat();
    if (bf.boolProperty(RichDocument::GapBlockProperty) || bf.boolProperty(RichDocument::BreakLineProperty))
        return {};
    const int pos = cursor.position();
    // The caret's item: the text run it stands in, else the one it ends.
    QTextFragment containing, ending;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid())
            continue;
        // Positions count from the document's start. With runs at 10-12 and 12-14, caret 12 is
        // contained in the second and ends the first.
        const int start = f.position();
        const int end = start + f.length();
        if (pos >= start && pos < end)
            containing = f;
        else if (pos == end)
            ending = f;
    }
    // The run after the caret wins if it is text; otherwise text ending at the caret is taken, as
    // just before a picture.
    QTextFragment item;
    if (containing.isValid() && isTextFragment(containing))
        item = containing;
    else if (!containing.isValid() && ending.isValid() && isTextFragment(ending))
        item = ending;
    else if (containing.isValid() && ending.isValid() && isTextFragment(ending) && containing.position() == pos)
        item = ending;
    if (!item.isValid())
        return {};
    const QString text = item.text();
    // Equals the text's length when the caret ends the run. In "foo bar", caret 3 gives "foo";
    // between two delimiters the result is empty.
    const int p = pos - item.position(); // index of the character after the caret
    int end = p;
    while (end < text.size() && !isWordDelimiter(text.at(end)))
        ++end;
    int start = p;
    while (start > 0 && !isWordDelimiter(text.at(start - 1)))
        --start;
    return text.mid(start, end - start);
}

} // namespace zorvo
