// Text files come back from the code editor as they were read: opened as C,
// JAL, Python and assembler, a key typed and taken back, saved, every byte
// is the same (mixed and lone line ends, NULs, byte-order marks, UTF-16,
// Latin-1, real files that Debian packages install). An edit changes only
// what was typed, Enter inserts the file's own line end, and a file whose
// bytes the editor cannot hold opens read-only and says why.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/common/test_support.h"
#include "tests/editor/window/code_editor_window_fixture.h"
#include "editor/document_converters.h"
#include "editor/window/code_editor_window.h"
#include "jal/compile/jal_compile_progress_window.h"
#include "jal/scanner/jal_scanner.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"

using namespace zorvo;

using testsupport::fixture;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The editors that read a file differently: as it is (C), through the JAL
// macro converter, through the script-section converter (Python), and as
// lines for an assembler listing.
const char *const kExtensions[] = {"c", "jal", "py", "asm"};

struct Shape {
    const char *fixture;
    int markSize;     // bytes of the byte-order mark, before which nothing is typed
    QByteArray z;     // "z" in the file's encoding
    QByteArray enter; // what Enter inserts
};

const Shape kShapes[] = {
    {"text/mixed_line_ends.h", 0, "z", "\r\n"},
    {"text/lone_cr.sh", 0, "z", "\n"},
    {"text/first_cr.sh", 0, "z", "\r"},
    {"text/only_lf.txt", 0, "z", "\n"},
    {"text/only_crlf.txt", 0, "z", "\r\n"},
    {"text/lf_cr.txt", 0, "z", "\n"},
    {"text/cr_cr_lf.txt", 0, "z", "\r"},
    {"text/nul_inside.txt", 0, "z", "\n"},
    {"text/two_boms.txt", 3, "z", "\r\n"},
    {"text/utf16le_crlf.xml", 2, QByteArray("z\0", 2), QByteArray("\r\0\n\0", 4)},
    {"text/utf16be_crlf.xml", 2, QByteArray("\0z", 2), QByteArray("\0\r\0\n", 4)},
    {"text/latin1_crlf.txt", 0, "z", "\r\n"},
};

struct CodeEditorRoundTrip : editortest::CodeEditorWindowFixture
{
    // The file under a name of the given kind in the temporary folder.
    QString copy(const QByteArray &bytes, const QString &ext)
    {
        const QString file = dir.filePath("doc." + ext);
        QFile::remove(file);
        QFile::remove(file + ".bak");
        EXPECT_TRUE(writeAll(file, bytes));
        return file;
    }
    static void press(CodeEditorWindow *w, Qt::Key key)
    {
        QTest::keyClick(w->textEdit, key);
    }
    // Opens, types a key and takes it back, saves: the file must be as it was.
    void expectUneditedSaveKeepsBytes(const QByteArray &bytes, const QString &ext, const std::string &what)
    {
        const QString file = copy(bytes, ext);
        DialogService::clearMessages();
        CodeEditorWindow *w = open(file);
        EXPECT_TRUE(DialogService::messages().isEmpty()) << what << ": " << DialogService::messages().join('|').toStdString();
        EXPECT_FALSE(w->textEdit->isReadOnly()) << what;
        w->textEdit->setCursorPosition(0, 0);
        press(w, Qt::Key_X);
        press(w, Qt::Key_Backspace);
        EXPECT_TRUE(w->isModified()) << what;
        w->saveFile(w->fileName);
        EXPECT_FALSE(w->isModified()) << what;
        EXPECT_TRUE(readAll(file) == bytes) << what << ": " << readAll(file).toHex().toStdString();
    }
};

} // namespace

TEST_F(CodeEditorRoundTrip, EveryShapeComesBackByteForByteInEveryEditor)
{
    for (const Shape &shape : kShapes) {
        const QByteArray bytes = readAll(fixture(shape.fixture));
        ASSERT_FALSE(bytes.isEmpty()) << shape.fixture;
        for (const char *ext : kExtensions)
            expectUneditedSaveKeepsBytes(bytes, ext, std::string(shape.fixture) + " as ." + ext);
    }
}

TEST_F(CodeEditorRoundTrip, AnEditChangesOnlyWhatWasTypedAndEnterInsertsTheFilesLineEnd)
{
    for (const Shape &shape : kShapes) {
        const QByteArray bytes = readAll(fixture(shape.fixture));
        for (const char *ext : kExtensions) {
            const std::string what = std::string(shape.fixture) + " as ." + ext;
            const QString file = copy(bytes, ext);
            CodeEditorWindow *w = open(file);
            w->textEdit->setCursorPosition(0, 0);
            press(w, Qt::Key_Z);
            w->saveFile(w->fileName);
            QByteArray expected = bytes;
            EXPECT_TRUE(readAll(file) == expected.insert(shape.markSize, shape.z))
                << what << ": " << readAll(file).toHex().toStdString();
            press(w, Qt::Key_Backspace);
            press(w, Qt::Key_Return);
            w->saveFile(w->fileName);
            expected = bytes;
            EXPECT_TRUE(readAll(file) == expected.insert(shape.markSize, shape.enter))
                << what << ": " << readAll(file).toHex().toStdString();
        }
    }
}

TEST_F(CodeEditorRoundTrip, CtrlEndReachesTheLineAfterTheFinalLineEndWhichStaysAsRead)
{
    // What is typed after Ctrl+End starts a new line when the file ends with
    // a line end, and the file still ends with that line end; a file without
    // one is typed on at its last line and still ends without.
    const struct {
        QByteArray bytes;
        QByteArray typed; // the file after Ctrl+End, "x" and a save
    } cases[] = {
        {"a = 1\nb = 2\n", "a = 1\nb = 2\nx\n"},
        {"a = 1\r\nb = 2\r\n", "a = 1\r\nb = 2\r\nx\r\n"},
        {"a = 1\nb = 2", "a = 1\nb = 2x"},
        {"a = 1\nb = 2\n\n", "a = 1\nb = 2\n\nx\n"},
    };
    for (const auto &c : cases) {
        for (const char *ext : kExtensions) {
            const std::string what = c.bytes.toHex().toStdString() + " as ." + ext;
            const QString file = copy(c.bytes, ext);
            CodeEditorWindow *w = open(file);
            QTest::keyClick(w->textEdit, Qt::Key_End, Qt::ControlModifier);
            int line = -1, index = -1;
            w->textEdit->getCursorPosition(&line, &index);
            EXPECT_EQ(line, c.bytes.count('\n')) << what;
            EXPECT_EQ(index, c.bytes.endsWith('\n') ? 0 : 5) << what;
            press(w, Qt::Key_X);
            w->saveFile(w->fileName);
            EXPECT_TRUE(readAll(file) == c.typed) << what << ": " << readAll(file).toHex().toStdString();
            press(w, Qt::Key_Backspace);
            w->saveFile(w->fileName);
            EXPECT_TRUE(readAll(file) == c.bytes) << what << ": " << readAll(file).toHex().toStdString();
        }
    }
}

TEST_F(CodeEditorRoundTrip, RealFilesThatDebianPackagesInstallComeBackByteForByte)
{
    const char *const files[] = {
        // UTF-16 with a byte-order mark and CR LF (libxml-libxml-perl).
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-1.html",
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-2.html",
        "/usr/share/doc/libxml-libxml-perl/examples/utf-16-2.xml",
        // PIC headers and a linker script (gputils).
        "/usr/share/gputils/header/p16f84a.inc",
        "/usr/share/gputils/header/p10f322.inc",
        "/usr/share/gputils/lkr/16f84a_g.lkr",
        // A C header (zlib1g-dev), a Makefile and a shell script (golang-1.19-src).
        "/usr/include/zlib.h",
        "/usr/share/go-1.19/src/cmd/vendor/golang.org/x/arch/x86/x86asm/Makefile",
        "/usr/share/go-1.19/misc/ios/clangwrap.sh",
    };
    for (const char *path : files) {
        const QByteArray bytes = readAll(QString::fromUtf8(path));
        ASSERT_FALSE(bytes.isEmpty()) << path << " is missing: scripts/install-deps.sh --test installs it";
        for (const char *ext : kExtensions)
            expectUneditedSaveKeepsBytes(bytes, ext, std::string(path) + " as ." + ext);
    }
}

TEST_F(CodeEditorRoundTrip, BytesTheEditorCannotHoldOpenReadOnlyAndSayWhy)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        // UTF-16 with a lone surrogate, and with an odd byte at its end.
        {"a lone surrogate", QByteArray("\xFF\xFE" "a\0\0\xD8" "b\0", 8), "UTF-16"},
        {"an odd byte", QByteArray("\xFE\xFF\0a\0\n\0", 7), "UTF-16"},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.what;
        for (const char *ext : {"c", "jal", "asm", "qzt"}) {
            const std::string what = std::string(c.what) + " as ." + ext;
            const QString file = copy(c.bytes, ext);
            DialogService::clearMessages();
            CodeEditorWindow *w = open(file);
            EXPECT_TRUE(w->textEdit->isReadOnly()) << what;
            // Said once the window stands in front.
            QCoreApplication::processEvents();
            ASSERT_EQ(DialogService::messages().size(), 1) << what;
            EXPECT_TRUE(DialogService::messages().first().contains(file)) << what;
            EXPECT_TRUE(DialogService::messages().first().contains(c.reason)) << what;
            // The stray key and the save on leaving the tab change nothing.
            press(w, Qt::Key_X);
            w->textEdit->setModified(true);
            w->saveFile(w->fileName);
            EXPECT_TRUE(readAll(file) == c.bytes) << what;
        }
    }
}

// NULs and control bytes come back from the editor as they were read: such a
// file opens editable, and an edit changes only what was edited.
TEST_F(CodeEditorRoundTrip, NulsAndControlBytesOpenEditableAndComeBackTheSame)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        // A diagram palette opened through File > New/Open.
        {"a palette", readAll(fixture("text/palette.qzt"))},
        {"one NUL in a short text", QByteArray("ab\0cd\n", 6)},
        {"a few control bytes", "\x01\x02x\x1b\x7f\x10\n"},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.what;
        for (const char *ext : {"c", "txt", "qzt"}) {
            const std::string what = std::string(c.what) + " as ." + ext;
            const QString file = copy(c.bytes, ext);
            DialogService::clearMessages();
            CodeEditorWindow *w = open(file);
            EXPECT_FALSE(w->textEdit->isReadOnly()) << what;
            EXPECT_TRUE(DialogService::messages().isEmpty()) << what;
            w->textEdit->setCursorPosition(0, 0);
            w->textEdit->insert("Z");
            w->saveFile(w->fileName);
            EXPECT_TRUE(readAll(file) == "Z" + c.bytes) << what;
        }
    }
}
