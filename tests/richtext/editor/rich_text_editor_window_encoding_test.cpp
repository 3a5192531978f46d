// The rich-text editor's plain-text files and characters their encoding
// cannot hold: the same question as in the code editor before a file read
// as Windows-1252 is written in UTF-8, nothing written on Cancel or by a save
// the window makes by itself; a file whose code page is not known gets the
// question in words that say so.
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/encoding_question.h"
#include "richtext/editor/rich_text_view.h"
#include "platform/text_codec.h"
#include "shell/child/child_command.h"
#include "tests/common/test_support.h"
#include "tests/richtext/rich_tool_fixture.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

struct RichEncoding : richtest::RichToolWindow
{
};

} // namespace

TEST_F(RichEncoding, AFileChangesItsEncodingOnlyWithTheUsersWord)
{
    const QByteArray latin1("caf\xE9 cr\xE8me\r\nsecond line\r\n");
    // Czech in ISO-8859-2 that the encoding detector takes for Windows-1252
    // (libxml-libxml-perl): its code page is not known.
    const QByteArray tutor = readAll(QStringLiteral("/usr/share/doc/libxml-libxml-perl/examples/enc2_latin2.html"));
    ASSERT_FALSE(tutor.isEmpty()) << "scripts/install-deps.sh --test installs libxml-libxml-perl";
    enum How { CtrlS, LeaveWindow, Timer, Close };
    struct Case {
        const char *what;
        QByteArray bytes;
        How how;
        int answer;         // to the encoding question
        QString shown;      // the encoding text shown ("%1": the file), empty: none
        QByteArray written; // empty: the file keeps its bytes
        bool closes = false;
    };
    const QString question = encodingChangeQuestion(QStringLiteral("%1"), TextEncoding::Windows1252);
    TextFileFormat guessed;
    guessed.encoding = TextEncoding::Windows1252;
    guessed.guessedEncoding = true;
    const QString guessedQuestion = encodingChangeQuestion(QStringLiteral("%1"), guessed);
    const QByteArray asUtf8("\xE2\x88\x91 caf\xC3\xA9 cr\xC3\xA8me\r\nsecond line\r\n");
    const QByteArray tutorAsShown = "\xE2\x88\x91 " + decodeWindows1252(tutor).toUtf8();
    const Case cases[] = {
        {"Ctrl+S, Yes", latin1, CtrlS, mrYes, question, asUtf8},
        {"Ctrl+S, Cancel", latin1, CtrlS, mrCancel, question, {}},
        {"leaving the window", latin1, LeaveWindow, mrYes, {}, {}},
        {"the save timer", latin1, Timer, mrYes, {}, {}},
        {"closing, Cancel", latin1, Close, mrCancel, question, {}, false},
        {"closing, Yes", latin1, Close, mrYes, question, asUtf8, true},
        {"a file of an unknown code page, Ctrl+S, Yes", tutor, CtrlS, mrYes, guessedQuestion, tutorAsShown},
        {"a file of an unknown code page, Ctrl+S, Cancel", tutor, CtrlS, mrCancel, guessedQuestion, {}},
        {"a file of an unknown code page, closing, Cancel", tutor, Close, mrCancel, guessedQuestion, {}, false},
        {"a file of an unknown code page, leaving the window", tutor, LeaveWindow, mrYes, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("notes.txt"));
        QFile::remove(file + ".bak");
        ASSERT_TRUE(writeAll(file, c.bytes));
        RichTextEditorWindow *w = open(file);
        EXPECT_FALSE(w->documentView->isReadOnly());
        QTextCursor(w->document().textDocument()).insertText(QStringLiteral("\u2211 "));
        ASSERT_TRUE(w->isModified());
        QStringList encodingTexts;
        int closeQuestions = 0;
        DialogService::setHandler([&](ShownDialog &d) {
            if (d.text.endsWith(QLatin1String("Close it anyway and lose the changes ?"))) {
                ++closeQuestions;
                return int(mrNo); // closing a file that cannot be saved: keep it open
            }
            encodingTexts << d.text;
            return c.answer;
        });
        switch (c.how) {
        case CtrlS:
            sendChildCommand(w, ccSave, 0, &main);
            break;
        case LeaveWindow:
            emit w->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
            break;
        case Timer:
            sendChildCommand(w, ccSave, SaveByTimer, &main);
            break;
        case Close:
            EXPECT_EQ(w->closeQuery(), c.closes);
            break;
        }
        DialogService::setHandler({});
        EXPECT_EQ(encodingTexts, c.shown.isEmpty() ? QStringList() : QStringList{c.shown.arg(file)});
        // A close that did not write asks once whether to close anyway.
        EXPECT_EQ(closeQuestions, c.how == Close && !c.closes ? 1 : 0);
        EXPECT_TRUE(readAll(file) == (c.written.isEmpty() ? c.bytes : c.written))
            << readAll(file).left(80).toHex().toStdString();
        if (!c.written.isEmpty())
            EXPECT_TRUE(readAll(file + ".bak") == c.bytes);
        EXPECT_EQ(w->isModified(), c.written.isEmpty());
        delete w;
    }
}

// A plain-text file in another code page (Vim's Czech tutor in cp1250) is
// shown in it, and converted to UTF-8 with the user's word it keeps every
// letter as it was shown.
TEST_F(RichEncoding, AFileInAnotherCodePageIsConvertedAsShown)
{
    const QByteArray tutor = readAll(QStringLiteral("/usr/share/vim/vim90/tutor/tutor.cs.cp1250"));
    const QByteArray utf8Version = readAll(QStringLiteral("/usr/share/vim/vim90/tutor/tutor.cs.utf-8"));
    ASSERT_FALSE(tutor.isEmpty() || utf8Version.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
    const QString file = path(QStringLiteral("tutor.txt"));
    ASSERT_TRUE(writeAll(file, tutor));
    RichTextEditorWindow *w = open(file);
    EXPECT_FALSE(w->documentView->isReadOnly());
    // A letter the code page holds: written in it, nothing asked.
    QTextCursor(w->document().textDocument()).insertText(QStringLiteral("\u0159"));  // ř
    QStringList asked;
    DialogService::setHandler([&](ShownDialog &d) {
        asked << d.text;
        return int(mrYes);
    });
    sendChildCommand(w, ccSave, 0, &main);
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_TRUE(readAll(file) == "\xF8" + tutor);
    // One it lacks: the whole file in UTF-8, with the user's word.
    QTextCursor(w->document().textDocument()).insertText(QStringLiteral("\u2211"));
    sendChildCommand(w, ccSave, 0, &main);
    DialogService::setHandler({});
    ASSERT_EQ(asked.size(), 1);
    TextFileFormat cp1250;
    cp1250.encoding = TextEncoding::CodePage;
    cp1250.codePage = "windows-1250";
    EXPECT_EQ(asked.first(), encodingChangeQuestion(file, cp1250));
    EXPECT_TRUE(readAll(file) == "\xE2\x88\x91\xC5\x99" + utf8Version);
    EXPECT_FALSE(w->isModified());
    delete w;
}
