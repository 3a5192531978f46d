// Words an RTF file gives a paragraph or a text that the editor keeps without
// modelling them (a style "\s17", tab stops, borders, shading, a character
// style "\cs15", highlighting) stay with the paragraph or the text they came
// from while the user edits in the window: Enter, a text style applied,
// words pasted from the same or from another document, a paragraph deleted.
// The saved file is read back as paragraphs of runs, so that each check sees
// where a word lands, not only that the file holds it.
//
// The documents are LibreOffice 7.4's RTF ("kept/libreoffice_letter_tabs.rtf")
// and pandoc's ("pandoc_title_page.rtf", "kept/pandoc_code_links.rtf").
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "richtext/editor/rich_text_view.h"
#include "richtext/model/rich_document.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"
#include "tests/richtext/rtf_paragraphs.h"

using namespace zorvo;
using namespace richtest;

namespace {

// Matches by prefix because many RTF words end in a number: "\\highlight" finds the word whatever
// colour index follows it. The prefix should therefore be long enough to be unambiguous, since
// "\\s1" would match "\\s17" as well. An empty list gives false.
bool holdsWord(const QByteArrayList &words, const char *prefix)
{
    for (const QByteArray &w : words)
        if (w.startsWith(prefix))
            return true;
    return false;
}

// The helpers that act on a window take it as a parameter because some tests drive two windows, a
// source and a target. They move the caret and press keys on the real view, so an edit takes the
// same path as a user's.
struct KeptWordsInTheWindow : RichToolWindow
{
    // A copy of an RTF fixture (under "rtf/") in the test's folder, opened
    // in a window.
    RichTextEditorWindow *openCopy(const char *fixture, const char *name = nullptr)
    {
        // Without a name the copy takes the fixture's base name, so
        // "kept/libreoffice_letter_tabs.rtf" becomes "libreoffice_letter_tabs.rtf". Give a name
        // when a source and a target must not share a file, or when a loop opens copies again and
        // again.
        const QString file = path(name ? QString::fromLatin1(name) : QFileInfo(QLatin1String(fixture)).fileName());
        // QFile::copy refuses to overwrite, so a copy left by the previous turn of a loop has to
        // go first.
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("rtf/") + QLatin1String(fixture)), file));
        RichTextEditorWindow *w = open(file);
        w->resize(700, 500);
        w->show();
        // Lets the show and resize events be handled before a test sends keys to the view.
        QApplication::processEvents();
        EXPECT_TRUE(w->readOnlyReason().isEmpty()) << w->readOnlyReason().toStdString();
        return w;
    }
    // The caret `offset` characters into the first `text` of the window.
    static void caretIn(RichTextEditorWindow *w, const QString &text, int offset)
    {
        // The search starts at the top of the document and ignores case, so the text must have its
        // first occurrence where the test means it.
        const QTextCursor found = w->document().textDocument()->find(text);
        // A failed ASSERT returns from this helper and not from the test, which goes on with the
        // caret where it was. ASSERT also needs a void function, which is why openCopy and saved
        // use EXPECT.
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor c(w->document().textDocument());
        // Moves anchor and position together, so nothing is selected and the next key or paste
        // inserts instead of replacing. With "Tabbed" and 3 the caret stands between "Tab" and
        // "bed".
        c.setPosition(found.selectionStart() + offset);
        w->documentView->setTextCursor(c);
        w->documentView->setFocus();
    }
    static void select(RichTextEditorWindow *w, const QString &text)
    {
        const QTextCursor found = w->document().textDocument()->find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        // The cursor that find returns already has the match selected, so handing it to the view
        // selects the text.
        w->documentView->setTextCursor(found);
        w->documentView->setFocus();
    }
    static void key(RichTextEditorWindow *w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The press and the release are delivered before this returns, so a test can look at the
        // document straight after it.
        QTest::keyClick(w->documentView, k, mods);
    }
    // Copies `text` of window `from` (Ctrl+C) and pastes it `offset`
    // characters into `into` of window `to` (Ctrl+V).
    static void copyAndPaste(RichTextEditorWindow *from, const QString &text, RichTextEditorWindow *to,
                             const QString &into, int offset)
    {
        // The copy must be finished before the caret moves: when both windows are the same one,
        // caretIn drops the selection.
        select(from, text);
        key(from, Qt::Key_C, Qt::ControlModifier);
        caretIn(to, into, offset);
        key(to, Qt::Key_V, Qt::ControlModifier);
    }
    static std::vector<RtfParagraph> saved(RichTextEditorWindow *w)
    {
        // Saves over the test's copy and parses the file just written, so the checks see what the
        // save produced and not the state in the editor.
        w->saveFile(w->fileName);
        EXPECT_TRUE(w->lastSaveOk()) << w->lastSaveError().toStdString();
        return rtfParagraphs(testsupport::readAll(w->fileName));
    }
    // The paragraphs the window shows.
    static QStringList shownParagraphs(RichTextEditorWindow *w)
    {
        // Both the paragraph separator and the newline end an entry, whichever of them the text
        // holds. A line break inside a paragraph therefore splits it here too.
        return w->document().textDocument()->toPlainText().split(QChar::ParagraphSeparator).join('\n').split('\n');
    }
};

} // namespace

TEST_F(KeptWordsInTheWindow, EnterInAParagraphGivesBothHalvesItsStyleAndTabStops)
{
    RichTextEditorWindow *w = openCopy("kept/libreoffice_letter_tabs.rtf");
    caretIn(w, QStringLiteral("Tabbed"), 3);
    key(w, Qt::Key_Return);
    const std::vector<RtfParagraph> paragraphs = saved(w);
    // Enter after three characters turns "Tabbed\t12" into these two paragraphs.
    for (const char *half : {"Tab", "bed\t12"}) {
        SCOPED_TRACE(half);
        const RtfParagraph *p = rtfParagraphWith(paragraphs, QLatin1String(half));
        ASSERT_NE(p, nullptr);
        // In RTF \tldot and \tqr qualify the \tx that follows them, so a half that lost one of the
        // three would have a different tab stop.
        for (const char *word : {"\\s17", "\\tldot", "\\tqr", "\\tx9638"})
            EXPECT_TRUE(p->has(word)) << word << " " << p->words.join().toStdString();
    }
}

TEST_F(KeptWordsInTheWindow, AStyleGivenToARunOrAParagraphDropsItsWordsThereOnly)
{
    RichTextEditorWindow *w = openCopy("kept/libreoffice_letter_tabs.rtf");
    select(w, QStringLiteral("strong"));
    FormatToolPanels::of(w)->clickStyle(TextStyleRole::Normal);
    // Part of a run: the rest of it keeps its kind of underline.
    select(w, QStringLiteral("dou"));
    FormatToolPanels::of(w)->clickStyle(TextStyleRole::Normal);
    caretIn(w, QStringLiteral("Tabbed"), 2);
    // No text is selected here, so the paragraph style acts on the paragraph that holds the caret.
    FormatToolPanels::of(w)->clickPara(ParaStyleRole::Left);
    // Looks at the live document before the save, so a tab stop that stayed on screen is told
    // apart from one that merely reached the file.
    EXPECT_TRUE(w->documentView->textCursor().blockFormat().tabPositions().isEmpty());
    const std::vector<RtfParagraph> paragraphs = saved(w);
    const RtfParagraph *tabbed = rtfParagraphWith(paragraphs, QStringLiteral("Tabbed"));
    const RtfParagraph *decimal = rtfParagraphWith(paragraphs, QStringLiteral("Decimal"));
    ASSERT_TRUE(tabbed && decimal);
    EXPECT_TRUE(tabbed->words.isEmpty()) << tabbed->words.join().toStdString();
    // This paragraph has the same \s17 as the one just changed, so it shows that the words were
    // dropped from one paragraph and not from the whole style.
    EXPECT_TRUE(decimal->has("\\s17") && decimal->has("\\tqdec")) << decimal->words.join().toStdString();
    // The rows with false are the two selections that were given a style. "bled" is what is left
    // of the run that "dou" was cut from, and the last two rows were never touched.
    const struct {
        const char *run;
        const char *word;
        bool held;
    } runs[] = {{"strong", "\\cs15", false}, {"dou", "\\uldb", false}, {"bled", "\\uldb", true},
                {"marked", "\\highlight", true}, {"waved", "\\ulwave", true}};
    for (const auto &r : runs) {
        SCOPED_TRACE(r.run);
        const RtfRun *run = rtfRunWith(paragraphs, QLatin1String(r.run));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(holdsWord(run->words, r.word), r.held) << run->words.join().toStdString();
    }
}

TEST_F(KeptWordsInTheWindow, WordsPastedBesideACharacterStyleKeepTheirLookAndTakeNoWords)
{
    const struct {
        const char *fixture;
        const char *word;
        bool italic;
    } pastes[] = {{"wordpad_style.rtf", "Plain", false}, {"abiword_formatting.rtf", "italic", true}};
    for (const auto &paste : pastes) {
        SCOPED_TRACE(paste.fixture);
        RichTextEditorWindow *source = openCopy(paste.fixture);
        RichTextEditorWindow *target = openCopy("kept/libreoffice_letter_tabs.rtf", "target.rtf");
        // Offset 6 is the end of "strong", right behind its last letter, where inserted text could
        // easily pick up the format of the character before it.
        copyAndPaste(source, QLatin1String(paste.word), target, QStringLiteral("strong"), 6);
        // The pasted word must not occur earlier in the target, or the checks would look at the
        // target's own text.
        const QTextCursor pasted = target->document().textDocument()->find(QLatin1String(paste.word));
        ASSERT_FALSE(pasted.isNull());
        // Asks for no background at all; a brush that happens to be white would fail as well.
        EXPECT_FALSE(pasted.charFormat().hasProperty(QTextFormat::BackgroundBrush));
        EXPECT_EQ(pasted.charFormat().fontItalic(), paste.italic);
        const std::vector<RtfParagraph> paragraphs = saved(target);
        const RtfRun *run = rtfRunWith(paragraphs, QLatin1String(paste.word));
        ASSERT_NE(run, nullptr);
        EXPECT_TRUE(run->words.isEmpty()) << run->words.join().toStdString();
        const RtfRun *strong = rtfRunWith(paragraphs, QStringLiteral("strong"));
        ASSERT_NE(strong, nullptr);
        EXPECT_TRUE(strong->words.contains("\\cs15"));
        // Both windows go before the next turn, which replaces target.rtf and opens it again.
        delete source;
        delete target;
    }
}

TEST_F(KeptWordsInTheWindow, AWordPastedIntoAnotherDocumentKeepsItsLookButNotItsFilesWords)
{
    RichTextEditorWindow *source = openCopy("kept/libreoffice_letter_tabs.rtf");
    RichTextEditorWindow *target = openCopy("kept/pandoc_code_links.rtf");
    // Taken before the paste as a value, so the pasted text is compared with the source's look as
    // it was.
    const QTextCharFormat look = source->document().textDocument()->find(QStringLiteral("strong")).charFormat();
    copyAndPaste(source, QStringLiteral("strong"), target, QStringLiteral("Call"), 2);
    copyAndPaste(source, QStringLiteral("marked"), target, QStringLiteral("Plain"), 2);
    const QTextCharFormat shown = target->document().textDocument()->find(QStringLiteral("strong")).charFormat();
    EXPECT_EQ(shown.fontFamilies(), look.fontFamilies());
    EXPECT_EQ(shown.fontWeight(), look.fontWeight());
    EXPECT_EQ(shown.fontPointSize(), look.fontPointSize());
    const QTextCharFormat marked = target->document().textDocument()->find(QStringLiteral("marked")).charFormat();
    EXPECT_EQ(marked.background().color(), QColor(Qt::yellow));
    const std::vector<RtfParagraph> paragraphs = saved(target);
    const RtfRun *strong = rtfRunWith(paragraphs, QStringLiteral("strong"));
    ASSERT_NE(strong, nullptr);
    // A number such as the one in \cs15 refers to the style sheet of its own file. Written into
    // another file it would name some other style or none, so the look travels as plain formatting
    // instead.
    EXPECT_TRUE(strong->words.isEmpty()) << strong->words.join().toStdString();
    // Its paragraph is the target's: the source's paragraph words stay there.
    const RtfParagraph *p = rtfParagraphWith(paragraphs, QStringLiteral("strong"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->has("\\s17"));
}

TEST_F(KeptWordsInTheWindow, WordsCopiedInTheSameDocumentKeepTheirFilesWords)
{
    RichTextEditorWindow *w = openCopy("kept/libreoffice_letter_tabs.rtf");
    // Offset 5 is right behind "Yours", so the paragraph should become the runs "Yours", "strong"
    // and " sincerely".
    copyAndPaste(w, QStringLiteral("strong"), w, QStringLiteral("Yours"), 5);
    const std::vector<RtfParagraph> paragraphs = saved(w);
    // The document now holds "strong" twice, so the copy is reached through its paragraph and its
    // place among the runs, not by searching for the word.
    const RtfParagraph *p = rtfParagraphWith(paragraphs, QStringLiteral("Yours"));
    ASSERT_NE(p, nullptr);
    // Has to stop the test on a wrong count, because the lines below index the runs.
    ASSERT_EQ(p->runs.size(), 3u) << p->text().toStdString();
    EXPECT_EQ(p->runs[1].text, QStringLiteral("strong"));
    EXPECT_TRUE(p->runs[1].words.contains("\\cs15"));
    // The text after the paste must not inherit the character style of the word put in front of
    // it.
    EXPECT_TRUE(p->runs[2].words.isEmpty());
}

// Removing a paragraph's end joins it with the next one, and the joined paragraph has a single
// format. The test checks that the surviving text keeps its own words and takes none from the
// deleted paragraph.
TEST_F(KeptWordsInTheWindow, ADeletedParagraphLeavesItsWordsOnNoNeighbour)
{
    const struct {
        const char *deleted;   // a whole paragraph
        const char *neighbour; // the paragraph after it
        // Words of the deleted paragraph that must not move over, while onNeighbour lists the
        // neighbour's own words that must survive. After "Tabbed\t12" goes, "Decimal" still has
        // \tx2268 and has not gained \tx9638.
        std::vector<const char *> notOnNeighbour;
        std::vector<const char *> onNeighbour;
    } cases[] = {
        {"Styled heading", "Tabbed", {"\\s16"}, {"\\s17", "\\tx9638"}},
        {"Tabbed\t12", "Decimal", {"\\tldot", "\\tx9638"}, {"\\tqdec", "\\tx2268"}},
        {"Shaded words", "Some marked", {"\\cbpat"}, {"\\s17"}},
    };
    // The ways a user deletes a paragraph, the caret's paragraph given.
    const auto selectWith = [](RichTextEditorWindow *w, const QTextBlock &b, int end) {
        // Anchors at the start of the block and extends to `end`, which is a position in the
        // document and not an offset in the block.
        QTextCursor c(w->document().textDocument());
        c.setPosition(b.position());
        c.setPosition(end, QTextCursor::KeepAnchor);
        w->documentView->setTextCursor(c);
    };
    const struct {
        const char *name;
        // Each lambda has a type of its own; std::function lets them share one array.
        std::function<void(RichTextEditorWindow *, const QTextBlock &)> steps;
    } ways[] = {
        {"selected with its end",
         [&](RichTextEditorWindow *w, const QTextBlock &b) {
             // The start of the next block lies behind this one's separator, so a single Delete
             // removes the text and the paragraph end together.
             selectWith(w, b, b.next().position());
             key(w, Qt::Key_Delete);
         }},
        {"its text, then its end with Delete",
         [&](RichTextEditorWindow *w, const QTextBlock &b) {
             // length() counts the separator, so one less stops in front of it: "Tabbed\t12" has 9
             // characters and a length of 10. The first Delete then leaves an empty paragraph, and
             // the second removes its end.
             selectWith(w, b, b.position() + b.length() - 1);
             key(w, Qt::Key_Delete);
             key(w, Qt::Key_Delete);
         }},
        {"its text, then its end with Backspace from the next paragraph",
         [&](RichTextEditorWindow *w, const QTextBlock &b) {
             selectWith(w, b, b.position() + b.length() - 1);
             key(w, Qt::Key_Delete);
             key(w, Qt::Key_Down);
             // Down may land inside the line, as it follows the caret's horizontal place.
             // Backspace joins the paragraphs only from the very start.
             key(w, Qt::Key_Home);
             key(w, Qt::Key_Backspace);
         }},
    };
    // Each way runs on each case with a fresh copy, since one deletion changes the neighbours that
    // the next case relies on.
    for (const auto &way : ways)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.deleted);
            RichTextEditorWindow *w = openCopy("kept/libreoffice_letter_tabs.rtf", "deleting.rtf");
            const QTextCursor found = w->document().textDocument()->find(QLatin1String(c.deleted));
            ASSERT_FALSE(found.isNull());
            w->documentView->setFocus();
            way.steps(w, found.block());
            const std::vector<RtfParagraph> paragraphs = saved(w);
            ASSERT_EQ(rtfParagraphWith(paragraphs, QLatin1String(c.deleted)), nullptr);
            const RtfParagraph *p = rtfParagraphWith(paragraphs, QLatin1String(c.neighbour));
            ASSERT_NE(p, nullptr);
            // Also catches an empty paragraph left behind, which the searches by text would miss.
            EXPECT_EQ(paragraphs.size(), 14u); // one fewer than the file's 15 (table cells too)
            for (const char *word : c.notOnNeighbour)
                EXPECT_FALSE(holdsWord(p->words, word)) << word << " " << p->words.join().toStdString();
            for (const char *word : c.onNeighbour)
                EXPECT_TRUE(holdsWord(p->words, word)) << word << " " << p->words.join().toStdString();
            delete w;
        }
}

TEST_F(KeptWordsInTheWindow, APasteMakesParagraphsOnlyWhereTheCopiedTextHadParagraphEnds)
{
    const struct {
        const char *name;
        const char *start; // the copy starts `offset` characters into this text
        int offset;
        const char *end;   // and ends `endOffset` characters into this one (nullptr: at the next paragraph's start)
        int endOffset;
        // A list of n paragraphs stands for n - 1 paragraph ends in the copied text. In the second
        // case the copy is "12", a paragraph end and "Deci", which gives "Yours sinc12" and
        // "Decierely".
        QStringList shown; // the paragraphs around "Yours sincerely" after the paste into "sinc|erely"
    } cases[] = {
        {"a word", "marked", 0, "marked", 6, {"Yours sincmarkederely"}},
        {"a line's end and the next line's start", "Tabbed\t12", 7, "Decimal", 4, {"Yours sinc12", "Decierely"}},
        {"a line with its end", "Boxed words", 0, nullptr, 0, {"Yours sincBoxed words", "erely"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextEditorWindow *w = openCopy("kept/libreoffice_letter_tabs.rtf", "pasting.rtf");
        QTextDocument *text = w->document().textDocument();
        const QTextCursor from = text->find(QLatin1String(c.start));
        ASSERT_FALSE(from.isNull());
        QTextCursor copy(text);
        copy.setPosition(from.selectionStart() + c.offset);
        // With an end text the selection may run across paragraphs. Without one it stops at the
        // start of the next block and so takes in the paragraph end, but none of the next
        // paragraph's text.
        if (c.end)
            copy.setPosition(text->find(QLatin1String(c.end)).selectionStart() + c.endOffset, QTextCursor::KeepAnchor);
        else
            copy.setPosition(from.block().next().position(), QTextCursor::KeepAnchor);
        w->documentView->setTextCursor(copy);
        key(w, Qt::Key_C, Qt::ControlModifier);
        const int before = text->blockCount();
        // Offset 10 is the 6 characters of "Yours " and the 4 of "sinc".
        caretIn(w, QStringLiteral("Yours sincerely"), 10);
        key(w, Qt::Key_V, Qt::ControlModifier);
        // The block count grows by 0 for the word and by 1 for each of the other two cases, so a
        // stray empty paragraph elsewhere in the document is noticed too.
        EXPECT_EQ(text->blockCount(), before + c.shown.size() - 1);
        const QStringList shown = shownParagraphs(w);
        const qsizetype at = shown.indexOf(c.shown.first());
        // Stops here when the first paragraph is not found, because the slice below needs a valid
        // start.
        ASSERT_GE(at, 0) << shown.join(" | ").toStdString();
        // Compares neighbouring entries in order, so nothing may stand between the two halves.
        EXPECT_EQ(shown.mid(at, c.shown.size()), c.shown) << shown.join(" | ").toStdString();
        delete w;
    }
}
