// A page that is only shown must let the program rest. The caret blinks
// twice a second: each blink asks where the caret stands and paints it. Qt
// throws a paragraph's prepared text (script runs, glyphs, break attributes)
// away after laying it out and after each paint unless the paragraph's
// layout keeps it, and then prepares the whole paragraph anew for every
// blink: a paragraph of a million characters kept a core busy for as long
// as the page was shown. A long paragraph keeps what was prepared, at the
// top of the page and in a table cell; short ones are left as Qt has them.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include "richtext/editor/rich_text_view.h"
#include "richtext/model/rich_document.h"

using namespace zorvo;

TEST(LongParagraphPaint, AShownLongParagraphKeepsItsPreparedTextForEveryBlinkOfTheCaret)
{
    const struct
    {
        const char *name;
        bool inTableCell;
    } pages[] = {{"a paragraph of the page", false}, {"a paragraph in a table cell", true}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        RichDocument doc;
        QTextDocument *text = doc.textDocument();
        QTextCursor cursor(text);
        cursor.insertText(QStringLiteral("a short paragraph"));
        cursor.insertBlock();
        if (page.inTableCell)
            cursor.insertTable(1, 1);
        // As "<b>x</b>" thirty thousand times: one paragraph, one long word.
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QString(30000, QLatin1Char('x')), bold);
        const QTextBlock longParagraph = cursor.block();

        RichTextView view(&doc);
        view.resize(600, 400);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        view.setTextCursor(cursor);
        text->documentLayout()->documentSize();
        view.ensureCursorVisible();
        for (int blink = 0; blink < 2; ++blink) {
            const QRect caret = view.cursorRect();
            ASSERT_TRUE(view.viewport()->rect().contains(caret));
            view.viewport()->repaint(caret);
        }

        ASSERT_GT(longParagraph.layout()->lineCount(), 100);
        EXPECT_TRUE(longParagraph.layout()->cacheEnabled());
        EXPECT_FALSE(text->begin().layout()->cacheEnabled());
    }
}
