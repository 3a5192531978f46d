// What an edit at the end of a long text costs the code editor window: no
// notice that walks the document from its start, whatever the edit, while
// the edit still counts as one (the script is no longer the activated one).
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <gtest/gtest.h>

#include "tests/common/counted_text_notices.h"
#include "tests/common/test_support.h"
#include "tests/editor/window/code_editor_window_fixture.h"
#include "editor/window/editor_status_bar.h"

using namespace zorvo;

namespace {

// Opens a 3000-line script in a shown editor window, plays a chain of edits at its end through
// simulated keys and editor commands, and after each edit compares the counted notices with an
// empty list. The edits build on each other: each starts from the text the one before left, so
// their order in the table matters.
struct CodeEditorTyping : editortest::CodeEditorWindowFixture {};

QByteArray manyLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "x = x + " + QByteArray::number(i) + "  -- a line of the program\n";
    return text;
}

} // namespace

TEST_F(CodeEditorTyping, EditsAtTheEndWalkNothingFromTheStart)
{
    testsupport::writeAll(path("long.py"), manyLines(3000));
    CodeEditorWindow *w = open(path("long.py"), ItemKind::PythonSource);
    w->resize(800, 500);
    w->show();
    QsciScintilla *e = w->textEdit;
    e->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));

    struct Edit {
        const char *name;
        std::function<void()> make;
        const char *textEnd; // how the text ends afterwards
    } edits[] = {
        {"typed key", [e] { QTest::keyClicks(e, QStringLiteral("ab")); }, "ab"},
        {"backspace", [e] { QTest::keyClick(e, Qt::Key_Backspace); }, "a"},
        {"paste", [e] { QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier); }, "apasted"},
        {"undo", [e] { QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier); }, "a"},
        {"new line", [e] { QTest::keyClick(e, Qt::Key_Return); }, "a\n"},
        {"replaced selection", [e] {
             // The text ends in "a\n" here. Two steps left from the end select the line break and
             // the "a", so the typed key replaces both and leaves "b".
             e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
             e->SendScintilla(QsciScintillaBase::SCI_CHARLEFTEXTEND);
             e->SendScintilla(QsciScintillaBase::SCI_CHARLEFTEXTEND);
             QTest::keyClick(e, Qt::Key_B);
         }, "b"},
    };
    // The caret goes to the end and pending events run before counting starts, so opening the file
    // and this jump are not charged to the first edit.
    e->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QApplication::processEvents();
    testsupport::CountedTextNotices notices(e);
    EXPECT_FALSE(notices.countsCaretMoves());
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        // Set again for each edit, so the false checked below can only come from this edit.
        w->scriptActivated = true;
        edit.make();
        QApplication::processEvents();
        // Painting at once puts whatever the repaint sets off before the count is taken.
        e->viewport()->repaint();
        EXPECT_EQ(notices.take(), QStringList());
        EXPECT_TRUE(e->text().endsWith(QString::fromLatin1(edit.textEnd)));
        EXPECT_FALSE(w->scriptActivated);
        EXPECT_EQ(w->editorStatusBar->panelText(2), "Modified");
    }
}
