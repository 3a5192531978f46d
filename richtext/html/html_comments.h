#pragma once
// Comments of an HTML page ride on the items next to them, as entries of
// the items' kept inline elements (RichItem::htmlInline), so that a save
// writes each one back where it was read and the editor never shows them.
// An entry is "serial depth !-- slot text": the slot says where the writer
// puts the comment (see CommentSlot), the depth after the text of a run
// how many of the run's kept inline elements it stands in; the text is the whole comment with
// its delimiters, its line ends and "%" written as "%0A", "%0D", "%25" (a
// chain of entries is one line each).
#include <QChar>
#include <QString>
#include <QStringList>

namespace zorvo {

namespace CommentSlot {
// Where the comment stood in front of the item's run, inside the kept
// inline elements before it in the entry's chain ("<a><!-- x -->text</a>").
constexpr char16_t InText = u'i';
// After the run's text: a comment with nothing after it in its block.
constexpr char16_t AfterText = u'a';
// After the end of the paragraph the run ends ("</p><!-- x --></body>").
constexpr char16_t AfterBlock = u'z';
// In front of the block the item's paragraph starts ("</p><!-- x --><p>").
constexpr char16_t BeforeBlock = u'b';
// In front of the list item the item's paragraph starts ("</li><!-- x --><li>").
constexpr char16_t BeforeListItem = u'l';
// Items in a table cell: in front of the table, of the cell's row, of the
// cell, and after the table's last row ("</tr><!-- x --></table>"). Those
// in front of a table are kept on the table item itself.
constexpr char16_t BeforeTable = u't';
constexpr char16_t BeforeRow = u'r';
constexpr char16_t BeforeCell = u'c';
constexpr char16_t TableEnd = u'e';
// Kept on a table: after its end ("</table><!-- x --></div>").
constexpr char16_t AfterTable = u'f';
// Page elements the item stands in: after the end of the one at the
// entry's depth in the item's chain of kept blocks (RichItem::htmlBlocks),
// with the text's last run ("<div><div>x</div></div><!-- x -->": depth 0),
// and in front of the start of that one, with the first item inside it
// ("<div><!-- x --><div><table>": depth 1).
constexpr char16_t AfterKeptBlock = u'k';
constexpr char16_t BeforeKeptBlock = u'o';
} // namespace CommentSlot

QString keptCommentEntry(int serial, char16_t slot, const QString &comment, qsizetype depth = 0);
bool isKeptComment(const QString &entry);
char16_t keptCommentSlot(const QString &entry);
QString keptCommentText(const QString &entry); // with its delimiters, as read

} // namespace zorvo
