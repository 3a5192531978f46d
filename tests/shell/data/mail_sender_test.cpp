// Mail through the desktop's mail program: a stand-in for xdg-email records
// the argument list it was given and ends with a chosen exit code.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QComboBox>

#include <sys/stat.h>

#include "platform/ini_file.h"
#include "shell/main_window/menu_names.h"
#include "shell/data/mail_sender.h"
#include "shell/main_window/about_dialog.h"
#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Runs the mail routines against a small shell script in place of the mail program, so that a test
// can compare the exact argument list of a send. SetUp writes the script, names it in the settings
// file and raises the wait time of the shared sender; TearDown puts the shared state back, as it
// outlives a single test. The tests talk to the script through files beside it: setExitCode writes
// the code it ends with, and recordedArgs reads and deletes the arguments it left. A test with a
// MailSender of its own has to set program and wait time itself.
class MailTest : public WorkbenchTest
{
protected:
    QString stub;
    QString savedIni;
    int savedHandOver = 0;

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the steps of this class run
        // while it is in place.
        WorkbenchTest::SetUp();
        savedIni = settingsPath;
        // The script finds its folder through $0, so args, exit_code and fifo all lie beside it in
        // bin. It empties args first, so a run without arguments still leaves a file. It waits for
        // a line only if a named pipe is there, and it ends with 0 when no exit_code file exists.
        stub = path(QStringLiteral("bin/xdg-email"));
        QDir().mkpath(path(QStringLiteral("bin")));
        // Each argument followed by a NUL byte; the exit code from a file.
        testsupport::writeAll(stub, "#!/bin/sh\n"
                                    "d=$(dirname \"$0\")\n"
                                    ": > \"$d/args\"\n"
                                    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args\"; done\n"
                                    "[ -p \"$d/fifo\" ] && read line < \"$d/fifo\"\n"
                                    "exit $(cat \"$d/exit_code\" 2>/dev/null || echo 0)\n");
        // Without the owner's execute bit the script could not be started as a program.
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        initSharedServices(path(QStringLiteral("prog/zorvo")));
        settingsPath = iniPath();
        setMailSettings(QStringLiteral("bugs@example.org"), QString());
        // The stand-in always ends by itself: wait for it however slow the machine.
        savedHandOver = sharedMailSender().handOverMs;
        sharedMailSender().handOverMs = 120000;
    }
    void TearDown() override
    {
        sharedMailSender().handOverMs = savedHandOver;
        settingsPath = savedIni;
        initSharedServices(QCoreApplication::applicationFilePath());
        WorkbenchTest::TearDown();
    }

    void setMailSettings(const QString &bugAddress, const QString &supportAddress)
    {
        IniFile ini(iniPath());
        ini.writeString("mail", "program", stub);
        ini.writeString("mail", "bug_report_address", bugAddress);
        ini.writeString("mail", "support_address", supportAddress);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with the
        // old settings.
        ASSERT_TRUE(ini.updateFile());
    }
    // The file stays until it is written again, so later runs in the same test end with the same
    // code.
    void setExitCode(int code) { testsupport::writeAll(path("bin/exit_code"), QByteArray::number(code)); }
    // The arguments of the last run of the stand-in; empty when it did not run.
    QStringList recordedArgs()
    {
        QStringList args;
        const QByteArray all = testsupport::readAll(path("bin/args"));
        for (const QByteArray &a : all.split('\0'))
            args << QString::fromUtf8(a);
        // "a", NUL, "b", NUL splits into "a", "b" and an empty piece, and the last one goes. An
        // empty argument in the middle stays in the list as an empty string.
        if (!args.isEmpty())
            args.removeLast(); // after the last NUL
        // With the file gone, a later call returns arguments only if the script ran again in
        // between.
        QFile::remove(path("bin/args"));
        return args;
    }
};

} // namespace

TEST_F(MailTest, EachUseHandsTheMailProgramItsArgumentList)
{
    // The file lies beside prog/zorvo, the program name given to initSharedServices, and the bug
    // report attaches it from there. The literal is in two parts because the E would otherwise be
    // read as another digit of the hex escape.
    const QString elf = makeFile(QStringLiteral("prog/zorvo.elf"), "\x7f" "ELF");
    // 290 letters and the 10 characters of the domain part make 300, so the cut at 200 leaves only
    // letters and no "@".
    const QString longAddress = QString(290, QLatin1Char('a')) + QStringLiteral("@b.example");
    struct Case {
        const char *what;
        std::function<bool()> send;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"bug report with the settings file and the .elf",
         [] { return sendBugReport(nullptr); },
         {"--utf8", "--subject", "Zorvo V2.6 (bug report)", "--attach", iniPath(), "--attach", elf,
          "bugs@example.org"}},
        {"mailto link cut to 200 characters",
         [&] { return sendMailTo(longAddress, nullptr); },
         {"--utf8", longAddress.left(200)}},
        {"support mail without an address: the user fills it in",
         [] { return sendSupportMail(nullptr); },
         {"--utf8", "--subject", "Zorvo V2.6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.send());
        EXPECT_EQ(recordedArgs(), c.expected);
    }

    // Everything a message can hold, in the order xdg-email takes it; the
    // fields of one send do not stay for the next.
    MailSender &mail = sharedMailSender();
    // The shared sender may still hold fields from earlier sends, so the message starts empty.
    mail.clearMessage();
    mail.program = stub;
    // The empty entry between the two addresses must not turn up as an empty argument.
    mail.toEmail = QStringList{"to1@example.org", "", "to2@example.org"};
    mail.ccEmail = QStringList{"cc@example.org"};
    mail.bccEmail = QStringList{"bcc1@example.org", "bcc2@example.org"};
    // The quoted command has to arrive letter by letter as one argument, which shows that no shell
    // reads the subject on the way.
    mail.subject = QStringLiteral("Grüße; $(touch pwned)");
    mail.textToSend = QStringList{"line 1", "line 2"};
    // Two attachments with the same name in different folders both stay in the list.
    mail.fileNames = QStringList{makeFile("a/x.txt"), makeFile("b/x.txt")};
    // The sender's address has no counterpart in the expected arguments.
    mail.fromEmail = QStringLiteral("me@example.org");
    EXPECT_TRUE(mail.send());
    EXPECT_EQ(recordedArgs(),
              (QStringList{"--utf8", "--cc", "cc@example.org", "--bcc", "bcc1@example.org", "--bcc", "bcc2@example.org",
                           "--subject", "Grüße; $(touch pwned)", "--body", "line 1\nline 2", "--attach",
                           path("a/x.txt"), "--attach", path("b/x.txt"), "to1@example.org", "to2@example.org"}));
    EXPECT_TRUE(sendMailTo(QStringLiteral("x@example.org"), nullptr));
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "x@example.org"}));
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(MailTest, FailuresCallTheirEventOrShowTheErrorBox)
{
    struct Case {
        int exitCode;
        bool withEvent;
        const char *box; // expected error box, or nullptr
    };
    // Exit code 2 becomes 11, 3 becomes -1, and 4 keeps its number. A handler for the missing
    // attachment takes the place of the error box, but send() returns false either way.
    const std::vector<Case> cases = {
        {2, true, nullptr},
        {2, false, "Error sending mail (11)."},
        {3, false, "Error sending mail (-1)."},
        {4, false, "Error sending mail (4)."},
    };
    MailSender mail;
    mail.program = stub;
    mail.handOverMs = 120000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exitCode);
        DialogService::clearMessages();
        setExitCode(c.exitCode);
        int events = 0;
        // The handler refers to the counter of this turn, so it has to be replaced, or emptied,
        // before the next send.
        mail.onAttachmentNotFound = c.withEvent ? std::function<void()>([&] { ++events; }) : nullptr;
        mail.toEmail = QStringList{"a@example.org"};
        EXPECT_FALSE(mail.send());
        EXPECT_EQ(events, c.withEvent ? 1 : 0);
        EXPECT_EQ(DialogService::messages(), c.box ? QStringList{c.box} : QStringList{});
    }
    // No mail program at all, and a message of one's own.
    DialogService::clearMessages();
    // A program that cannot be started gives -1. The box puts the number in brackets after the
    // message, here "No mail (-1).".
    mail.program = path("bin/none");
    mail.setErrorMessage(QStringLiteral("No mail"));
    EXPECT_FALSE(mail.send());
    EXPECT_EQ(mail.lastResult(), -1);
    // An empty text brings the built-in message back. The box was shown before this, so it still
    // has the user's own text.
    mail.setErrorMessage(QString());
    EXPECT_EQ(mail.errorMessage(), "Error sending mail");
    EXPECT_EQ(DialogService::messages(), QStringList{"No mail (-1)."});
    // back() on an empty list is undefined, so the test stops here if no box was shown.
    ASSERT_FALSE(DialogService::shown().empty());
    EXPECT_EQ(DialogService::shown().back().type, DlgType::Error);
}

TEST_F(MailTest, AddressesThatWouldBeReadAsOptionsOrLinksAreRefused)
{
    // A leading dash and the mailto: prefix in either case end with result 25 and an error box,
    // before a process is started.
    for (const char *address : {"--attach", "mailto:x@example.org?attach=/etc/passwd", "MAILTO:x@example.org"}) {
        SCOPED_TRACE(address);
        DialogService::clearMessages();
        EXPECT_FALSE(sendMailTo(QString::fromLatin1(address), nullptr));
        EXPECT_EQ(sharedMailSender().lastResult(), 25);
        EXPECT_TRUE(recordedArgs().isEmpty()); // never started
        EXPECT_EQ(DialogService::messages(), QStringList{"Error sending mail (25)."});
    }
}

TEST_F(MailTest, AMailProgramStillShowingItsWindowCountsAsSentAndReportsALateFailure)
{
    const QByteArray fifo = path("bin/fifo").toLocal8Bit();
    // The named pipe holds the script in its read until somebody writes to it, like a mail window
    // that is still open.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    setExitCode(4);
    MailSender mail;
    mail.program = stub;
    // With no time to wait, send() returns while the script is still running and counts that as
    // success.
    mail.handOverMs = 0;
    // The spy is connected before the send, so it cannot miss the signal.
    QSignalSpy late(&mail, &MailSender::lateFailure);
    EXPECT_TRUE(mail.send());
    EXPECT_TRUE(DialogService::messages().isEmpty());
    {
        // Opening the pipe for writing blocks until the script has opened it for reading. The end
        // of this block closes the file and so flushes the line to the script.
        QFile f(QString::fromLocal8Bit(fifo));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("done\n");
    }
    // wait() runs the event loop, which the sender needs to learn that the script has ended; exit
    // code 4 then comes with the signal and in the box.
    ASSERT_TRUE(late.wait(10000));
    EXPECT_EQ(late.first().first().toInt(), 4);
    EXPECT_EQ(DialogService::messages(), QStringList{"Error sending mail (4)."});
}

TEST_F(MailTest, NoAccountsToOffer)
{
    MailSender mail;
    QComboBox combo;
    combo.addItems({"old", "items"});
    // The old entries are removed although there is nothing to put in their place, and the box
    // itself is remembered.
    mail.setComboAccounts(&combo);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(mail.comboAccounts(), &combo);
    EXPECT_TRUE(mail.accounts().isEmpty());
}

TEST_F(MailTest, BugReportItemAboutBoxAndMailtoLinksOfTheRunningWindow)
{
    // Without a bug address the report goes out with no recipient at the end. No .elf file is made
    // in this test, so the settings file is the only attachment.
    setMailSettings(QString(), QStringLiteral("help@example.org"));
    // The cast to RecordingChild further down relies on this registration.
    registerDefaultRecording(ctCodeEditor);
    Workbench wb(iniPath());
    QAction *bugReport = wb.w->menuItem(QLatin1String(MenuNames::sendBugReportAction));
    ASSERT_NE(bugReport, nullptr);
    EXPECT_TRUE(bugReport->isEnabled());
    bugReport->trigger();
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "--subject", "Zorvo V2.6 (bug report)", "--attach", iniPath()}));

    AboutDialog box(wb.w.get());
    box.show();
    EXPECT_EQ(box.mailLabel->text(), "help@example.org");
    QTest::mouseClick(box.mailLabel, Qt::LeftButton);
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "--subject", "Zorvo V2.6", "help@example.org"}));

    auto *sender = static_cast<RecordingChild *>(wb.opener()->openDocument(makeFile(QStringLiteral("x.jal")), ItemKind::JalSource, 0, false));
    ASSERT_NE(sender, nullptr);
    // The prefix is dropped before the cut: 300 letters become 200, not 193.
    sender->requestFile = QStringLiteral("mailto:") + QString(300, QLatin1Char('m'));
    sendChildCommand(wb.w.get(), ccOpenLink, 0, sender);
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", QString(200, QLatin1Char('m'))}));
}

// Texts and file names that start with "-": the subject and body stay the
// values of their options and a relative attachment goes by its absolute
// name (xdg-email hands it to readlink, which would take "-x" for an option).
TEST_F(MailTest, TextsAndNamesStartingWithADashAreNeverOptions)
{
    makeFile(QStringLiteral("a/-x.txt"));
    makeFile(QStringLiteral("a/--help"));
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("a"))));
    // The working folder belongs to the whole process. The destructor puts it back even when a
    // failed ASSERT leaves the test early.
    struct BackHome
    {
        QString folder;
        ~BackHome() { QDir::setCurrent(folder); }
    } backHome{home};
    // The folder is read back from the system because it may differ from path("a") where the path
    // has symbolic links.
    const QString folder = QDir::currentPath();
    MailSender &mail = sharedMailSender();
    mail.clearMessage();
    mail.program = stub;
    mail.toEmail = QStringList{"to@example.org"};
    mail.subject = QStringLiteral("-e");
    mail.textToSend = QStringList{"--help", "-x"};
    mail.fileNames = QStringList{"-x.txt", "--help"};
    EXPECT_TRUE(mail.send());
    EXPECT_EQ(recordedArgs(), (QStringList{"--utf8", "--subject", "-e", "--body", "--help\n-x", "--attach",
                                           folder + "/-x.txt", "--attach", folder + "/--help", "to@example.org"}));
    EXPECT_TRUE(DialogService::messages().isEmpty());
}
