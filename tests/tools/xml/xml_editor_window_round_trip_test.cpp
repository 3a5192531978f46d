// Text files come back from the XML editor as they were read: a key typed
// and taken back, saved, every byte is the same (UTF-16 with CR LF, mixed
// and lone line ends, only a line end, NULs, Latin-1, real files that Debian
// packages install); Enter inserts the file's own line end; bytes the editor
// cannot hold open read-only with a word why; typed characters that the
// file's encoding cannot hold change it only with the user's word.
#include <QFile>
#include <Qsci/qsciscintilla.h>

#include "platform/encoding_question.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/xml/xml_editor_window.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Writes known bytes to a file, opens it in the XML editor of a workbench, edits it with simulated
// keys or inserted text, saves through the window's command and compares the bytes on disk with
// the expected ones. The path of the last opened file is kept in the fixture, so a test has to
// open, edit, save and compare one case before it opens the next. The tests that run a table of
// cases share one workbench among them, and name the failing case with a scoped trace.
class XmlEditorRoundTrip : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        installXmlEditor();
    }
    XmlEditorWindow *open(Workbench &wb, const QByteArray &bytes)
    {
        // A new name each time: the window of an earlier file stays open.
        file = makeFile(QStringLiteral("doc%1.xml").arg(++count), bytes);
        // The cast gives null when the opener returns no window or one of another type, so callers
        // assert the result before they use it.
        auto *w = qobject_cast<XmlEditorWindow *>(wb.opener()->openDocument(file, ItemKind::XmlEditor, 0, false));
        // Events posted while the window opens are handled here, before a test sends keys or
        // checks dialogs.
        QCoreApplication::processEvents();
        return w;
    }
    void save(Workbench &wb, XmlEditorWindow *w)
    {
        // The third argument is 0 for a save the user asks for; the last test passes SaveByTimer
        // there instead.
        sendChildCommand(w, ccSave, 0, wb.w.get());
        // Work the save has posted runs before the caller reads the file back.
        QCoreApplication::processEvents();
    }

    // Path of the file that open() made last; assertions after a save read this one, not those of
    // earlier windows.
    QString file;
    // Raised before use, so the first file of a test is doc1.xml.
    int count = 0;
};

} // namespace

TEST_F(XmlEditorRoundTrip, TextFilesComeBackByteForByteAndEnterInsertsTheirLineEnd)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // Empty skips the Enter step for that case.
        QByteArray enter; // the file with Enter pressed at its start
    };
    // Enter is expected to insert the first line end found in the file, not the most frequent:
    // "<a>\r<b/>\n<c/>\n</a>\n" has one CR and three LF and still gets a CR. The NUL case passes
    // its length, 65, because a QByteArray built from a plain literal would end at the first NUL.
    const Case cases[] = {
        {"UTF-16 LE", testsupport::readAll(testsupport::fixture("text/utf16le_crlf.xml")), {}},
        {"UTF-16 BE", testsupport::readAll(testsupport::fixture("text/utf16be_crlf.xml")), {}},
        {"mixed line ends", "<a>\r\n<b/>\n<c/>\r\n</a>\n", "\r\n<a>\r\n<b/>\n<c/>\r\n</a>\n"},
        {"a lone CR inside LF", "<a>\n<b/>\r<c/>\n</a>\n", "\n<a>\n<b/>\r<c/>\n</a>\n"},
        {"a lone CR first", "<a>\r<b/>\n<c/>\n</a>\n", "\r<a>\r<b/>\n<c/>\n</a>\n"},
        {"only LF", "\n", "\n\n"},
        {"only CR LF", "\r\n", "\r\n\r\n"},
        {"LF CR", "\n\r", "\n\n\r"},
        {"CR CR LF", "\r\r\n", "\r\r\r\n"},
        {"NULs", QByteArray("<a>\0</a>\n<b>text around a NUL byte, as a damaged file has it</b>\n", 65), {}},
        {"Latin-1 with CR LF", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>caf\xE9</a>\r\n", {}},
    };
    Workbench wb(iniPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->textEdit->isReadOnly());
        w->textEdit->setCursorPosition(0, 0);
        // The pair leaves the text equal but has gone through the editor as two edits, so the save
        // is checked after real changes and not on an untouched document.
        QTest::keyClick(w->textEdit, Qt::Key_X);
        QTest::keyClick(w->textEdit, Qt::Key_Backspace);
        save(wb, w);
        EXPECT_TRUE(testsupport::readAll(file) == c.bytes) << testsupport::readAll(file).toHex().toStdString();
        if (c.enter.isEmpty())
            continue;
        // Backspace has put the cursor back at the start, so the line end goes in front of
        // everything: "\r\r\n" becomes "\r\r\r\n".
        QTest::keyClick(w->textEdit, Qt::Key_Return);
        save(wb, w);
        EXPECT_TRUE(testsupport::readAll(file) == c.enter) << testsupport::readAll(file).toHex().toStdString();
    }
}

// With a final line end the cursor lands on the empty line after it, and the x typed there ends up
// with a line end of the file's own kind: "</a>\r\n" becomes "</a>\r\nx\r\n". Without one, x joins
// the last line and no line end is added.
TEST_F(XmlEditorRoundTrip, CtrlEndReachesTheLineAfterTheFinalLineEndWhichStaysAsRead)
{
    const struct {
        QByteArray bytes;
        QByteArray typed; // the file after Ctrl+End, "x" and a save
    } cases[] = {
        {"<a>\n</a>\n", "<a>\n</a>\nx\n"},
        {"<a>\r\n</a>\r\n", "<a>\r\n</a>\r\nx\r\n"},
        {"<a>\n</a>", "<a>\n</a>x"},
    };
    Workbench wb(iniPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w->textEdit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(w->textEdit, Qt::Key_X);
        save(wb, w);
        EXPECT_TRUE(testsupport::readAll(file) == c.typed) << testsupport::readAll(file).toHex().toStdString();
    }
}

TEST_F(XmlEditorRoundTrip, UTF16IsShownAsTextAndAnEditIsWrittenInUTF16)
{
    const QByteArray bytes = testsupport::readAll(testsupport::fixture("text/utf16le_crlf.xml"));
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, bytes);
    ASSERT_NE(w, nullptr);
    // The match is at the very start, so a byte-order mark shown as a character would fail it.
    EXPECT_TRUE(w->textEdit->text().startsWith("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<note"));
    // Lines count from 0: this is the start of the second line, just before "<note".
    w->textEdit->setCursorPosition(1, 0);
    QTest::keyClick(w->textEdit, Qt::Key_Return);
    save(wb, w);
    // Searches for the UTF-16 LE bytes of "<note", two for each character; the length 10 is given
    // because the literal holds NULs.
    const qsizetype secondLine = bytes.indexOf(QByteArray("<\0n\0o\0t\0e\0", 10));
    // indexOf gives -1 when nothing is found, and that must not reach the insert below.
    ASSERT_GT(secondLine, 0);
    QByteArray expected = bytes;
    // Only four bytes may differ, CR and LF as two UTF-16 LE units. insert() changes expected in
    // place and returns it, so the comparison sees the new bytes.
    EXPECT_TRUE(testsupport::readAll(file) == expected.insert(secondLine, QByteArray("\r\0\n\0", 4)));
}

TEST_F(XmlEditorRoundTrip, RealFilesThatDebianPackagesInstallComeBackByteForByte)
{
    const char *const files[] = {
        // UTF-16 with a byte-order mark and CR LF (libxml-libxml-perl).
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-1.html",
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-2.html",
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-2.xml",
        "/usr/share/doc/libxml-libxml-perl/examples/article.xml",
        // A linker script (gputils).
        "/usr/share/gputils/lkr/16f84a_g.lkr",
    };
    Workbench wb(iniPath());
    for (const char *path : files) {
        SCOPED_TRACE(path);
        // The installed file is only read; open() writes its bytes to a new file, and that copy is
        // edited and saved.
        const QByteArray bytes = testsupport::readAll(QString::fromUtf8(path));
        // An empty array would come back unchanged too, so a missing package has to stop the test
        // here.
        ASSERT_FALSE(bytes.isEmpty()) << "missing: scripts/install-deps.sh --test installs it";
        XmlEditorWindow *w = open(wb, bytes);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->textEdit->isReadOnly());
        QTest::keyClick(w->textEdit, Qt::Key_X);
        QTest::keyClick(w->textEdit, Qt::Key_Backspace);
        save(wb, w);
        EXPECT_TRUE(testsupport::readAll(file) == bytes);
    }
}

TEST_F(XmlEditorRoundTrip, BytesTheEditorCannotHoldOpenReadOnlyAndSayWhy)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // A word the message must contain, beside the path of the file.
        const char *reason;
    };
    // After the mark FF FE the bytes 00 D8 are the unit D800, a high surrogate. The next unit is
    // "/", not a low surrogate, so the pair is broken and stands for no character.
    const Case cases[] = {
        {"a lone surrogate", QByteArray("\xFF\xFE<\0a\0\0\xD8/\0>\0", 10), "UTF-16"},
    };
    Workbench wb(iniPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of earlier cases are dropped, so the count of one below belongs to this
        // opening.
        DialogService::clearMessages();
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->textEdit->isReadOnly());
        ASSERT_EQ(DialogService::messages().size(), 1);
        EXPECT_TRUE(DialogService::messages().first().contains(file));
        EXPECT_TRUE(DialogService::messages().first().contains(c.reason));
        // The editor is read-only, so this key must leave no trace in the file after the save.
        QTest::keyClick(w->textEdit, Qt::Key_X);
        w->textEdit->setModified(true);
        save(wb, w);
        EXPECT_TRUE(testsupport::readAll(file) == c.bytes);
    }
}

// NULs and control bytes come back from the editor as they were read: such
// a file opens editable and an edit changes only what was edited.
TEST_F(XmlEditorRoundTrip, NulsAndControlBytesOpenEditableAndComeBackTheSame)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a palette", testsupport::readAll(testsupport::fixture("text/palette.qzt"))},
        {"one NUL in a short text", QByteArray("<a>\0</a>\n", 9)},
        {"a few control bytes", "<a>\x01\x02\x1b\x7f</a>\n"},
    };
    Workbench wb(iniPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        DialogService::clearMessages();
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->textEdit->isReadOnly());
        // Unlike a broken surrogate, these bytes are no reason for a message.
        EXPECT_TRUE(DialogService::messages().isEmpty());
        w->textEdit->setCursorPosition(0, 0);
        w->textEdit->insert("Z");
        save(wb, w);
        // One byte in front and the rest unchanged: a NUL that cut the text short or a control
        // byte replaced on the way would show here.
        EXPECT_TRUE(testsupport::readAll(file) == "Z" + c.bytes);
    }
}

TEST_F(XmlEditorRoundTrip, AFileBecomesUtf8OnlyWithTheUsersWord)
{
    const QByteArray latin1("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a>caf\xE9</a>\r\n");
    // A code page the encoding detector does not know.
    const QByteArray tutor = testsupport::readAll(QStringLiteral("/usr/share/vim/vim90/tutor/tutor.el.cp737"));
    ASSERT_FALSE(tutor.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
    // CtrlS and Timer send the same save command with a different parameter; Close goes through
    // closeQuery() and its own questions.
    enum How { CtrlS, Timer, Close };
    struct Case {
        const char *what;
        QByteArray bytes;
        How how;
        int answer;          // to the encoding question
        QString shown;       // the text shown ("%1": the file), empty: none
        QByteArray written;  // empty: the file keeps its bytes
    };
    TextFileFormat declared;
    declared.encoding = TextEncoding::CodePage;
    declared.codePage = "iso-8859-1";
    // "Ω" typed before the declaration: no declaration at the start is
    // changed to UTF-8 (the question does not say so).
    const QString question = encodingChangeQuestion(QStringLiteral("%1"), declared);
    // The tutor file is expected to open as Windows-1252 by guess, and the question is built from
    // that flag.
    TextFileFormat guessed;
    guessed.encoding = TextEncoding::Windows1252;
    guessed.guessedEncoding = true;
    const QString guessedQuestion = encodingChangeQuestion(QStringLiteral("%1"), guessed);
    // CE A9 is "Ω" in UTF-8. Decoding as Windows-1252 suits this Latin-1 file because its only
    // byte above ASCII, E9, is "é" in both; it is written as C3 A9.
    const QByteArray asUtf8 = QByteArray("\xCE\xA9") + decodeWindows1252(latin1).toUtf8();
    // The letters are expected as the editor showed them under the guessed encoding, not as cp737
    // would read them.
    const QByteArray tutorAsShown = QByteArray("\xCE\xA9") + decodeWindows1252(tutor).toUtf8();
    const Case cases[] = {
        {"Yes", latin1, CtrlS, mrYes, question, asUtf8},
        {"Cancel", latin1, CtrlS, mrCancel, question, {}},
        {"the save timer", latin1, Timer, mrYes, {}, {}},
        {"closing, Cancel", latin1, Close, mrCancel, question, {}},
        {"a cp737 file, Yes", tutor, CtrlS, mrYes, guessedQuestion, tutorAsShown},
        {"a cp737 file, the save timer", tutor, Timer, mrYes, {}, {}},
    };
    Workbench wb(iniPath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        XmlEditorWindow *w = open(wb, c.bytes);
        ASSERT_NE(w, nullptr);
        w->textEdit->setCursorPosition(0, 0);
        w->textEdit->insert(QStringLiteral("\u03A9"));
        DialogService::clearMessages();
        QStringList encodingTexts;
        int closeQuestions = 0;
        // Questions are told apart by their text: saving is accepted, losing the changes is
        // refused and counted, and whatever else appears is recorded as an encoding question and
        // gets the case's answer. The casts give each return the type int, as the deduced return
        // type of the lambda requires.
        DialogService::setHandler([&](ShownDialog &d) {
            if (d.text.startsWith(QLatin1String("Save the changes")))
                return int(mrYes);
            if (d.text.endsWith(QLatin1String("Close it anyway and lose the changes ?"))) {
                ++closeQuestions;
                return int(mrNo);
            }
            encodingTexts << d.text;
            return c.answer;
        });
        if (c.how == Close)
            EXPECT_FALSE(w->closeQuery()) << "the window stays open with its changes";
        else
            sendChildCommand(w, ccSave, c.how == Timer ? SaveByTimer : 0, wb.w.get());
        QCoreApplication::processEvents();
        // The handler holds references to locals of this loop pass, so it is removed before they
        // go out of scope.
        DialogService::setHandler({});
        // The whole list is compared, so a question asked twice fails, and so does one asked
        // during a timer save.
        EXPECT_EQ(encodingTexts, c.shown.isEmpty() ? QStringList() : QStringList{c.shown.arg(file)});
        EXPECT_EQ(closeQuestions, c.how == Close ? 1 : 0);
        EXPECT_TRUE(testsupport::readAll(file) == (c.written.isEmpty() ? c.bytes : c.written))
            << testsupport::readAll(file).left(80).toHex().toStdString();
        // A conversion leaves the bytes from before the save in the .bak file beside it.
        if (!c.written.isEmpty())
            EXPECT_TRUE(testsupport::readAll(file + ".bak") == c.bytes);
        // Where nothing was written, after Cancel or a timer save, the typed "Ω" must still count
        // as an unsaved change.
        EXPECT_EQ(w->textEdit->isModified(), c.written.isEmpty());
    }
}
