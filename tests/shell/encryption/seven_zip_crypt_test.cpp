// Encrypted items: the archive naming, encryption and decryption through the
// real 7zz and through stub programs, the password dialog's keys and the
// "Advanced Item Parameters" dialog.
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/process_runner.h"
#include "shell/item_params/advanced_item_dialog.h"
#include "shell/encryption/archive_names.h"
#include "shell/encryption/password_dialog.h"
#include "shell/data/program_wait_dialog.h"
#include "shell/encryption/seven_zip_crypt.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Compared whole with what DialogService recorded, so spelling, punctuation and the line break
// must match the program's text character for character.
const QString MsgWrongPassword = QStringLiteral("Couldn't decrypt the file,\nMaybe you entered the wrong password");
const QString MsgProgramMissing =
    QStringLiteral("Cann't find program 7Z.EXE\nSet path through: Settings / Global Settings");
// Comes with gputils and may be absent: the round trip test skips without it, the failing-program
// test falls back to the project's README.md.
const QString IncFile = QStringLiteral("/usr/share/gputils/header/p16f877a.inc");

// Empty when no 7zz is on the search path; the tests that need the real program skip on that.
QString realSevenZip()
{
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

// Lets a test show that an archive kept its exact bytes through a failed decryption, without
// holding on to the contents.
QByteArray sha1(const QString &path)
{
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1);
}

// Runs the next action each time the dialog shows (once the modal loop runs).
class OnShow : public QObject
{
public:
    explicit OnShow(QWidget *dialog)
    {
        // Qt forgets an event filter when the filter object dies, so a script local to one test
        // step may go before the dialog does.
        dialog->installEventFilter(this);
    }
    // One action serves one showing. A call that shows its dialog twice, as a password mismatch
    // does, needs two actions queued beforehand, in order.
    void then(std::function<void()> action) { m_actions.push_back(std::move(action)); }
    // Turns true when the last action leaves the queue, which is just before that action runs. It
    // tells that the expected showings happened, not that the actions succeeded.
    bool done() const { return m_actions.empty(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A showing with no action left passes untouched; nothing scripted then closes the dialog,
        // so a modal call would keep waiting.
        if (event->type() == QEvent::Show && !m_actions.empty()) {
            // Moved out before pop_front(), which destroys the queue's element.
            auto action = std::move(m_actions.front());
            m_actions.pop_front();
            // The zero timer puts the action off until the event loop runs, when the show event
            // has been handled and the dialog can take keys and be closed. With `this` as context,
            // a destroyed script cancels its pending action.
            QTimer::singleShot(0, this, std::move(action));
        }
        // Returning false lets the dialog handle its own event as usual; the filter just watches.
        return false;
    }

private:
    std::deque<std::function<void()>> m_actions;
};

// Goes through real key events, so the dialog's own handling of Enter is tested too. The text is
// typed at the cursor and clears nothing, so the field has to be empty beforehand.
void typeAndEnter(QLineEdit *edit, const QString &text)
{
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// GoogleTest builds a new fixture for each test, so the folders and the password dialog start
// fresh. The DialogService hooks are static and outlive the fixture, which is why they are reset
// at both ends.
class EncryptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_TRUE(dir.isValid());
        // Clears what an earlier test may have left before test mode goes on, since the tests
        // compare the complete list of messages.
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        dialog.waitDialog()->setShowDelay(0);
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // Joins by plain text, so a name such as "-x.txt" becomes an absolute path that no longer
    // starts with a dash.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // A copy of a real PIC include file under `name`.
    QString copyInc(const QString &name)
    {
        // QFile::copy refuses an existing target, so `name` must not be in the folder yet. Callers
        // check first that the include file is installed.
        const QString target = path(name);
        EXPECT_TRUE(QFile::copy(IncFile, target));
        return target;
    }

    // Decrypts through the dialog, typing `password` into it.
    QString decryptWith(const QString &archive, const QString &password)
    {
        // Lives for this one call, so the filter is gone before the next decryption installs its
        // own.
        OnShow script(&dialog);
        // Capturing by reference works because decryptFile() returns after the modal dialog has
        // closed, while `password` still exists.
        script.then([&] { typeAndEnter(dialog.passwordEdit, password); });
        QString plain;
        const bool ok = dialog.decryptFile(archive, plain);
        // Demands that the password was asked for, even in the cases where 7zz is then missing or
        // not run at all.
        EXPECT_TRUE(script.done());
        // Ties the result to the output: a path on success, an empty string on failure. Callers
        // can therefore judge by the returned path alone.
        EXPECT_EQ(ok, !plain.isEmpty());
        return plain;
    }

    // Files of the folder (hidden ones too), sorted.
    QStringList entries() const
    {
        // Hidden entries and folders count as well, so a temporary file or folder left behind
        // makes the comparison fail. The fixed sort order allows comparing with a literal list.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A stand-in for 7zz: records its arguments and its standard input in
    // the folder "log" beside it, exits with `exitCode` and, when it
    // succeeds, acts like 7zz would: "a" creates the archive, "e" extracts
    // `extracts` (one file name per entry) holding "from the archive".
    QString stub(int exitCode, const QStringList &extracts = {QStringLiteral("notes.txt")}, bool hang = false)
    {
        // Must exist before the script redirects into it. The script appends to its logs, so they
        // gather all runs until a test removes them.
        QDir().mkpath(stubDir.path() + "/log");
        // Each name becomes one shell line; "notes.txt" gives a printf into "$out/notes.txt". The
        // doubled backslash leaves \n for the shell's printf to turn into a line end.
        QString extractLines;
        for (const QString &name : extracts)
            extractLines += QStringLiteral("    printf 'from the archive\\n' > \"$out/%1\"\n").arg(name);
        // Arguments are logged one per line, closed by "--"; then cat reads the input to its end,
        // so the caller has to close it. The second loop leaves the last argument in `last`, the
        // one before in `prev`, and the folder after -o in `out`. With "a -p tmp.7z notes.txt",
        // prev is tmp.7z, the file "a" creates. A non-zero code exits before anything is created.
        // "t" matches no case and just succeeds. Hanging happens in "a" after the archive exists,
        // and exec makes the sleep take over the shell's process, so killing that process ends it.
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "log=\"%1/log\"\n"
                                   "for x; do printf '%s\\n' \"$x\"; done >> \"$log/args\"\n"
                                   "echo '--' >> \"$log/args\"\n"
                                   "cat >> \"$log/stdin\"\n"
                                   "for x; do prev=$last; last=$x; case $x in -o*) out=${x#-o};; esac; done\n"
                                   "if [ %2 -ne 0 ]; then echo 'ERROR: stub says no' >&2; exit %2; fi\n"
                                   "case $1 in\n"
                                   "  a) : > \"$prev\"; %3;;\n"
                                   "  e)\n%4    ;;\n"
                                   "esac\n"
                                   "exit 0\n")
                                   .arg(stubDir.path())
                                   .arg(exitCode)
                                   .arg(hang ? QStringLiteral("exec sleep 600") : QStringLiteral(":"))
                                   .arg(extractLines);
        // The path is the same each time, so a later stub() call replaces the earlier program.
        const QString program = stubDir.path() + "/7zz";
        QFile::remove(program);
        EXPECT_TRUE(writeAll(program, script.toUtf8()));
        // Without the execute permission the script could not be started as a program.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return program;
    }
    // Returns the arguments of all logged runs in one flat list, each run closed by "--". Empty
    // arguments are lost, because empty lines are skipped.
    QStringList stubArgs() const
    {
        return QString::fromUtf8(readAll(stubDir.path() + "/log/args")).split('\n', Qt::SkipEmptyParts);
    }
    // The input of all logged runs joined together, so two runs given one line each read as two
    // lines.
    QByteArray stubInput() const { return readAll(stubDir.path() + "/log/stdin"); }

    QTemporaryDir dir;
    // Apart from `dir`, so that the stub and its log do not turn up in entries().
    QTemporaryDir stubDir;
    // Declared last and so destroyed first, while both folders still exist.
    PasswordDialog dialog;
};

// ---------------------------------------------------------------------------
// Names

TEST(ArchiveNamesTest, ArchiveAndPlainNames)
{
    struct Case {
        const char *plain;
        const char *archive;
    };
    // The folder is dropped, each dot becomes "_" and ".7z" is added: "a.b.jal" gives
    // "a_b_jal.7z". A name without dots just gets the ending.
    for (const Case &c : {Case{"a.b.jal", "a_b_jal.7z"}, Case{"notes.v2.txt", "notes_v2_txt.7z"},
                          Case{"/p/blink.jal", "blink_jal.7z"}, Case{"README", "README.7z"}})
        EXPECT_EQ(encryptedArchiveName(QString::fromUtf8(c.plain)), QString::fromUtf8(c.archive)) << c.plain;

    struct Back {
        const char *archive;
        const char *plain;
    };
    // Going back, just the last "_" becomes a dot, so "notes_v2_txt.7z" gives "notes_v2.txt" and
    // not the "notes.v2.txt" it may have come from. Without any "_" there is no plain name and the
    // result is empty. The ending matches in either case, as "X_Y.7Z" shows.
    for (const Back &c : {Back{"a_b_jal.7z", "a_b.jal"}, Back{"/p/notes_v2_txt.7z", "notes_v2.txt"},
                          Back{"blink_jal.7z", "blink.jal"}, Back{"notes.7z", ""}, Back{"X_Y.7Z", "X.Y"}})
        EXPECT_EQ(plainNameOfArchive(QString::fromUtf8(c.archive)), QString::fromUtf8(c.plain)) << c.archive;
}

TEST(SevenZipCryptTest, LastErrorLinePrefersTheErrorOverTheSummary)
{
    // The summary "Sub items Errors: 1" comes last, yet the line starting with "ERROR:" is the one
    // that tells the user something.
    EXPECT_EQ(SevenZipCrypt::lastErrorLine("Testing archive: x.7z\n\nERROR: Data Error in encrypted file. Wrong "
                                           "password? : a.inc\n\nSub items Errors: 1\n"),
              QStringLiteral("ERROR: Data Error in encrypted file. Wrong password? : a.inc"));
    // With no error line, the last line that isn't blank is taken, without its carriage return.
    EXPECT_EQ(SevenZipCrypt::lastErrorLine("\r\nsomething odd\r\n\r\n"), QStringLiteral("something odd"));
    EXPECT_EQ(SevenZipCrypt::lastErrorLine(""), QString());
}

// ---------------------------------------------------------------------------
// The real 7zz

TEST_F(EncryptionTest, RealSevenZipRoundTripKeepsTheBytes)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    if (!QFileInfo::exists(IncFile))
        GTEST_SKIP() << "gputils not installed";
    // A bare name, not a path, so the program's own search for 7zz is tested as well.
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = copyInc(QStringLiteral("p16f877a.inc"));
    // An old .bak would still hold readable text, so a successful encryption has to remove it
    // together with the plain file.
    ASSERT_TRUE(writeAll(path("p16f877a.inc.bak"), "old copy"));
    // Read from the installed file, because the copy is deleted by the encryption.
    const QByteArray original = readAll(IncFile);

    const QString archive = dialog.encryptFile(plain, QStringLiteral("s3cret word"));
    ASSERT_EQ(archive, path("p16f877a_inc.7z")) << DialogService::messages().join(" | ").toStdString();
    EXPECT_EQ(entries(), QStringList{QStringLiteral("p16f877a_inc.7z")}) << "plain file, .bak and temporaries gone";

    ProcessRunner runner;
    RunOptions list;
    list.newSession = true;
    // No password is given, yet the listing has to succeed: the contents are encrypted while the
    // archive's directory stays readable.
    const RunResult listing = runner.runAndWait(realSevenZip(), {"l", "-slt", archive}, list);
    ASSERT_TRUE(listing.ok());
    EXPECT_TRUE(listing.output.contains("7zAES"));
    EXPECT_TRUE(listing.output.contains("Encrypted = +"));

    // 7zz itself gives back the same bytes with the password on its input.
    QTemporaryDir out;
    RunOptions extract;
    extract.newSession = true;
    // The line end completes the password, as Enter would at a prompt.
    extract.input = "s3cret word\n";
    const RunResult unpacked = runner.runAndWait(realSevenZip(), {"e", "-y", "-o" + out.path(), archive}, extract);
    ASSERT_TRUE(unpacked.ok()) << unpacked.output.toStdString();
    EXPECT_EQ(readAll(out.path() + "/p16f877a.inc"), original);

    // And so does the program's decryption, leaving the archive.
    EXPECT_EQ(decryptWith(archive, QStringLiteral("s3cret word")), plain);
    EXPECT_EQ(readAll(plain), original);
    EXPECT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(dialog.password(), QStringLiteral("s3cret word")) << "the opener hands it to the editor";
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
}

// Files whose names start with "-", given relative to the current folder:
// 7zz must take them for files, never for its switches.
TEST_F(EncryptionTest, RealSevenZipTakesNamesThatStartWithADashForFiles)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    dialog.setProgram(QStringLiteral("7zz"));
    // The current folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // A destructor does the restoring, because a failed ASSERT returns from the test at once. It
    // runs before the fixture deletes the folder.
    struct BackHome
    {
        QString folder;
        ~BackHome() { QDir::setCurrent(folder); }
    } backHome{home};
    // Read as switches, these would change what 7zz does instead of naming a file; "-x", for one,
    // is its exclude switch.
    for (const char *name : {"-x.txt", "--help.txt", "-e.c"}) {
        SCOPED_TRACE(name);
        const QString relative = QString::fromLatin1(name);
        const QByteArray text = "kept: " + QByteArray(name) + '\n';
        ASSERT_TRUE(writeAll(path(relative), text));
        const QString archive = dialog.encryptFile(relative, QStringLiteral("pw"));
        // The name goes in relative and the archive comes back as an absolute path.
        ASSERT_EQ(archive, path(encryptedArchiveName(relative)))
            << DialogService::messages().join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(relative)));
        // Decryption gets the dash at the front too: "-x.txt" was stored as "-x_txt.7z", and that
        // bare name is passed on.
        const QString archiveRelative = QFileInfo(archive).fileName();
        ASSERT_TRUE(archiveRelative.startsWith(QLatin1Char('-')));
        EXPECT_EQ(decryptWith(archiveRelative, QStringLiteral("pw")), path(relative));
        EXPECT_EQ(readAll(path(relative)), text);
        // Both go, so that the next name starts in an empty folder and the check after the loop
        // can expect no entries.
        QFile::remove(path(relative));
        QFile::remove(archive);
    }
    EXPECT_TRUE(entries().isEmpty()) << entries().join(' ').toStdString();
    EXPECT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join(" | ").toStdString();
}

TEST_F(EncryptionTest, RealSevenZipGivesBackAFileWhoseDotsTheArchiveNameLost)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = path("notes.v2.txt");
    ASSERT_TRUE(writeAll(plain, "version two\n"));
    const QString archive = dialog.encryptFile(plain, QStringLiteral("pw"));
    // Turning this name back by rule would give "notes_v2.txt". The archive holds a single file,
    // so its stored name is used instead and the dots survive.
    ASSERT_EQ(archive, path("notes_v2_txt.7z"));
    EXPECT_EQ(decryptWith(archive, QStringLiteral("pw")), plain) << "the stored name, not notes_v2.txt";
    EXPECT_EQ(readAll(plain), QByteArray("version two\n"));
    EXPECT_FALSE(QFileInfo::exists(path("notes_v2.txt")));
}

TEST_F(EncryptionTest, RealSevenZipReplacesAnOldArchiveWhole)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = path("a.jal");
    ASSERT_TRUE(writeAll(plain, "first\n"));
    const QString archive = dialog.encryptFile(plain, QStringLiteral("old"));
    ASSERT_FALSE(archive.isEmpty());
    // The first encryption removed the plain file, so it is written again with other contents.
    // Different text and password show which of the two archives is left.
    ASSERT_TRUE(writeAll(plain, "second\n"));
    ASSERT_EQ(dialog.encryptFile(plain, QStringLiteral("new")), archive);

    EXPECT_EQ(decryptWith(archive, QStringLiteral("old")), QString()) << "the old password no longer opens it";
    // The list holds just this message, so both encryptions before it were silent.
    EXPECT_EQ(DialogService::messages(), QStringList{MsgWrongPassword});
    EXPECT_EQ(decryptWith(archive, QStringLiteral("new")), plain);
    EXPECT_EQ(readAll(plain), QByteArray("second\n"));
}

TEST_F(EncryptionTest, RealSevenZipWrongPasswordLeavesNoPlainFileAndTheArchiveAsItWas)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = path("blink.jal");
    ASSERT_TRUE(writeAll(plain, "forever loop\nend loop\n"));
    const QString archive = dialog.encryptFile(plain, QStringLiteral("right"));
    ASSERT_FALSE(archive.isEmpty());
    // Taken between encrypting and the failed attempt, so any rewriting of the archive by the
    // decryption would show.
    const QByteArray before = sha1(archive);

    EXPECT_EQ(decryptWith(archive, QStringLiteral("wrong")), QString());
    EXPECT_EQ(DialogService::messages(), QStringList{MsgWrongPassword});
    EXPECT_EQ(entries(), QStringList{QStringLiteral("blink_jal.7z")}) << "no plain file, no temporary folder";
    EXPECT_EQ(sha1(archive), before);
}

// ---------------------------------------------------------------------------
// Refusals and missing programs

TEST_F(EncryptionTest, RefusalsShowTheirMessagesAndTouchNothing)
{
    const QString plain = path("keep.txt");
    ASSERT_TRUE(writeAll(plain, "keep me"));
    const QString archive = path("x.7z");
    // These bytes are no 7z archive, so the refusal below has to come from the file's name.
    ASSERT_TRUE(writeAll(archive, "not really"));

    // This stub would succeed if started, so the empty argument log further down proves that
    // neither refusal got as far as running it.
    dialog.setProgram(stub(0));
    EXPECT_EQ(dialog.encryptFile(archive, QStringLiteral("pw")), QString());
    EXPECT_EQ(DialogService::messages(), QStringList{QStringLiteral("TRYING TO DOUBLE ENCRYPT")});

    // An archive name without "_": no plain name, no message, 7zz never runs.
    DialogService::clearMessages();
    EXPECT_EQ(decryptWith(path("x.7z"), QStringLiteral("pw")), QString());
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_TRUE(stubArgs().isEmpty());

    // Two ways to be missing: a path where no file is, and a bare name that the search path
    // doesn't hold. Both have to lead to the same message.
    for (const QString &missing : {QStringLiteral("/nonexistent/7zz"), QStringLiteral("no-such-7zip-program")}) {
        DialogService::clearMessages();
        dialog.setProgram(missing);
        EXPECT_EQ(dialog.encryptFile(plain, QStringLiteral("pw")), QString());
        EXPECT_EQ(DialogService::messages(), QStringList{MsgProgramMissing}) << missing.toStdString();
        // Decryption needs an existing archive with a "_" in its name; otherwise it could stop for
        // another reason than the missing program.
        ASSERT_TRUE(writeAll(path("keep_txt.7z"), "archive"));
        DialogService::clearMessages();
        EXPECT_EQ(decryptWith(path("keep_txt.7z"), QStringLiteral("pw")), QString());
        EXPECT_EQ(DialogService::messages(), QStringList{MsgProgramMissing});
    }
    EXPECT_EQ(readAll(plain), QByteArray("keep me"));
}

// ---------------------------------------------------------------------------
// Stub programs

TEST_F(EncryptionTest, PasswordGoesOnStandardInputAndNeverIntoArguments)
{
    dialog.setProgram(stub(0));
    const QString plain = path("notes.txt");
    ASSERT_TRUE(writeAll(plain, "text"));
    const QString archive = dialog.encryptFile(plain, QStringLiteral("Top-Secret"));
    ASSERT_EQ(archive, path("notes_txt.7z")) << DialogService::messages().join(" | ").toStdString();

    const QStringList args = stubArgs();
    // Command lines can be seen by other processes, so the password must not be part of any
    // argument, even joined to a switch.
    EXPECT_FALSE(args.join(' ').contains(QLatin1String("Top-Secret")));
    // "a" with a bare -p (password from input) onto a temporary archive, then
    // "t" of that archive without -p.
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args.first(), QStringLiteral("a"));
    EXPECT_TRUE(args.contains(QStringLiteral("-p")));
    EXPECT_TRUE(args.contains(plain));
    // The archive is built under a temporary name and put in place afterwards, so a failed run
    // can't damage one that is already there.
    EXPECT_FALSE(args.contains(archive)) << "7zz never writes the archive itself";
    // The search for the separator starts at the plain name, so a "--" passed as an argument
    // before it isn't taken for the end of the first run. The entry after the separator opens the
    // second run.
    const qsizetype second = args.indexOf(QStringLiteral("--"), args.indexOf(plain)) + 1;
    ASSERT_LT(second, args.size());
    EXPECT_EQ(args[second], QStringLiteral("t"));
    // The log joins the "a" and "t" runs, which together received the password line twice.
    EXPECT_EQ(stubInput(), QByteArray("Top-Secret\nTop-Secret\n"));
    EXPECT_FALSE(QFileInfo::exists(plain));

    // Decryption: "e" without -p, the password again only on the input.
    QFile::remove(stubDir.path() + "/log/args");
    // Both logs are appended to, so without removing them first() would still be the "a" of the
    // encryption and the input would hold three lines.
    QFile::remove(stubDir.path() + "/log/stdin");
    EXPECT_EQ(decryptWith(archive, QStringLiteral("Top-Secret")), plain);
    const QStringList extractArgs = stubArgs();
    ASSERT_FALSE(extractArgs.isEmpty());
    EXPECT_EQ(extractArgs.first(), QStringLiteral("e"));
    EXPECT_FALSE(extractArgs.contains(QStringLiteral("-p")));
    EXPECT_FALSE(extractArgs.join(' ').contains(QLatin1String("Top-Secret")));
    EXPECT_EQ(stubInput(), QByteArray("Top-Secret\n"));
}

TEST_F(EncryptionTest, FailingSevenZipLeavesThePlainFileByteForByte)
{
    // Any sizeable real text will do; the README in the source tree stands in where gputils isn't
    // installed.
    const QByteArray content = readAll(QFileInfo::exists(IncFile) ? IncFile : QStringLiteral(ZORVO_SOURCE_DIR "/README.md"));
    // Each of these codes has to count as failure, 1 included, although 7-Zip uses 1 for mere
    // warnings. The plain file may go after a clean 0.
    for (int exitCode : {1, 2, 255}) {
        SCOPED_TRACE(exitCode);
        DialogService::clearMessages();
        const QString plain = path("board.jal");
        ASSERT_TRUE(writeAll(plain, content));
        // The opposite of the successful case: as long as encryption fails, the backup has to stay
        // as well.
        ASSERT_TRUE(writeAll(path("board.jal.bak"), "backup"));
        dialog.setProgram(stub(exitCode));
        EXPECT_EQ(dialog.encryptFile(plain, QStringLiteral("pw")), QString());
        EXPECT_EQ(readAll(plain), content);
        EXPECT_EQ(readAll(path("board.jal.bak")), QByteArray("backup"));
        EXPECT_EQ(entries(), (QStringList{QStringLiteral("board.jal"), QStringLiteral("board.jal.bak")}))
            << "the temporary archive is gone";
        ASSERT_EQ(DialogService::messages().size(), 1);
        // The end of the message is the line the stub wrote to its error output, so the user sees
        // what 7zz itself complained about.
        EXPECT_TRUE(DialogService::messages().first().endsWith(QLatin1String("ERROR: stub says no")))
            << DialogService::messages().first().toStdString();
    }
}

TEST_F(EncryptionTest, ReadOnlyFolderLeavesThePlainFile)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    // Permissions don't stop root, so the encryption would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the super-user writes into read-only folders";
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = path("ro.jal");
    ASSERT_TRUE(writeAll(plain, "read only folder\n"));
    // Reading and entering stay allowed while creating files doesn't, so the plain file can be
    // read but no archive can be put beside it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(dialog.encryptFile(plain, QStringLiteral("pw")), QString());
    // Write permission returns before the remaining checks; without it the temporary folder could
    // not be emptied at the end. The check above is an EXPECT, so a failure there still reaches
    // this line.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(plain), QByteArray("read only folder\n"));
    EXPECT_EQ(DialogService::messages().size(), 1);
}

TEST_F(EncryptionTest, DecryptionNeverOverwritesAPlainFileBesideTheArchive)
{
    dialog.setProgram(stub(0));
    const QString archive = path("notes_txt.7z");
    // The contents don't matter: the stub ignores them and extracts a notes.txt holding "from the
    // archive".
    ASSERT_TRUE(writeAll(archive, "archive"));
    const QString plain = path("notes.txt");

    // The same contents: nothing to keep aside.
    ASSERT_TRUE(writeAll(plain, "from the archive\n"));
    EXPECT_EQ(decryptWith(archive, QStringLiteral("pw")), plain);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("notes.txt"), QStringLiteral("notes_txt.7z")}));
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // Newer edits left after a crash: kept under a free name, and said where.
    ASSERT_TRUE(writeAll(plain, "newest edits\n"));
    // Occupies the first number, so the rescue has to move on to notes.kept2.txt instead of
    // overwriting an earlier one.
    ASSERT_TRUE(writeAll(path("notes.kept1.txt"), "an older rescue"));
    EXPECT_EQ(decryptWith(archive, QStringLiteral("pw")), plain);
    EXPECT_EQ(readAll(plain), QByteArray("from the archive\n"));
    EXPECT_EQ(readAll(path("notes.kept2.txt")), QByteArray("newest edits\n"));
    EXPECT_EQ(readAll(path("notes.kept1.txt")), QByteArray("an older rescue"));
    ASSERT_EQ(DialogService::messages().size(), 1);
    // The message ends with the full path of the kept copy, so the user can find the edits that
    // were moved aside.
    EXPECT_TRUE(DialogService::messages().first().endsWith(path("notes.kept2.txt")));
    EXPECT_EQ(readAll(archive), QByteArray("archive"));
}

TEST_F(EncryptionTest, DecryptionChoosesTheFileOfAnArchiveOfSeveral)
{
    const QString archive = path("a_b_jal.7z");
    ASSERT_TRUE(writeAll(archive, "archive"));
    // The wanted file is listed second on purpose, so taking the first one would fail.
    // "a_b_jal.7z" turns back into "a_b.jal", and that name decides.
    dialog.setProgram(stub(0, {QStringLiteral("other.txt"), QStringLiteral("a_b.jal")}));
    EXPECT_EQ(decryptWith(archive, QStringLiteral("pw")), path("a_b.jal"));
    EXPECT_FALSE(QFileInfo::exists(path("other.txt"))) << "only the chosen file comes out";

    // Neither one file nor the formed name: a message, nothing extracted stays.
    QFile::remove(path("a_b.jal"));
    dialog.setProgram(stub(0, {QStringLiteral("x.txt"), QStringLiteral("y.txt")}));
    EXPECT_EQ(decryptWith(archive, QStringLiteral("pw")), QString());
    ASSERT_EQ(DialogService::messages().size(), 1);
    // Names the file that was looked for, so the user learns why nothing came out.
    EXPECT_TRUE(DialogService::messages().first().contains(QLatin1String("a_b.jal")));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a_b_jal.7z")});
}

TEST_F(EncryptionTest, CancelledWaitLeavesEverythingAsItWas)
{
    const QString plain = path("big.txt");
    ASSERT_TRUE(writeAll(plain, "big file"));
    // The stub creates the temporary archive and then sleeps, so cancelling has to end the process
    // and also remove that file.
    dialog.setProgram(stub(0, {}, /*hang=*/true));
    // Connected before encryptFile(), which blocks until the program ends or is cancelled; the
    // click has to come from inside the wait.
    QObject::connect(dialog.waitDialog(), &ProgramWaitDialog::waitStarted, dialog.waitDialog(),
                     [&] { QTest::mouseClick(dialog.waitDialog()->cancelButton, Qt::LeftButton); });
    EXPECT_EQ(dialog.encryptFile(plain, QStringLiteral("pw")), QString());
    EXPECT_EQ(readAll(plain), QByteArray("big file"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("big.txt")});
    // Cancelling is the user's own choice, so it gives an empty result without an error message.
    EXPECT_TRUE(DialogService::messages().isEmpty());
    EXPECT_FALSE(dialog.waitDialog()->isVisible());
}

TEST_F(EncryptionTest, WaitTakesNoInputOutsideItsBox)
{
    // A top-level window of its own, not a child of the wait box, so its input is what the wait
    // has to hold back.
    QWidget other;
    other.show();
    auto *button = new QPushButton(QStringLiteral("elsewhere"), &other);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    dialog.setProgram(stub(0, {}, /*hang=*/true));
    QObject::connect(dialog.waitDialog(), &ProgramWaitDialog::waitStarted, dialog.waitDialog(), [&] {
        // Mouse and keyboard are tried separately, as either one could start an action in the main
        // window while 7zz is at work.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        // Ends the wait; the stub would otherwise sleep on and encryptFile() would not return.
        dialog.waitDialog()->cancelButton->click();
    });
    const QString plain = path("x.txt");
    ASSERT_TRUE(writeAll(plain, "x"));
    EXPECT_EQ(dialog.encryptFile(plain, QStringLiteral("pw")), QString());
    EXPECT_EQ(clicks, 0);
    // The same click now counts, which shows that the zero above came from the blocking and not
    // from a button that can't be clicked.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "input flows again after the wait";
}

// ---------------------------------------------------------------------------
// The password dialog

TEST_F(EncryptionTest, NewPasswordIsAskedTwiceWithTheNoticeAndRepeatedOnMismatch)
{
    dialog.setProgram(stub(0));
    // Not const: on success askNewPassword() replaces the path with that of the archive, on cancel
    // it leaves it alone.
    QString file = path("plan.txt");
    ASSERT_TRUE(writeAll(file, "plan"));
    OnShow script(&dialog);
    script.then([&] {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password"));
        EXPECT_TRUE(dialog.passwordEdit2->isVisible());
        EXPECT_TRUE(dialog.noticeMemo->isVisible());
        EXPECT_TRUE(dialog.noticeMemo->toPlainText().startsWith(QLatin1String("Important Notice about passwords\n")));
        EXPECT_EQ(dialog.focusWidget(), dialog.passwordEdit);
        EXPECT_EQ(dialog.passwordEdit->echoMode(), QLineEdit::Password);
        typeAndEnter(dialog.passwordEdit, QStringLiteral("one"));
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the first field moves on";
        EXPECT_EQ(dialog.focusWidget(), dialog.passwordEdit2);
        // Enter in the second field accepts the dialog. "one" and "two" differ, so the message
        // comes and the dialog shows again, which starts the next action.
        typeAndEnter(dialog.passwordEdit2, QStringLiteral("two"));
    });
    script.then([&] {
        EXPECT_TRUE(dialog.passwordEdit->text().isEmpty()) << "both fields emptied for the next try";
        QTest::keyClicks(dialog.passwordEdit, QStringLiteral("same"));
        QTest::keyClicks(dialog.passwordEdit2, QStringLiteral("same"));
        dialog.okButton->click();
    });
    // One call covers both tries; it returns after the matching pair has been used for the
    // encryption.
    ASSERT_TRUE(dialog.askNewPassword(file));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(file, path("plan_txt.7z"));
    EXPECT_EQ(DialogService::messages(), QStringList{QStringLiteral("Passwords donn't match, try again")});
    // Nothing of "one" or "two" is here: the mismatch is settled before 7zz is started.
    EXPECT_EQ(stubInput(), QByteArray("same\nsame\n"));

    // Cancel ends it without encrypting.
    QString other = path("other.txt");
    ASSERT_TRUE(writeAll(other, "o"));
    // A script that has run dry can be filled again; the filter is still on the dialog.
    script.then([&] { dialog.cancelButton->click(); });
    EXPECT_FALSE(dialog.askNewPassword(other));
    EXPECT_EQ(other, path("other.txt"));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(EncryptionTest, DecryptionAsksOneFieldAndShowsTheShortenedPath)
{
    dialog.setProgram(stub(0));
    // Long enough to need shortening in the panel, while the checks hold whatever the font and the
    // panel's width are.
    const QString archive = dir.path() + "/a/very/long/folder/name/that/goes/on/and/on/notes_txt.7z";
    QDir().mkpath(QFileInfo(archive).absolutePath());
    ASSERT_TRUE(writeAll(archive, "archive"));
    OnShow script(&dialog);
    script.then([&] {
        EXPECT_FALSE(dialog.passwordEdit2->isVisible());
        EXPECT_FALSE(dialog.noticeMemo->isVisible());
        const QString shown = dialog.filenamePanel->text();
        EXPECT_TRUE(shown.endsWith(QLatin1String("/notes_txt.7z"))) << shown.toStdString();
        // Measured with the panel's own font, since the shortening works in pixels and not in
        // characters.
        EXPECT_LE(dialog.filenamePanel->fontMetrics().horizontalAdvance(shown), dialog.filenamePanel->width());
        typeAndEnter(dialog.passwordEdit, QStringLiteral("pw"));
    });
    QString plain;
    EXPECT_TRUE(dialog.decryptFile(archive, plain));
    // The plain file lands beside its archive, deep in the folder tree, and not in the current
    // folder.
    EXPECT_EQ(plain, QFileInfo(archive).absolutePath() + "/notes.txt");

    script.then([&] { dialog.cancelButton->click(); });
    // `plain` still holds the path from the first call, so this also checks that a cancelled
    // decryption empties it.
    EXPECT_FALSE(dialog.decryptFile(archive, plain));
    EXPECT_TRUE(plain.isEmpty());
}

TEST(PasswordDialogTest, PathsShortenInTheMiddle)
{
    const QFontMetrics fm(QApplication::font());
    const QString path = QStringLiteral("/home/user/projects/pic/firmware/src/blink.jal");
    EXPECT_EQ(shortenPathToWidth(path, fm, 10000), path);
    // One pixel too narrow for the whole path, so a single folder gives way: "home" becomes "..."
    // and the rest stays.
    const QString shorter = shortenPathToWidth(path, fm, fm.horizontalAdvance(path) - 1);
    EXPECT_EQ(shorter.toStdString(), "/.../user/projects/pic/firmware/src/blink.jal");
    // Exactly as wide as the shortest form, so all folders go and the file name remains; a width
    // equal to the text still counts as fitting.
    const QString shortest = shortenPathToWidth(path, fm, fm.horizontalAdvance(QStringLiteral("/.../blink.jal")));
    EXPECT_EQ(shortest, QStringLiteral("/.../blink.jal"));
}

// ---------------------------------------------------------------------------
// Advanced Item Parameters

TEST_F(EncryptionTest, AdvancedDialogAnsweringNoPutsTheBoxBack)
{
    TreeItemRecord record;
    record.TG = path("secret_txt.7z");
    // Bit 1 goes with the "encrypted" box; 4 is set beside it to show that the dialog keeps bits
    // it isn't changing.
    record.EI1 = 1 | 4;
    AdvancedItemDialog advanced(&dialog);
    OnShow script(&advanced);
    script.then([&] {
        EXPECT_TRUE(advanced.encryptedCheck->isChecked());
        // Filling the dialog from the record ticks the box by code, and this must not be taken for
        // a click by the user.
        EXPECT_TRUE(DialogService::shown().empty()) << "setting the box asks nothing";
        // Queued before the click, because the question is asked and answered while click() is
        // still running.
        DialogService::queueAnswer(mrNo);
        advanced.encryptedCheck->click();
        EXPECT_TRUE(advanced.encryptedCheck->isChecked());
        advanced.okButton->click();
    });
    EXPECT_TRUE(advanced.edit(record));
    // Exactly one question: putting the tick back after "No" must not ask again.
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown()[0].text,
              QStringLiteral("You really want to decrypt this file permanently ?\n") + record.TG);
    EXPECT_EQ(DialogService::shown()[0].type, DlgType::Warning);
    EXPECT_EQ(record.EI1, 1 | 4);
    EXPECT_EQ(record.TG, path("secret_txt.7z"));
}

TEST_F(EncryptionTest, AdvancedDialogEncryptsAndDecryptsPermanently)
{
    if (realSevenZip().isEmpty())
        GTEST_SKIP() << "7zz (package 7zip) not installed";
    dialog.setProgram(QStringLiteral("7zz"));
    const QString plain = path("diary.txt");
    ASSERT_TRUE(writeAll(plain, "dear diary\n"));
    TreeItemRecord record;
    record.TG = plain;
    AdvancedItemDialog advanced(&dialog);
    // Two scripts work nested: a click in the advanced dialog opens the password dialog, and each
    // script answers its own window.
    OnShow passwords(&dialog);
    passwords.then([&] {
        QTest::keyClicks(dialog.passwordEdit, QStringLiteral("pw"));
        QTest::keyClicks(dialog.passwordEdit2, QStringLiteral("pw"));
        dialog.okButton->click();
    });
    OnShow script(&advanced);
    script.then([&] {
        EXPECT_FALSE(advanced.encryptedCheck->isChecked());
        DialogService::queueAnswer(mrYes);
        // Returns after the question, the password dialog and the encryption are through, so the
        // box already shows the final outcome on the next line.
        advanced.encryptedCheck->click();
        EXPECT_TRUE(advanced.encryptedCheck->isChecked());
        advanced.okButton->click();
    });
    ASSERT_TRUE(advanced.edit(record));
    EXPECT_EQ(record.TG, path("diary_txt.7z"));
    // Masked, so the check speaks of this one bit and leaves the others open.
    EXPECT_EQ(record.EI1 & 1, 1);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("diary_txt.7z")});
    EXPECT_TRUE(dialog.password().isEmpty()) << "a new password is not kept";

    // Decrypted permanently, then Cancel: the bit stays, the files and the
    // target stay decrypted.
    passwords.then([&] { typeAndEnter(dialog.passwordEdit, QStringLiteral("pw")); });
    script.then([&] {
        DialogService::queueAnswer(mrYes);
        advanced.encryptedCheck->click();
        EXPECT_FALSE(advanced.encryptedCheck->isChecked());
        advanced.cancelButton->click();
    });
    EXPECT_FALSE(advanced.edit(record));
    // The target has to follow the disk even after Cancel: the archive is gone by now, and the old
    // path would lead nowhere.
    EXPECT_EQ(record.TG, plain);
    EXPECT_EQ(record.EI1 & 1, 1);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("diary.txt")});
    EXPECT_EQ(readAll(plain), QByteArray("dear diary\n"));
    // Differs from plain decryptFile(), which keeps the password for the editor; a file decrypted
    // for good has no further use for it.
    EXPECT_TRUE(dialog.password().isEmpty());

    // A cancelled password puts the box back.
    passwords.then([&] { dialog.cancelButton->click(); });
    script.then([&] {
        DialogService::queueAnswer(mrYes);
        advanced.encryptedCheck->click();
        EXPECT_FALSE(advanced.encryptedCheck->isChecked());
        advanced.okButton->click();
    });
    // Bit 1 is still set from the cancelled edit, so it is cleared by hand to make the box open
    // unticked.
    record.EI1 = 4;
    // OK still counts as accepted although the encryption was called off; the record comes back
    // unchanged, with the 4 in place.
    EXPECT_TRUE(advanced.edit(record));
    EXPECT_EQ(record.EI1, 4);
    EXPECT_EQ(record.TG, plain);
    EXPECT_EQ(readAll(plain), QByteArray("dear diary\n"));
}

} // namespace
