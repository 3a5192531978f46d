// The hex editor window as a user drives it: opening, the status bar and its
// clicks, the value panel, find, replace, go to, saving, the shared settings
// and the tree's "Open in HEX editor".
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/write_failure_log.h"
#include "shell/child/template_child_window.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/common/write_fault.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/hex/hex_editor_window.h"
#include "tools/hex/hex_find_dialogs.h"
#include "tools/hex/hex_options_dialog.h"
#include "tools/hex/hex_view.h"

using namespace zorvo;

namespace {

// Tries the two places where 64-bit Debian-style systems keep zlib and returns the first that
// exists, or a null string when neither does. The test that searches it checks for that and skips
// itself, since the file comes from the machine and not from the test folder.
QString zlibLibraryPath()
{
    for (const char *p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"})
        if (QFile::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return {};
}

// Offsets of up to `limit` matches of `pattern` in `file`, in file order, as an independent
// reference for the editor's own search. `pattern` is a regular expression, so a literal dot has
// to be escaped; `perl` selects the Perl syntax, needed for escapes such as \x00.
QList<qint64> grepByteOffsets(const QString &file, const QString &pattern, bool perl, int limit)
{
    QProcess grep;
    // With -o and -b grep prints "offset:match" for each match, counted in bytes; -a and -U make
    // it treat a binary file as plain, unconverted text.
    grep.start(QStringLiteral("grep"), {perl ? QStringLiteral("-obUaP") : QStringLiteral("-obUa"), pattern, file});
    grep.waitForFinished(60000);
    QList<qint64> out;
    for (const QByteArray &line : grep.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        // The match itself may hold a colon, so the line is cut at the first one: "120:a:b" gives
        // 120.
        out << line.left(line.indexOf(':')).toLongLong();
        if (out.size() >= limit)
            break;
    }
    return out;
}

// Drives one window on files in a temporary folder. Dialogs are answered by hooks and queued
// answers, and the settings go to an ini file in the same folder, so a test neither waits for a
// user nor touches the user's own settings.
class HexWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<HexEditorWindow> w;

    void SetUp() override
    {
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        settingsPath = dir.filePath("zorvo.ini");
        hexDialogHooks() = HexDialogHooks();
    }
    // The window goes first, while the settings path and the dialog test mode it was created under
    // still hold. The hooks must be cleared as well: they are global, and some capture locals of
    // the test body by reference, which are gone by now.
    void TearDown() override
    {
        w.reset();
        hexDialogHooks() = HexDialogHooks();
        hexOptionsDialogHook() = nullptr;
        DialogService::resetTestHooks();
        settingsPath.clear();
    }
    // Opens `path` in a new window owned by `w`, so the pointer returned is good until the next
    // open() or the end of the test. The new window is built before the assignment destroys the
    // previous one, and the file is opened after that.
    HexEditorWindow *open(const QString &path)
    {
        w = std::make_unique<HexEditorWindow>();
        w->openFile(path);
        return w.get();
    }
    QString file(const QString &name, const QByteArray &content)
    {
        const QString p = dir.filePath(name);
        testsupport::writeAll(p, content);
        return p;
    }
    // Text of a status bar panel: 0 is the edit mode, 1 the saved state, 2 insert or overwrite, 3
    // the position and 4 the selection. `n` isn't checked against the number of panels.
    QString panel(int n) const { return w->statusBar->panels[size_t(n)].text; }
    // Runs the Find command with the dialog filled in by a hook. The partially checked default
    // lets the entry decide how it is read: "7f 45 4C 46" is taken as bytes, "deflate 1.2" as
    // text. Checked forces text.
    void find(const QString &text, Qt::CheckState isText = Qt::PartiallyChecked, bool ignoreCase = false)
    {
        // Captured by value, because the hook stays installed after this function has returned and
        // its arguments are gone.
        hexDialogHooks().find = [=](HexFindDialog &d) {
            d.findEdit->setText(text);
            d.textCheck->setCheckState(isText);
            d.ignoreCaseCheck->setChecked(ignoreCase);
            // Accepts only if the user could have pressed the button, so an entry the dialog turns
            // down ends as a cancel and not as a search.
            return d.findButton->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        sendChildCommand(w.get(), ccFind, 0, nullptr);
    }
    // Like find(), but it presses the dialog's real button, so the dialog itself sets the result
    // that tells one replacement from all. A click on a disabled button does nothing in Qt, and
    // the result then stays as it was.
    void replace(const QString &findText, const QString &replaceText, bool all)
    {
        hexDialogHooks().replace = [=](HexReplaceDialog &d) {
            d.findEdit->setText(findText);
            d.replaceEdit->setText(replaceText);
            d.findTextCheck->setCheckState(Qt::PartiallyChecked);
            d.replaceTextCheck->setCheckState(Qt::PartiallyChecked);
            (all ? d.replaceAllButton : d.replaceButton)->click();
            return d.result();
        };
        sendChildCommand(w.get(), ccReplace, 0, nullptr);
    }
    // Clicks the mode panel. It counts on the window being read-only, which is how an existing
    // file opens.
    void editable() { w->statusPanelClicked(0); }
};

// In the read-only view the saved state and the insert mode have no meaning, so panels 1 and 2
// stay empty until the window is switched to editing. The insert mode is then changed both ways it
// can be: by its panel and by the Insert key.
TEST_F(HexWindowTest, AnExistingFileOpensReadOnlyUnderItsExactName)
{
    const QString p = file("Mixed Case.BIN", QByteArray("\x01\x02\x03", 3));
    open(p);
    EXPECT_EQ(w->fileName, p);
    EXPECT_EQ(w->kind, ItemKind::HexEditor);
    EXPECT_EQ(w->childType, ctHexEditor);
    EXPECT_TRUE(w->hexEdit->readOnlyView());
    EXPECT_EQ(panel(0), QStringLiteral("ReadOnly"));
    EXPECT_EQ(panel(1), QString());
    EXPECT_EQ(panel(2), QString());
    EXPECT_EQ(panel(3), QStringLiteral("Pos: 0x00000000"));
    EXPECT_EQ(panel(4), QString());
    EXPECT_EQ(w->statusBar->panelColor(0), clLime);

    editable();
    EXPECT_EQ(panel(0), QStringLiteral("Edit"));
    EXPECT_EQ(panel(1), QStringLiteral("Saved"));
    EXPECT_EQ(panel(2), QStringLiteral("Overwrite"));
    EXPECT_EQ(w->statusBar->panelColor(0), clRed);
    w->statusPanelClicked(2);
    EXPECT_EQ(panel(2), QStringLiteral("Insert"));
    QTest::keyClick(w->hexEdit, Qt::Key_Insert);
    EXPECT_EQ(panel(2), QStringLiteral("Overwrite"));

    w->hexEdit->setCursorPosition(1);
    w->hexEdit->extendSelectionTo(2);
    // With a selection the position panel shows its start, 1, though the selection was extended to
    // 2. Both ends in the selection panel are inclusive: 1-2 covers two bytes.
    EXPECT_EQ(panel(3), QStringLiteral("Pos: 0x00000001"));
    EXPECT_EQ(panel(4), QStringLiteral("Sel: 0x00000001-0x00000002"));
}

// `ReadOnly` belongs to the window and is set before the file is opened; it is a separate thing
// from the view's read-only mode, which a click can normally leave. With it set the click brings a
// message and the view stays as it is.
TEST_F(HexWindowTest, PanelZeroIsRefusedWhenTheFileIsShownElsewhere)
{
    const QString p = file("a.bin", "abc");
    w = std::make_unique<HexEditorWindow>();
    w->ReadOnly = true;
    w->openFile(p);
    w->show();
    // A real mouse click near the left edge, inside panel 0, rather than a call to
    // statusPanelClicked(). The window has to be shown first so that the bar is laid out.
    QTest::mouseClick(w->statusBar, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(DialogService::messages(),
              QStringList{"This file cann't be edited\nProbably because it's already shown in another view"});
    EXPECT_TRUE(w->hexEdit->readOnlyView());
}

// Rows come in groups of three for 8, 16 and 32 bits, with an empty row between groups. Within a
// group the same bits are read as unsigned, as sign and magnitude, and as two's complement. Values
// are big-endian, and a group has no text if the selection is too short for one whole value.
TEST_F(HexWindowTest, TheValuePanelDecodesTheFirstFourSelectedBytes)
{
    // Take ff fe. As bytes: 255 254, then -127 -126 (top bit as sign, the other seven as
    // magnitude), then -1 -2. As the pair 0xfffe: 65534, -32766 and -2. In 80 00 00 00 the
    // magnitude is zero, so the second reading gives 0 and not -0.
    struct Case {
        QByteArray bytes;
        QStringList rows;
    } cases[] = {
        {QByteArray("\xff\xfe", 2),
         {"255  254  ", "-127  -126  ", "-1  -2  ", "", "65534  ", "-32766  ", "-2  ", "", "", "", ""}},
        {QByteArray("\x80\0\0\0", 4),
         {"128  0  0  0  ", "0  0  0  0  ", "-128  0  0  0  ", "", "32768  0  ", "0  0  ", "-32768  0  ", "",
          "2147483648  ", "0  ", "-2147483648  "}},
        {QByteArray("\x01\x02\x03", 3),
         {"1  2  3  ", "1  2  3  ", "1  2  3  ", "", "258  ", "258  ", "258  ", "", "", "", ""}},
        {QByteArray("\x00\x00\x01\x00\x07", 5),
         {"0  0  1  0  ", "0  0  1  0  ", "0  0  1  0  ", "", "0  256  ", "0  256  ", "0  256  ", "", "256  ",
          "256  ", "256  "}},
    };
    for (const Case &c : cases) {
        // A foreign byte on either side shows a decoder that starts too early or reads past the
        // selection. For 01 02 03, taking in the 0x66 would add a second pair, 0x0366, and the row
        // would read "258  870  ".
        open(file("v.bin", QByteArray("\x55") + c.bytes + QByteArray("\x66")));
        w->hexEdit->setCursorPosition(1);
        // The data starts at offset 1 and the end is inclusive, so the last selected offset equals
        // the number of bytes.
        w->hexEdit->extendSelectionTo(c.bytes.size());
        QStringList rows;
        for (int r = 0; r < 11; ++r)
            rows << w->valueGrid->item(r, 1)->text();
        EXPECT_EQ(rows, c.rows) << c.bytes.toHex().constData();
        EXPECT_EQ(w->valueGrid->item(1, 0)->text(), QStringLiteral("signed 8 bit"));
    }
}

// The library is searched with both the editor and grep, so the expected offsets hold for whatever
// zlib build is installed.
TEST_F(HexWindowTest, FindsInARealBinaryAndWalksMatchesWithF3)
{
    const QString lib = zlibLibraryPath();
    if (lib.isEmpty())
        GTEST_SKIP() << "libz.so.1 not installed";
    open(lib);
    EXPECT_TRUE(w->hexEdit->readOnlyView());
    // The four bytes that start an ELF file, in mixed case. They are found at offset 0, and the
    // cursor ends on the last byte of the match, 3.
    find(QStringLiteral("7f 45 4C 46"));
    EXPECT_FALSE(w->findRequest.isText);
    EXPECT_EQ(w->hexEdit->selectionStart(), 0);
    EXPECT_EQ(w->hexEdit->selectionEnd(), 3);
    EXPECT_EQ(w->hexEdit->cursorPosition(), 3);

    // The dot is escaped for grep alone; the editor's search takes the text literally.
    const QList<qint64> deflate = grepByteOffsets(lib, QStringLiteral("deflate 1\\.2"), false, 1);
    ASSERT_FALSE(deflate.isEmpty());
    find(QStringLiteral("deflate 1.2"));
    EXPECT_TRUE(w->findRequest.isText);
    EXPECT_EQ(w->hexEdit->selectionStart(), deflate.first());
    EXPECT_EQ(w->hexEdit->selectionCount(), 11);

    const QList<qint64> zeros = grepByteOffsets(lib, QStringLiteral("\\x00"), true, 20);
    ASSERT_EQ(zeros.size(), 20);
    // The last match left the cursor well inside the file. Back at 0, the walk begins with the
    // file's first zero byte, as grep's list does.
    w->hexEdit->setCursorPosition(0);
    find(QStringLiteral("00"));
    QList<qint64> walked{w->hexEdit->selectionStart()};
    w->show();
    w->hexEdit->setFocus();
    // The find above gave the first entry, so nineteen F3 presses make up the twenty. Neighbouring
    // zeros count as separate matches, so F3 must advance by a single byte there and not skip a
    // run.
    while (walked.size() < 20) {
        QTest::keyClick(w->hexEdit, Qt::Key_F3);
        walked << w->hexEdit->selectionStart();
    }
    EXPECT_EQ(walked, zeros);
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // Bytes per unit 2 refuses a search of odd length.
    w->hexEdit->setBytesPerUnit(2);
    find(QStringLiteral("41"));
    EXPECT_EQ(DialogService::messages(), QStringList{"Size of data to search for must be a multiple of Bytes per unit"});
}

// The upper-case "ABC" stands at 5, but ignoring case the search stops at "abc" at 2. The stored
// request is then loaded into a new dialog, which must show the same text and both check states
// again.
TEST_F(HexWindowTest, FindDialogKeepsTheRequest)
{
    open(file("t.bin", "xxabcABC"));
    find(QStringLiteral("ABC"), Qt::Checked, true);
    EXPECT_EQ(w->hexEdit->selectionStart(), 2);
    HexFindDialog d;
    d.setRequest(w->findRequest);
    EXPECT_EQ(d.textCheck->checkState(), Qt::Checked);
    EXPECT_TRUE(d.ignoreCaseCheck->isChecked());
    EXPECT_EQ(d.findEdit->text(), QStringLiteral("ABC"));
    d.findEdit->clear();
    EXPECT_FALSE(d.findButton->isEnabled());

    HexReplaceDialog r;
    // A replacement alone enables nothing: the buttons depend on the text to find. The reverse is
    // allowed, as an empty replacement deletes the matches.
    r.replaceEdit->setText(QStringLiteral("x"));
    EXPECT_FALSE(r.replaceButton->isEnabled());
    EXPECT_FALSE(r.replaceAllButton->isEnabled());
    r.findEdit->setText(QStringLiteral(" "));
    EXPECT_TRUE(r.replaceAllButton->isEnabled());
    HexReplaceRequest req;
    r.takeRequest(req);
    EXPECT_TRUE(req.findIsText); // blanks only count as text

    // From the start, so that "No match found." speaks for the whole file and not just for the
    // part after the cursor.
    w->hexEdit->setCursorPosition(0);
    find(QStringLiteral("zz"));
    EXPECT_EQ(DialogService::messages(), QStringList{"No match found."});
}

// With 300 bytes the valid offsets are 0 to 299, and a target outside is moved to the nearest end:
// 2-5 gives 0, and 250+0x100 = 506 gives 299. "!" counts back from the last byte, "$" marks
// hexadecimal ($10 is 16) and "%" binary (%11 is 3). An entry that can't be read gives an error
// box and leaves the cursor.
TEST_F(HexWindowTest, GoToMovesWithinTheData)
{
    open(file("g.bin", QByteArray(300, 'g')));
    struct Case {
        qint64 from;
        const char *entry;
        qint64 to;
        bool error;
    } cases[] = {
        {100, "!0", 299, false}, {2, "-5", 0, false}, {250, "+0x100", 299, false},
        {7, "0x1G", 7, true},    {7, "$10", 16, false}, {7, "%11", 3, false},
    };
    for (const Case &c : cases) {
        DialogService::clearMessages();
        w->hexEdit->setCursorPosition(c.from);
        DialogService::queueInput(QString::fromLatin1(c.entry));
        sendChildCommand(w.get(), ccGoTo, 0, nullptr);
        EXPECT_EQ(w->hexEdit->cursorPosition(), c.to) << c.entry;
        int boxes = 0;
        // The prompt for the offset is recorded among the shown dialogs too, so it is left out of
        // the count and an error box is what remains.
        for (const ShownDialog &d : DialogService::shown())
            boxes += d.kind != ShownDialog::Input;
        EXPECT_EQ(boxes, c.error ? 1 : 0) << c.entry;
        // The entry is kept as typed, even the one that was refused. A new window starts with its
        // own default and not with the last entry made here.
        EXPECT_EQ(w->gotoText, QString::fromLatin1(c.entry));
    }
    HexEditorWindow fresh;
    EXPECT_EQ(fresh.gotoText, QStringLiteral("+0x100"));
}

TEST_F(HexWindowTest, ReplaceAndReplaceAll)
{
    open(file("r.bin", "a--b--c"));
    CommandSet commands;
    w->getCommands(commands);
    EXPECT_FALSE(commands.test(ccReplace)); // not in the read-only view
    editable();
    replace(QStringLiteral("--"), QString(), true);
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("abc"));
    EXPECT_EQ(DialogService::messages(), QStringList{"2 replacemets."});
    // One undo takes back both replacements: Replace all is a single step in the history.
    sendChildCommand(w.get(), ccUndo, 0, nullptr);
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("a--b--c"));

    DialogService::clearMessages();
    w->hexEdit->setCursorPosition(0);
    // Hex digits in either case: 2d 2D is "--" and 58 is "X". Replacing a single match goes
    // without a message, unlike Replace all, which reports its count.
    replace(QStringLiteral("2d 2D"), QStringLiteral("58"), false);
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("aXb--c"));
    EXPECT_TRUE(DialogService::messages().isEmpty());

    replace(QStringLiteral("zz"), QStringLiteral("y"), true);
    EXPECT_EQ(DialogService::messages(), QStringList{"No match found."});
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("aXb--c"));
}

// With the size fixed, anything that would change the length is refused: "stu" to "q", insert mode
// and deleting a selection. A replacement of equal length still goes through.
TEST_F(HexWindowTest, FixedFileSizeRefusesChangesOfLength)
{
    open(file("f.bin", "stustu"));
    editable();
    w->hexEdit->applyPropertyList({"NoSizeChange=True"});
    replace(QStringLiteral("stu"), QStringLiteral("q"), true);
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("stustu"));
    EXPECT_EQ(DialogService::messages().size(), 1);
    EXPECT_FALSE(w->hexEdit->setInsertMode(true));
    w->hexEdit->selectAll();
    EXPECT_FALSE(w->hexEdit->deleteSelection());
    replace(QStringLiteral("stu"), QStringLiteral("xyz"), true);
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("xyzxyz"));
}

// Opening a name that doesn't exist is no error: the window holds an empty, unmodified document.
// With nothing to save, search or select, those commands are off, and the file appears on disk
// with the first save.
TEST_F(HexWindowTest, AMissingNameGivesAnEmptyDocumentSavedWithoutBackup)
{
    const QString p = dir.filePath("new.hex");
    open(p);
    EXPECT_EQ(w->hexEdit->dataSize(), 0);
    EXPECT_FALSE(w->hexEdit->isModified());
    CommandSet commands;
    w->getCommands(commands);
    EXPECT_FALSE(commands.test(ccSave));
    EXPECT_FALSE(commands.test(ccFind));
    EXPECT_FALSE(commands.test(ccSelectAll));
    for (int never : {18, 19, 101, 102, 103})
        EXPECT_FALSE(commands.test(size_t(never))) << never;
    w->hexEdit->setReadOnlyView(false);
    w->show();
    w->hexEdit->setFocus();
    // Two typed digits make one byte, so 4142 becomes 0x41 0x42, "AB". The document is empty, so
    // the bytes are added at its end.
    QTest::keyClicks(w->hexEdit, QStringLiteral("4142"));
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("AB"));
    EXPECT_EQ(panel(1), QStringLiteral("Modified"));
    sendChildCommand(w.get(), ccSave, 0, nullptr);
    EXPECT_EQ(testsupport::readAll(p), QByteArray("AB"));
    // A backup holds the file a save replaces, and here there was none.
    EXPECT_FALSE(QFile::exists(dir.filePath("new.hex.bak")));
    EXPECT_EQ(panel(1), QStringLiteral("Saved"));
}

TEST_F(HexWindowTest, SavingKeepsABackupAndAFailedSaveKeepsEverything)
{
    const QString p = file("data.dat", "0123456789");
    open(p);
    editable();
    w->hexEdit->setCursorPosition(2);
    // Nothing is selected, so the bytes are inserted at offset 2 and none are overwritten.
    w->hexEdit->replaceSelection("zz");
    w->saveFile(w->fileName);
    EXPECT_EQ(testsupport::readAll(dir.filePath("data.dat.bak")), QByteArray("0123456789"));
    EXPECT_EQ(testsupport::readAll(p), QByteArray("01zz23456789"));

    // Another backup extension from the options.
    w->hexEdit->applyPropertyList({"BackupExtension=.old"});
    w->hexEdit->replaceSelection("y");
    w->saveFile(w->fileName);
    // The backup is the result of the first save, not the file as first opened: a backup is one
    // save behind the file.
    EXPECT_EQ(testsupport::readAll(dir.filePath("data.dat.old")), QByteArray("01zz23456789"));

    // A folder that cannot be written: the message, and nothing changes.
    QDir(dir.path()).mkdir("locked");
    const QString locked = dir.filePath("locked/l.dat");
    testsupport::writeAll(locked, "LLLL");
    open(locked);
    editable();
    w->hexEdit->replaceSelection("x");
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(dir.filePath("locked/probe"));
    // Permission bits don't stop root, so whether the folder is really closed to this process is
    // found by trying to create a file in it.
    const bool folderWritable = probe.open(QIODevice::WriteOnly);
    probe.remove();
    // Where the original bytes can be read after the failed save: under the old name, or in the
    // moved folder.
    QString kept = locked;
    if (folderWritable) {
        // Root writes into read-only folders: the folder moves away instead,
        // so that the name cannot be written either.
        QFile::setPermissions(dir.filePath("locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir(dir.path()).rename("locked", "moved"));
        kept = dir.filePath("moved/l.dat");
    }
    DialogService::clearMessages();
    w->saveFile(w->fileName);
    // Given back before the checks, so that the temporary folder can be emptied and removed at the
    // end. If the folder was moved away, the name no longer exists and the call merely fails.
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(w->lastSaveOk());
    EXPECT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().value(0).startsWith("Could not save " + locked));
    EXPECT_TRUE(w->hexEdit->isModified());
    EXPECT_EQ(testsupport::readAll(kept), QByteArray("LLLL"));
    EXPECT_EQ(w->hexEdit->document().readAll(), QByteArray("xLLLL"));
    EXPECT_FALSE(QFile::exists(dir.filePath("locked/l.dat.bak")));
}

// The backup's name is the whole file name plus the extension, so led.bin gets led.bin.bak and
// led.hex gets led.hex.bak. Replacing the ending would send both to led.bak. A setting without a
// dot gets one: "sav" gives led.bin.sav.
TEST_F(HexWindowTest, FilesThatShareTheirBaseNameKeepABackupEach)
{
    const struct
    {
        const char *setting; // "Backup file extension" of the options
        const char *ending;  // what follows the whole file name
    } cases[] = {{".bak", ".bak"}, {".old", ".old"}, {"sav", ".sav"}, {"", ".bak"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("extension \"") + c.setting + "\"");
        // The third file bears the very name that a replaced ending would produce, so such a
        // backup would also destroy a file of the user's. Its own backup is led.bak.bak.
        const QStringList names = {"led.bin", "led.hex", QStringLiteral("led") + QLatin1String(c.ending)};
        for (const QString &name : names) {
            // The content is the file's own name, so a backup taken from the wrong file shows.
            file(name, name.toUtf8());
            // The ending .bak comes up in two rounds; without this, a backup from the earlier one
            // could pass for a new one.
            QFile::remove(dir.filePath(name + QLatin1String(c.ending)));
        }
        for (const QString &name : names) {
            open(dir.filePath(name));
            editable();
            w->hexEdit->applyPropertyList({QStringLiteral("BackupExtension=") + QLatin1String(c.setting)});
            w->hexEdit->setCursorPosition(0);
            w->hexEdit->replaceSelection("X");
            w->saveFile(w->fileName);
            ASSERT_TRUE(w->lastSaveOk());
        }
        // Checked after all three saves, because a later save could have overwritten an earlier
        // file's backup.
        for (const QString &name : names) {
            EXPECT_EQ(testsupport::readAll(dir.filePath(name)), "X" + name.toUtf8()) << name.toStdString();
            EXPECT_EQ(testsupport::readAll(dir.filePath(name + QLatin1String(c.ending))), name.toUtf8())
                << name.toStdString();
        }
    }
}

// The original and its folder entry stay untouched, hence no backup for it, and the edit goes to
// the new file. From then on the window belongs to that file: name, title, requested file and
// saved state all follow.
TEST_F(HexWindowTest, SaveAsWritesOnlyTheChosenFileAndShowsIt)
{
    const QString p = file("orig.bin", "original");
    const QString other = dir.filePath("copy.hex");
    open(p);
    editable();
    w->hexEdit->replaceSelection("X");
    hexDialogHooks().saveAs = [&](const QString &proposed) {
        EXPECT_EQ(proposed, p);
        return other;
    };
    sendChildCommand(w.get(), ccSaveAs, 0, nullptr);
    EXPECT_EQ(testsupport::readAll(p), QByteArray("original"));
    EXPECT_FALSE(QFile::exists(dir.filePath("orig.bin.bak")));
    EXPECT_EQ(testsupport::readAll(other), QByteArray("Xoriginal"));
    EXPECT_EQ(w->fileName, other);
    EXPECT_TRUE(w->windowTitle().startsWith("copy.hex"));
    EXPECT_EQ(w->requestFile, other);
    EXPECT_FALSE(w->hexEdit->isModified());

    // Onto its own name it is an ordinary save (with the backup).
    w->hexEdit->setCursorPosition(0);
    w->hexEdit->replaceSelection("Y");
    // The first hook expects orig.bin as the proposed name. The window now proposes copy.hex, so a
    // new hook is needed.
    hexDialogHooks().saveAs = [&](const QString &) { return other; };
    sendChildCommand(w.get(), ccSaveAs, 0, nullptr);
    EXPECT_EQ(testsupport::readAll(other), QByteArray("YXoriginal"));
    EXPECT_EQ(testsupport::readAll(dir.filePath("copy.hex.bak")), QByteArray("Xoriginal"));
}

// Yes saves before closeQuery() returns true, so the file already holds the edit when the window
// is allowed to close. The question is asked once.
TEST_F(HexWindowTest, ClosingAsksAndSavesOnYes)
{
    const QString p = file("c.bin", "abc");
    open(p);
    editable();
    w->hexEdit->replaceSelection("Z");
    DialogService::queueAnswer(mrYes);
    EXPECT_TRUE(w->closeQuery());
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text, "HEX Editor, save changes ?\n" + p);
    EXPECT_EQ(testsupport::readAll(p), QByteArray("Zabc"));
}

TEST_F(HexWindowTest, SettingsAreSharedThroughTheSettingsFile)
{
    open(file("s.bin", "abc"));
    // A change in the panel reaches both the view and the settings file at once, with no save
    // command in between.
    w->bytesPerRowSpin->setValue(12);
    EXPECT_EQ(w->hexEdit->bytesPerRow(), 12);
    IniFile ini(settingsPath);
    EXPECT_EQ(ini.readString("HexEditor", "BytesPerRow", ""), QStringLiteral("12"));
    EXPECT_EQ(ini.readString("HexEditor", "OffsetFormat", ""), QStringLiteral("-!10:0x|"));

    // Another window in edit mode takes the settings but keeps its own mode.
    auto other = std::make_unique<HexEditorWindow>();
    other->openFile(dir.filePath("s.bin"));
    EXPECT_EQ(other->hexEdit->bytesPerRow(), 12);
    EXPECT_EQ(other->bytesPerRowSpin->value(), 12);
    editable();
    // This button sets the bytes per column, here to 4. The other window takes that over on
    // ccReloadSettings, while its bytes per unit are still 1.
    w->bytesPerUnitGroup->button(2)->click();
    EXPECT_EQ(w->hexEdit->bytesPerColumn(), 4);
    sendChildCommand(other.get(), ccReloadSettings, 0, nullptr);
    EXPECT_EQ(other->hexEdit->bytesPerColumn(), 4);
    EXPECT_TRUE(other->hexEdit->readOnlyView());
    EXPECT_EQ(other->hexEdit->bytesPerUnit(), 1);

    // The options dialog: its result is applied and saved.
    hexOptionsDialogHook() = [](HexOptionsDialog &d) {
        d.optionTable->item(14, 1)->setText("No"); // "Show ruler"
        d.optionTable->item(5, 1)->setText(".sav"); // "Backup file extension"
        return int(QDialog::Accepted);
    };
    sendChildCommand(w.get(), ccModuleSettings, 0, nullptr);
    EXPECT_FALSE(w->hexEdit->settings().showRuler);
    EXPECT_EQ(w->hexEdit->settings().backupExtension, QStringLiteral(".sav"));
    EXPECT_FALSE(w->hexEdit->readOnlyView()); // the dialog never changes the mode
    EXPECT_EQ(IniFile(settingsPath).readString("HexEditor", "ShowRuler", ""), QStringLiteral("False"));
}

TEST_F(HexWindowTest, TheViewWidthIsKeptWithTheOpenFiles)
{
    open(file("w.bin", "abc"));
    w->resize(900, 500);
    // Widths are real only once the window is shown and the pending layout events have run, which
    // is also why the second window below gets both.
    w->show();
    w->splitter->setSizes({500, 390});
    QCoreApplication::processEvents();
    IniFile ini(dir.filePath("state.ini"));
    // The index is part of the key: entry 3 of the open files keeps its view width under "hexw3".
    w->writeWindowState(ini, "Opened Files", 3);
    EXPECT_EQ(ini.readInteger("Opened Files", "hexw3", 0), w->hexEdit->width());
    // A width of the test's own choosing, so that the second window can't arrive at it by its
    // default layout. The check allows 5 pixels, as the splitter may adjust what it is given.
    ini.writeInteger("Opened Files", "hexw3", 450);
    HexEditorWindow other;
    other.resize(900, 500);
    bool maximized = false;
    other.readWindowState(ini, "Opened Files", 3, maximized);
    other.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(other.splitter->sizes().value(0), 450, 5);
}

// This process's resident memory in kB, from the Linux status file. The line reads like "VmRSS:
// 5120 kB": six characters of label are cut, the blanks trimmed and the first word taken, giving
// 5120. Without such a line the result is 0.
qint64 residentMemoryKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// 2 GB is the first size that a signed 32-bit number can't hold; the last offset, 0x7fffffff,
// still fits. The file is a hole made by truncate, so it takes next to no disk space.
TEST_F(HexWindowTest, ATwoGigabyteSparseFileShowsItsLastOffset)
{
    const QString p = dir.filePath("sparse.bin");
    QProcess truncate;
    truncate.start(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("2G"), p});
    ASSERT_TRUE(truncate.waitForFinished());
    const qint64 before = residentMemoryKb();
    open(p);
    w->show();
    w->hexEdit->setFocus();
    QTest::keyClick(w->hexEdit, Qt::Key_End, Qt::ControlModifier);
    // Painted at once, so the rows at the end are read before memory is measured. The limit is 100
    // MB of growth, where loading the whole file would take about 2 GB.
    w->hexEdit->viewport()->repaint();
    EXPECT_EQ(w->hexEdit->cursorPosition(), 2LL * 1024 * 1024 * 1024 - 1);
    EXPECT_EQ(panel(3), QStringLiteral("Pos: 0x7fffffff"));
    EXPECT_LT(residentMemoryKb() - before, 100 * 1024);
}

// Adds nothing to the workbench fixture but a suite name of its own. The settings path and the
// dialog hooks are therefore set and cleared in the tests themselves.
class HexTreeTest : public openwb::WorkbenchTest
{
};

TEST_F(HexTreeTest, OpenInHexEditorFromTheTreeOpensTheWindow)
{
    const QString f = makeFile(QStringLiteral("Prog.hex"), "0123");
    // Set before the workbench and the editor exist, so that both work with the test's ini file
    // from the start.
    settingsPath = iniPath();
    openwb::Workbench wb(iniPath());
    installHexEditor();
    TreeNode *n = wb.addNode(f, ItemKind::AsciiEditor);
    // The command carries the node as its absolute index in the tree, not as a pointer.
    const int i = wb.docTree->treeData().absoluteIndex(n);
    sendChildCommand(wb.w.get(), ccTreeHexEdit, i, wb.docTree);
    ASSERT_EQ(wb.tabCount(), 1);
    auto *hex = qobject_cast<HexEditorWindow *>(wb.w->childAtTab(0));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->fileName, f);
    EXPECT_FALSE(hex->ReadOnly);
    EXPECT_EQ(hex->hexEdit->document().readAll(), QByteArray("0123"));

    // Edited, then another window becomes active: saved silently with ".bak".
    hex->statusPanelClicked(0);
    hex->hexEdit->replaceSelection("x");
    auto *other = new openwb::RecordingChild(ctTemplate);
    wb.w->mdiArea()->addSubWindow(other);
    other->show();
    // Activating the other window is what triggers the save; the events are then processed so that
    // the switch is complete before the file is read.
    wb.w->mdiArea()->setActiveSubWindow(other);
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::readAll(f), QByteArray("x0123"));
    EXPECT_EQ(testsupport::readAll(path("Prog.hex.bak")), QByteArray("0123"));
    EXPECT_TRUE(DialogService::messages().isEmpty());
    settingsPath.clear();
}

TEST_F(HexTreeTest, SaveAsRenamesTheTab)
{
    const QString f = makeFile(QStringLiteral("Prog.hex"), "0123");
    const QString other = path(QStringLiteral("Copy.hex"));
    settingsPath = iniPath();
    openwb::Workbench wb(iniPath());
    installHexEditor();
    TreeNode *n = wb.addNode(f, ItemKind::AsciiEditor);
    sendChildCommand(wb.w.get(), ccTreeHexEdit, wb.docTree->treeData().absoluteIndex(n), wb.docTree);
    auto *hex = qobject_cast<HexEditorWindow *>(wb.w->childAtTab(0));
    ASSERT_NE(hex, nullptr);
    ASSERT_EQ(wb.w->tabCaption(hex), QStringLiteral("Prog.hex"));
    hexDialogHooks().saveAs = [&](const QString &) { return other; };
    sendChildCommand(hex, ccSaveAs, 0, nullptr);
    // The hook refers to a local of this test, so it must not outlive it.
    hexDialogHooks().saveAs = nullptr;
    QCoreApplication::processEvents(); // the request to add the file to the tree is posted
    EXPECT_EQ(hex->fileName, other);
    EXPECT_EQ(wb.w->tabCaption(hex).toStdString(), "Copy.hex");
    settingsPath.clear();
}

// Closing the program writes the settings, or reports one failure and leaves the old file whole.
// After that no window may write again, even though the windows still exist and their settings
// still change until the workbench is destroyed.
TEST_F(HexTreeTest, SettingsAreWrittenByTheProgramsCloseAndNeverAfterIt)
{
    const struct {
        const char *what;
        std::optional<WriteFault> fault;
    } cases[] = {
        {"a writable disk", std::nullopt},
        {"a full disk", WriteFault::NoSpace},
        {"a read-only folder", WriteFault::PermissionDenied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString ini = folder.filePath(QStringLiteral("Work.ini"));
        const QByteArray atStart = "[HexEditor]\nBytesPerRow=16\n";
        ASSERT_TRUE(testsupport::writeAll(ini, atStart));
        const QString f = folder.filePath(QStringLiteral("Prog.hex"));
        ASSERT_TRUE(testsupport::writeAll(f, "0123"));
        settingsPath = ini;
        DialogService::clearMessages();
        QByteArray afterClose;
        {
            openwb::Workbench wb(ini);
            installHexEditor();
            // Stands in the close as the program's own save does. It returns true whatever came of
            // the save, so a full disk doesn't keep the program open.
            wb.w->addCloseQuery([&wb] {
                saveWorkbench(wb.w.get(), wb.docTree, wb.history);
                return true;
            });
            TreeNode *n = wb.addNode(f, ItemKind::AsciiEditor);
            sendChildCommand(wb.w.get(), ccTreeHexEdit, wb.docTree->treeData().absoluteIndex(n), wb.docTree);
            auto *hex = qobject_cast<HexEditorWindow *>(wb.w->childAtTab(0));
            ASSERT_NE(hex, nullptr);
            // A setting that only the window holds so far.
            hex->hexEdit->setBytesPerRow(20);
            {
                // Optional, since a fault is injected in two of the three cases. The scope limits
                // it to the close itself and lifts it before the file is read.
                std::optional<ScopedWriteFault> fault;
                if (c.fault)
                    fault.emplace(ini, *c.fault);
                ASSERT_TRUE(wb.w->close());
            }
            afterClose = testsupport::readAll(ini);
            if (c.fault) {
                EXPECT_EQ(afterClose, atStart);
                ASSERT_EQ(DialogService::messages().size(), 1);
                EXPECT_TRUE(DialogService::messages().first().contains(ini + QStringLiteral(": ")))
                    << DialogService::messages().first().toStdString();
            } else {
                EXPECT_EQ(IniFile(ini).readString("HexEditor", "BytesPerRow", ""), QStringLiteral("20"));
                EXPECT_TRUE(DialogService::messages().isEmpty());
            }
            // Whatever the windows do from here on as they go, the close is over.
            hex->hexEdit->setBytesPerRow(24);
            // From here until the workbench is gone a write to the ini file would fail and leave a
            // trace in the failure log.
            WriteFaults::inject(ini, WriteFault::NoSpace);
        }
        WriteFaults::clear(ini);
        EXPECT_EQ(testsupport::readAll(ini), afterClose);
        // Unchanged bytes alone prove little, as the injected fault would have kept them anyway.
        // The empty log shows that no write was attempted.
        EXPECT_TRUE(WriteFailureLog::take().isEmpty()) << "a write was tried after the close";
        settingsPath.clear();
    }
}

} // namespace
