// A file read as Windows-1252 (or another code page) and a character typed
// that the code page lacks: the code editor asks before the save writes the
// whole file in UTF-8, and writes nothing when the user cancels or cannot be
// asked (leaving the window, the save timer); a file whose code page is not
// known gets the question in words that say so.
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tests/editor/window/code_editor_window_fixture.h"
#include "platform/encoding_question.h"
#include "platform/text_codec.h"
#include "shell/child/child_command.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// How the save comes.
enum class Save { CtrlS, LeaveWindow, Timer, Close };

struct CodeEditorEncoding : editortest::CodeEditorWindowFixture
{
    // Types `typed` at the start of a copy of `bytes` and saves it as `how`
    // says, answering a question with `answer`. The file's name.
    QString typeAndSave(const QByteArray &bytes, const char *ext, const QString &typed, Save how, int answer,
                        bool *closed = nullptr)
    {
        const QString file = path(QStringLiteral("doc.") + QLatin1String(ext));
        QFile::remove(file);
        QFile::remove(file + ".bak");
        EXPECT_TRUE(writeAll(file, bytes));
        window = open(file);
        EXPECT_FALSE(window->textEdit->isReadOnly());
        type(window, typed);
        DialogService::clearMessages();
        DialogService::setAutoAnswer(answer);
        switch (how) {
        case Save::CtrlS:
            sendChildCommand(window, ccSave, 0, &main);
            break;
        case Save::LeaveWindow:
            emit window->windowStateChanged(Qt::WindowActive, Qt::WindowNoState);
            break;
        case Save::Timer:
            sendChildCommand(window, ccSave, SaveByTimer, &main);
            break;
        case Save::Close: {
            const bool done = window->closeQuery();
            if (closed)
                *closed = done;
            break;
        }
        }
        return file;
    }
    CodeEditorWindow *window = nullptr;
};

QByteArray vimTutor(const char *name)
{
    return readAll(QStringLiteral("/usr/share/vim/vim90/tutor/") + QLatin1String(name));
}

} // namespace

TEST_F(CodeEditorEncoding, ALatin1FileBecomesUtf8OnlyWhenTheUserSaysSo)
{
    const QByteArray latin1 = readAll(fixture("text/latin1_crlf.txt"));
    const QByteArray asUtf8 = QByteArray("\xCE\xA9") + decodeWindows1252(latin1).toUtf8();  // "Ω" typed
    struct Case {
        const char *what;
        Save how;
        int answer;
        bool asked;
        bool written;
    };
    const Case cases[] = {
        {"Ctrl+S, Yes", Save::CtrlS, mrYes, true, true},
        {"Ctrl+S, Cancel", Save::CtrlS, mrCancel, true, false},
        {"leaving the window", Save::LeaveWindow, mrYes, false, false},
        {"the save timer", Save::Timer, mrYes, false, false},
        {"closing, Cancel", Save::Close, mrCancel, true, false},
    };
    for (const Case &c : cases) {
        for (const char *ext : {"txt", "jal"}) {
            const std::string what = std::string(c.what) + " ." + ext;
            bool closed = true;
            const QString file = typeAndSave(latin1, ext, QStringLiteral("\u03A9"), c.how, c.answer, &closed);
            if (c.asked) {
                // Closing, the user is asked once more whether to close anyway.
                ASSERT_EQ(DialogService::shown().size(), c.how == Save::Close ? 2u : 1u) << what;
                if (c.how == Save::Close)
                    EXPECT_EQ(DialogService::shown().back().text,
                              DocumentFile::notSavedText(file) + "\rClose it anyway and lose the changes ?")
                        << what;
                EXPECT_EQ(DialogService::shown().front().text, encodingChangeQuestion(file, TextEncoding::Windows1252))
                    << what;
                EXPECT_EQ(DialogService::shown().front().buttons, DlgButtons(mbYes | mbCancel)) << what;
            } else {
                EXPECT_TRUE(DialogService::shown().empty()) << what << ": " << DialogService::messages().join('|').toStdString();
            }
            EXPECT_TRUE(readAll(file) == (c.written ? asUtf8 : latin1)) << what << ": " << readAll(file).toHex().toStdString();
            EXPECT_EQ(window->isModified(), !c.written) << what;
            if (c.how == Save::Close)
                EXPECT_FALSE(closed) << what << ": the window stays open with its changes";
            if (c.written) {
                // UTF-8 from now on: the next edit asks nothing.
                type(window, QStringLiteral("\u2211"));
                DialogService::clearMessages();
                sendChildCommand(window, ccSave, 0, &main);
                EXPECT_TRUE(DialogService::shown().empty()) << what;
                EXPECT_TRUE(readAll(file) == QByteArray("\xE2\x88\x91") + asUtf8) << what;
            }
        }
    }
    // What the code page holds is written in it without a question.
    const QString file = typeAndSave(latin1, "txt", QStringLiteral("\u00E9\u20AC"), Save::CtrlS, mrCancel);
    EXPECT_TRUE(DialogService::shown().empty());
    EXPECT_TRUE(readAll(file) == QByteArray("\xE9\x80") + latin1);
    EXPECT_FALSE(window->isModified());
}

// A file whose code page could not be told is shown as Windows-1252 and is
// never a dead end: a character it cannot hold brings the UTF-8 question in
// words that say the code page was not known and that the file was shown,
// and is converted, as Windows-1252. Yes writes the text as it is shown in
// UTF-8, the ".bak" holding the file's bytes; Cancel, and a save the
// program makes by itself, write nothing. A short Western file may or may
// not be told for sure: either way it gets the question for what it was
// read as, and Yes writes it as shown.
TEST_F(CodeEditorEncoding, AFileWhoseCodePageIsNotKnownIsConvertedAsShownOnlyWithTheUsersWord)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *ext;
        bool surelyNotKnown;
    };
    const Case cases[] = {
        {"Vim's Greek tutor in cp737, a code page the detector does not know", vimTutor("tutor.el.cp737"), "txt",
         true},
        {"a byte Windows-1252 leaves undefined", QByteArray("abc \x81 def\n"), "txt", true},
        {"one \"\xC3\xAF\"", QByteArray("A na\xEFve approach.\n"), "txt", false},
        {"one \"\xC2\xB5\" in a JAL comment", QByteArray("-- wait 10 \xB5s\nvar byte x\n"), "jal", false},
        {"one \"\xC3\xA9\"", QByteArray("Jos\xE9\n"), "txt", false},
    };
    TextFileFormat notKnown;
    notKnown.encoding = TextEncoding::Windows1252;
    notKnown.guessedEncoding = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty()) << "scripts/install-deps.sh --test installs vim-runtime";
        const QByteArray asShown = QByteArray("\xCE\xA9") + decodeWindows1252(c.bytes).toUtf8(); // "Ω" typed
        for (const Save how : {Save::CtrlS, Save::LeaveWindow, Save::Timer}) {
            for (const int answer : {mrYes, mrCancel}) {
                if (how != Save::CtrlS && answer == mrCancel)
                    continue;
                const std::string what = "save " + std::to_string(int(how)) + ", answer " + std::to_string(answer);
                const QString file = typeAndSave(c.bytes, c.ext, QStringLiteral("\u03A9"), how, answer);
                if (how != Save::CtrlS) {
                    // Even a Yes (to a question that must not come) writes nothing.
                    EXPECT_TRUE(DialogService::shown().empty()) << what;
                    EXPECT_TRUE(readAll(file) == c.bytes) << what;
                    EXPECT_TRUE(window->isModified()) << what;
                    continue;
                }
                ASSERT_EQ(DialogService::shown().size(), 1u) << what;
                const QString asked = DialogService::shown().front().text;
                if (c.surelyNotKnown || asked.contains(QLatin1String("not known"))) {
                    EXPECT_EQ(asked, encodingChangeQuestion(file, notKnown)) << what;
                    EXPECT_TRUE(asked.contains(QLatin1String("The code page of this file is not known")));
                    EXPECT_TRUE(asked.contains(QLatin1String("converting it from Windows-1252 as it is shown")));
                } else {
                    EXPECT_EQ(asked, encodingChangeQuestion(file, TextEncoding::Windows1252)) << what;
                }
                EXPECT_EQ(DialogService::shown().front().buttons, DlgButtons(mbYes | mbCancel)) << what;
                if (answer == mrCancel) {
                    EXPECT_TRUE(readAll(file) == c.bytes) << what;
                    EXPECT_TRUE(window->isModified()) << what;
                    continue;
                }
                EXPECT_TRUE(readAll(file) == asShown) << what << ": " << readAll(file).left(60).toHex().toStdString();
                EXPECT_TRUE(readAll(file + ".bak") == c.bytes) << what;
                EXPECT_FALSE(window->isModified()) << what;
                // UTF-8 from now on: the next edit asks nothing.
                type(window, QStringLiteral("\u2211"));
                DialogService::clearMessages();
                sendChildCommand(window, ccSave, 0, &main);
                EXPECT_TRUE(DialogService::shown().empty()) << what;
                EXPECT_TRUE(readAll(file) == QByteArray("\xE2\x88\x91") + asShown) << what;
            }
        }
        // What Windows-1252 holds is written back in it: ASCII typed changes
        // only what was typed.
        const QString file = typeAndSave(c.bytes, c.ext, QStringLiteral("x"), Save::CtrlS, mrCancel);
        EXPECT_TRUE(DialogService::shown().empty());
        EXPECT_TRUE(readAll(file) == "x" + c.bytes);
    }
}

// A file in another code page (Vim's Czech and Polish tutors in cp1250, as
// Debian installs them) is shown and written in it: a letter the code page
// holds goes in without a question, and when the user converts the file to
// UTF-8 for one it lacks, every other letter is written as it was shown.
TEST_F(CodeEditorEncoding, AFileInAnotherCodePageIsWrittenInItOrConvertedAsShown)
{
    struct Case {
        const char *tutor;
        const char *utf8Version;
        const char *ownLetter;       // UTF-8; the code page holds it
        QByteArray ownLetterBytes;   // in the code page
    };
    const Case cases[] = {
        {"tutor.cs.cp1250", "tutor.cs.utf-8", "\xC5\x99", "\xF8"},  // ř
        {"tutor.pl.cp1250", "tutor.pl.utf-8", "\xC5\x82", "\xB3"},  // ł
    };
    for (const Case &c : cases) {
        const QByteArray bytes = vimTutor(c.tutor);
        const QByteArray utf8Version = vimTutor(c.utf8Version);
        ASSERT_FALSE(bytes.isEmpty() || utf8Version.isEmpty())
            << c.tutor << ": scripts/install-deps.sh --test installs vim-runtime";
        // Read straight into the editor (.txt) and through the converters (.jal).
        for (const char *ext : {"txt", "jal"}) {
            const std::string what = std::string(c.tutor) + " ." + ext;
            QString file = typeAndSave(bytes, ext, QString::fromUtf8(c.ownLetter), Save::CtrlS, mrCancel);
            EXPECT_TRUE(DialogService::shown().empty()) << what;
            EXPECT_TRUE(readAll(file) == c.ownLetterBytes + bytes) << what;
            EXPECT_FALSE(window->isModified()) << what;

            file = typeAndSave(bytes, ext, QStringLiteral("\u03A9"), Save::CtrlS, mrYes);  // "Ω"
            ASSERT_EQ(DialogService::shown().size(), 1u) << what;
            TextFileFormat cp1250;
            cp1250.encoding = TextEncoding::CodePage;
            cp1250.codePage = "windows-1250";
            EXPECT_EQ(DialogService::shown().front().text, encodingChangeQuestion(file, cp1250)) << what;
            EXPECT_TRUE(readAll(file) == QByteArray("\xCE\xA9") + utf8Version) << what;
            EXPECT_TRUE(readAll(file + ".bak") == bytes) << what;
        }
    }
}
