// A text whose line is far longer than the editor can lay out opens in the
// time of the same bytes in lines: the line is shown broken, read-only, and
// that view is never written. A long line the editor takes costs no work
// while nobody types: the caret on it does not blink.
#include <QCoreApplication>
#include <QDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/scintilla/long_line_view.h"
#include "editor/window/code_editor_window.h"
#include "editor/window/long_line_breaker.h"
#include "shell/child/child_command.h"
#include "tests/common/test_support.h"
#include "tests/editor/window/code_editor_window_fixture.h"

using namespace zorvo;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

struct LongLine : editortest::CodeEditorWindowFixture {};

} // namespace

TEST(LongLineBreaker, BreaksOnlyLinesLongerThanTheMaximumIntoShortOnes)
{
    // At most 4 bytes a line, longer ones broken into lines of 2.
    const struct
    {
        const char *what;
        QList<QByteArray> pieces;
        QByteArray shown;
    } cases[] = {
        {"short lines", {"abc\ndef\r\nghi"}, "abc\ndef\r\nghi"},
        {"exactly the maximum", {"abcd\nefgh"}, "abcd\nefgh"},
        {"one byte over", {"abcde"}, "ab\ncd\ne"},
        {"many times over", {"abcdefghij\n"}, "ab\ncd\nef\ngh\nij\n"},
        {"lines around it stay", {"xyz\nabcdefg\r\nzz\n"}, "xyz\nab\ncd\nef\ng\r\nzz\n"},
        {"across pieces", {"ab", "cdef", "gh", "i\nxyz"}, "ab\ncd\nef\ngh\ni\nxyz"},
        {"a held start that ends in time", {"ab", "c", "d\n", "e"}, "abcd\ne"},
        {"carriage returns end lines", {"abcd\rabcd\rab"}, "abcd\rabcd\rab"},
        {"a character is not cut", {"abc\xC3\xA9" "d"}, "ab\nc\xC3\xA9\nd"},
        {"nor across pieces", {"abc\xE2\x82", "\xAC" "de"}, "ab\nc\xE2\x82\xAC\nde"},
    };
    for (const auto &c : cases) {
        LongLineBreaker breaker(4, 2);
        QByteArray out;
        const LongLineBreaker::Sink sink = [&out](const char *d, qsizetype n) { out.append(d, n); };
        for (const QByteArray &p : c.pieces)
            breaker.take(p.constData(), p.size(), sink);
        breaker.finish(sink);
        EXPECT_EQ(out, c.shown) << c.what;
        EXPECT_EQ(breaker.brokeLines(), out != c.pieces.join()) << c.what;
        EXPECT_LE(out.size(), breaker.roomFor(c.pieces.join().size())) << c.what;
    }
}

TEST_F(LongLine, ALineTooLongToLayOutIsShownBrokenReadOnlyAndNeverWritten)
{
    // A text file goes to the editor as stored; a JAL file through the
    // converters of its kind.
    const struct
    {
        const char *name;
        ItemKind kind;
    } cases[] = {{"one line.txt", ItemKind::AsciiEditor}, {"one line.jal", ItemKind::JalSource}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray longLine(MaxShownLineLength * 2 + 10, 'x');
        const QByteArray bytes = longLine + "\nfin\n";
        const QString file = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeAll(file, bytes));
        DialogService::clearMessages();
        CodeEditorWindow *w = open(file, c.kind);
        QCoreApplication::processEvents();

        const int pieces = int((longLine.size() + BrokenLineLength - 1) / BrokenLineLength);
        EXPECT_TRUE(w->textEdit->isReadOnly());
        EXPECT_EQ(w->textEdit->lines(), pieces + 2); // the pieces of the line, "fin", the empty last line
        EXPECT_EQ(w->textEdit->lineLength(0), BrokenLineLength + 1);
        EXPECT_EQ(w->textEdit->lineLength(pieces - 1), 10 + 1);
        EXPECT_EQ(w->textEdit->length(), bytes.size() + pieces - 1);

        // Neither a save nor a save under another name writes the view.
        const QString other = path(QStringLiteral("copy.txt"));
        CodeEditorWindow::hooks().askSaveAsName = [other](CodeEditorWindow *) { return other; };
        sendChildCommand(w, ccSaveAs, 0, &main);
        CodeEditorWindow::hooks().askSaveAsName = nullptr;
        w->saveFile(QString());
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(other));
        EXPECT_EQ(readAll(file), bytes);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bak")));
        EXPECT_TRUE(DialogService::messages().join('|').contains(QString::number(MaxShownLineLength)))
            << DialogService::messages().join('|').toStdString();
    }
}

TEST_F(LongLine, ALineTheEditorCanLayOutIsShownAsItIs)
{
    const QByteArray bytes = QByteArray(MaxShownLineLength, 'x') + "\r\n";
    const QString file = path(QStringLiteral("long.txt"));
    ASSERT_TRUE(writeAll(file, bytes));
    CodeEditorWindow *w = open(file, ItemKind::AsciiEditor);
    EXPECT_FALSE(w->textEdit->isReadOnly());
    EXPECT_EQ(w->textEdit->lines(), 2);
    EXPECT_EQ(w->textEdit->length(), bytes.size());
}

TEST_F(LongLine, ALineOfAHundredKilobytesOpensBrokenIntoLinesOf1024Bytes)
{
    // Typing at its end would take about 50 ms a key: it is shown broken,
    // at the length the message and the reference name.
    const QByteArray bytes = QByteArray(100000, 'x') + "\n";
    const QString file = path(QStringLiteral("hundred.txt"));
    ASSERT_TRUE(writeAll(file, bytes));
    DialogService::clearMessages();
    CodeEditorWindow *w = open(file, ItemKind::AsciiEditor);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->textEdit->isReadOnly());
    EXPECT_EQ(w->textEdit->lineLength(0), 1024 + 1);
    EXPECT_EQ(w->textEdit->lines(), 100000 / 1024 + 1 + 1);
    // Told once.
    const QStringList told = DialogService::messages();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("longer than 32768 bytes"))
                && told[0].contains(QStringLiteral("lines of 1024 bytes")))
        << told[0].toStdString();
}

TEST_F(LongLine, TheCaretStandsStillWhileItsLineIsLongerThanTheBound)
{
    constexpr int bound = int(LongLineView::SteadyCaretLineLength);
    const QByteArray bytes = "short\n" + QByteArray(bound, 'a') + "\n" + QByteArray(bound + 1, 'b') + "\r\n"
                             + QByteArray(bound * 3, 'c') + "\nfin\n";
    const QString file = path(QStringLiteral("long lines.txt"));
    ASSERT_TRUE(writeAll(file, bytes));
    CodeEditorWindow *w = open(file, ItemKind::AsciiEditor);
    w->show();
    QCoreApplication::processEvents();
    QsciScintilla *e = w->textEdit;
    ASSERT_FALSE(e->isReadOnly());
    // The editor applies the rule as it shows the caret's move or change.
    const auto period = [e] {
        e->viewport()->repaint();
        return long(e->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD));
    };
    e->setCursorPosition(0, 2);
    const long blink = period();
    ASSERT_GT(blink, 0);
    const struct
    {
        int line, index;
        bool steady;
    } places[] = {{1, 0, false}, {2, 0, true}, {3, bound * 3, true}, {4, 1, false}, {2, bound, true}, {0, 5, false}};
    for (const auto &p : places) {
        e->setCursorPosition(p.line, p.index);
        EXPECT_EQ(period(), p.steady ? 0 : blink) << "line " << p.line;
    }
    // A short line that grows past the bound as text goes in before the
    // caret, and shrinks back with an undo.
    e->setCursorPosition(4, 0);
    e->insert(QString(bound, QLatin1Char('y')));
    EXPECT_EQ(period(), 0);
    e->undo();
    EXPECT_EQ(period(), blink);
}
