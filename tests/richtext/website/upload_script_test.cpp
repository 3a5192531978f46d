// The uploader: what an upload script tells about folders and passwords, the
// argument list of the upload program, and a real upload with lftp to a local
// FTP server, with the password handed over in the environment only.
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "richtext/website/site_preview.h"
#include "richtext/website/upload_script.h"
#include "richtext/website/website_tool_dialog.h"
#include "shell/child/disk_file_guard.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_ftp_server.h"
#include "tests/common/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvo;

namespace {

TEST(UploadScriptTest, WordsAndLocalFolders)
{
    EXPECT_EQ(UploadScript::words(R"(mirror -R "my site" /www # comment)"), QStringList({"mirror", "-R", "my site", "/www"}));
    EXPECT_EQ(UploadScript::words(R"(open -u 'a b' host; mirror)"), QStringList({"open", "-u", "a b", "host"}));
    EXPECT_EQ(UploadScript::words(R"(put a\ b)"), QStringList({"put", "a b"}));

    const QString script = "# upload of the site\n"
                           "open --env-password -u me ftp.example.com\n"
                           "synchronize remote C:\\site\\ /www\n"
                           "  synchronize remote /home/me/other /other\n"
                           "mirror -R --delete -x \\.bak$ --parallel=2 /home/me/site /www\n"
                           "mirror -Rv -P 3 \"/home/me/my pages\" /pages\n"
                           "mirror --reverse -- -odd /odd\n"
                           "mirror /remote /local\n"
                           "mirror -R /home/me/site /again\n";
    EXPECT_EQ(UploadScript::localFolders(script),
              QStringList({"C:\\site\\", "/home/me/other", "/home/me/site", "/home/me/my pages", "-odd"}));
    EXPECT_TRUE(UploadScript::localFolders("open host\nbye\n").isEmpty());
}

TEST(UploadScriptTest, PasswordsInClear)
{
    struct Case {
        const char *script;
        bool clear;
        bool environment;
    };
    const Case cases[] = {
        {"open -u me,secret ftp.example.com", true, false},
        {"open --user me --password secret ftp.example.com", true, false},
        {"open ftp://me:secret@ftp.example.com", true, false},
        {"user me secret", true, false},
        {"open --env-password -u me ftp.example.com", false, true},
        {"open -u me ftp.example.com", false, false},
        {"# open -u me,secret host", false, false},
        {"mirror -R /a,b /www", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UploadScript::holdsClearPassword(QString::fromUtf8(c.script)), c.clear) << c.script;
        EXPECT_EQ(UploadScript::usesEnvironmentPassword(QString::fromUtf8(c.script)), c.environment) << c.script;
    }
}

TEST(UploadScriptTest, ArgumentsKeepTheScriptNameWhole)
{
    EXPECT_EQ(UploadScript::arguments("-f %s", "/tmp/my script.txt"), QStringList({"-f", "/tmp/my script.txt"}));
    EXPECT_EQ(UploadScript::arguments("/console /script=%S ", "/x/a b;rm -rf.txt"),
              QStringList({"/console", "/script=/x/a b;rm -rf.txt"}));
    EXPECT_EQ(UploadScript::arguments("-c \"source %s\"", "/s.txt"), QStringList({"-c", "source /s.txt"}));
    EXPECT_EQ(UploadScript::logFileFor("/x/up load.txt"), "/x/up load.txt.log");
    // A relative name that looks like an option goes as an absolute one.
    EXPECT_EQ(UploadScript::arguments("%s", "-v.txt"), QStringList({QDir::current().absoluteFilePath("-v.txt")}));
}

// The real lftp runs the script whatever its name: a name that looks like an
// option or holds lftp's command separators and quotes is read as the one
// file it is, and nothing but the script's own "echo" runs.
TEST(UploadScriptTest, LftpRunsAScriptNamedLikeOptionsOrCommands)
{
    const QString lftp = QStandardPaths::findExecutable("lftp");
    if (lftp.isEmpty())
        GTEST_SKIP() << "needs lftp (scripts/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    struct Case {
        const char *parameters;
        const char *name; // relative to the current folder
    } cases[] = {
        {"-c \"source %s\"", "-e echo INJECTED"},
        {"-c \"source %s\"", "a b;echo INJECTED"},
        {"-c \"source %s\"", "q\"uote\\\" ; echo INJECTED #"},
        {"-c \"source %s\"", "x'&& echo INJECTED || echo INJECTED"},
        {"--norc -c \"source %s\"", "$HOME`echo INJECTED`"},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        testsupport::writeAll(dir.filePath(name), "echo SOURCED\n");
        const QStringList args = UploadScript::arguments(QString::fromUtf8(c.parameters), name);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(lftp, args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.readAll(), "SOURCED\n") << args.join('|').toStdString();
        EXPECT_EQ(p.exitCode(), 0);
        QFile::remove(dir.filePath(name));
    }
    QDir::setCurrent(previous);
}

class UploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        SitePreview::setBrowserEngineAllowed(false);
        oldIni = settingsPath;
        settingsPath = dir.path() + "/settings.ini";
    }
    void TearDown() override
    {
        settingsPath = oldIni;
        DialogService::resetTestHooks();
    }

    // pyftpdlib on 127.0.0.1 and a free port, serving `root` to one user.
    int startServer(const QString &root) { return server.start(root, "zorvo", Password); }

    static constexpr const char *Password = "pw-Zorvo-7319";
    QTemporaryDir dir;
    QString oldIni;
    testsupport::TestFtpServer server;
};

TEST_F(UploadTest, MirrorScriptUploadsTheSiteWithThePasswordFromTheEnvironment)
{
    if (QStandardPaths::findExecutable("lftp").isEmpty() || !QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "lftp or python3 missing (scripts/install-deps.sh)";
    const QString local = dir.path() + "/work/site";
    const QString remote = dir.path() + "/remote";
    QDir().mkpath(local + "/docs");
    QDir().mkpath(remote);
    testsupport::writeAll(local + "/index.html", "<html><body>index</body></html>\n");
    testsupport::writeAll(local + "/docs/page one.html", "<html><body>one</body></html>\n");
    const int port = startServer(remote);
    if (port <= 0)
        GTEST_SKIP() << "pyftpdlib could not start (python3-pyftpdlib)";

    // The script names its folder relative to itself and has a blank in its name.
    const QString script = dir.path() + "/work/up load.txt";
    testsupport::writeAll(script, testsupport::TestFtpServer::mirrorScript(port));
    IniFile ini(settingsPath);
    ini.writeString("WebSite Generation", "Edit_scriptfile", script);
    ASSERT_TRUE(ini.updateFile());

    WebSiteToolDialog dialog;
    QString program;
    QStringList args;
    RunOptions options;
    ProcessRunner runner;
    qint64 pid = 0;
    dialog.startProgram = [&](const QString &p, const QStringList &a, const RunOptions &o) {
        program = p;
        args = a;
        options = o;
        pid = runner.start(p, a, o);
        return pid;
    };
    dialog.show();
    ASSERT_EQ(dialog.programEdit->text(), "lftp");
    ASSERT_EQ(dialog.parametersEdit->text(), "-f %s");
    EXPECT_EQ(dialog.pathsCombo->count(), 2);
    EXPECT_EQ(dialog.pathsCombo->itemText(1), "site");
    DialogService::queueInput(Password);
    dialog.uploadButton->click();
    ASSERT_GT(pid, 0) << DialogService::messages().join('\n').toStdString();
    EXPECT_EQ(args, QStringList({"-f", script}));
    EXPECT_FALSE(args.join(' ').contains(Password));
    EXPECT_EQ(options.environment.value("LFTP_PASSWORD"), Password);
    EXPECT_EQ(options.outputFile, script + ".log");
    EXPECT_TRUE(DialogService::messages().contains("The upload runs; its output goes to:\n" + script + ".log"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // While lftp runs, its arguments never hold the password.
    const QByteArray cmdline = testsupport::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
    EXPECT_FALSE(cmdline.contains(Password));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isOwnProcess(pid); }, 120000));

    QProcess diff;
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start("diff", {"-r", local, remote});
    ASSERT_TRUE(diff.waitForFinished(30000));
    EXPECT_EQ(diff.exitCode(), 0) << diff.readAll().constData() << testsupport::readAll(script + ".log").constData();
    EXPECT_FALSE(testsupport::readAll(script + ".log").contains(Password));
    EXPECT_FALSE(testsupport::readAll(script).contains(Password));
    EXPECT_FALSE(testsupport::readAll(settingsPath).contains(Password));
}

TEST_F(UploadTest, ClearPasswordWarnsAndMissingProgramIsReported)
{
    const QString script = dir.path() + "/script.txt";
    testsupport::writeAll(script, "open -u me,secret ftp.example.com\nmirror -R site /\n");
    IniFile ini(settingsPath);
    ini.writeString("WebSite Generation", "Edit_scriptfile", script);
    ini.writeString("WebSite Generation", "edit_ftp_program", dir.path() + "/no-such-program");
    ASSERT_TRUE(ini.updateFile());

    WebSiteToolDialog dialog;
    int starts = 0;
    dialog.startProgram = [&](const QString &p, const QStringList &a, const RunOptions &o) {
        ++starts;
        ProcessRunner runner;
        return runner.start(p, a, o);
    };
    dialog.show();
    DialogService::queueAnswer(mrNo);
    dialog.uploadButton->click();
    EXPECT_EQ(starts, 0);
    ASSERT_FALSE(DialogService::messages().isEmpty());
    EXPECT_TRUE(DialogService::messages().first().startsWith("The upload script holds a password in clear text"));
    EXPECT_TRUE(dialog.isVisible());

    DialogService::clearMessages();
    DialogService::queueAnswer(mrYes);
    dialog.uploadButton->click();
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(DialogService::messages().size(), 2);
    EXPECT_TRUE(DialogService::messages().at(1).startsWith("Couldn't start the upload program"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

} // namespace

namespace {

// A script whose name holds a line break (which ends an lftp command even
// in quotes) is never handed to the upload program.
TEST_F(UploadTest, AScriptNameWithALineBreakIsNotUploaded)
{
    const QString script = dir.path() + "/up\necho INJECTED.txt";
    testsupport::writeAll(script, "echo SOURCED\n");
    WebSiteToolDialog dialog;
    dialog.show();
    dialog.scriptFileEdit->setText(script);
    dialog.parametersEdit->setText("-c \"source %s\"");
    int starts = 0;
    dialog.startProgram = [&](const QString &, const QStringList &, const RunOptions &) {
        ++starts;
        return qint64(0);
    };
    DialogService::clearMessages();
    dialog.uploadButton->click();
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(DialogService::messages().contains(
        "The name of the upload script holds a line break; rename the file first."));
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

} // namespace

namespace {

// "Script file" names the script that runs: whether the name was finished
// with Enter or the button was pressed straight after typing it, the memo
// and the password question follow the named file, not what the memo showed.
TEST_F(UploadTest, TheNamedScriptDecidesThePasswordQuestion)
{
    const QString script = dir.path() + "/site upload.txt";
    const QByteArray text = "open -u USER --env-password ftp://HOST\nmirror -R site /\nbye\n";
    testsupport::writeAll(script, text);
    for (const bool finishWithEnter : {true, false}) {
        SCOPED_TRACE(finishWithEnter ? "name finished with Enter" : "button pressed after typing");
        IniFile ini(settingsPath);
        ini.writeString("WebSite Generation", "Edit_scriptfile", dir.path() + "/none yet.txt");
        ASSERT_TRUE(ini.updateFile());
        WebSiteToolDialog dialog;
        int starts = 0;
        RunOptions options;
        QStringList args;
        dialog.startProgram = [&](const QString &, const QStringList &a, const RunOptions &o) {
            ++starts;
            args = a;
            options = o;
            return qint64(4242);
        };
        dialog.show();
        ASSERT_TRUE(dialog.scriptMemo->toPlainText().isEmpty());
        dialog.scriptFileEdit->setFocus();
        dialog.scriptFileEdit->selectAll();
        QTest::keyClicks(dialog.scriptFileEdit, script);
        if (finishWithEnter) {
            QTest::keyClick(dialog.scriptFileEdit, Qt::Key_Return);
            EXPECT_EQ(dialog.scriptMemo->toPlainText(), QString::fromUtf8(text));
            ASSERT_EQ(dialog.pathsCombo->count(), 2);
            EXPECT_EQ(dialog.pathsCombo->itemText(1), "site");
        }
        DialogService::clearMessages();
        DialogService::queueInput("pw-typed");
        dialog.uploadButton->click();
        EXPECT_TRUE(DialogService::messages().contains("Password for the upload:"))
            << DialogService::messages().join('\n').toStdString();
        ASSERT_EQ(starts, 1);
        EXPECT_EQ(args, QStringList({"-f", script}));
        EXPECT_EQ(options.environment.value("LFTP_PASSWORD"), "pw-typed");
        EXPECT_EQ(dialog.scriptMemo->toPlainText(), QString::fromUtf8(text));
        EXPECT_EQ(testsupport::readAll(script), text);
    }
}

// Edits in the memo belong to the file it showed: naming another script
// saves them there and never writes them over the newly named file.
TEST_F(UploadTest, MemoEditsStayWithTheirOwnScriptWhenAnotherIsNamed)
{
    const QString first = dir.path() + "/first.txt";
    const QString second = dir.path() + "/second.txt";
    testsupport::writeAll(first, "open ftp://one\n");
    testsupport::writeAll(second, "open ftp://two\nmirror -R two /\n");
    IniFile ini(settingsPath);
    ini.writeString("WebSite Generation", "Edit_scriptfile", first);
    ASSERT_TRUE(ini.updateFile());

    WebSiteToolDialog dialog;
    dialog.show();
    ASSERT_EQ(dialog.scriptMemo->toPlainText(), "open ftp://one\n");
    dialog.scriptMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.scriptMemo, "mirror -R one /");
    dialog.scriptFileEdit->setFocus();
    dialog.scriptFileEdit->selectAll();
    QTest::keyClicks(dialog.scriptFileEdit, second);
    QTest::keyClick(dialog.scriptFileEdit, Qt::Key_Return);

    EXPECT_EQ(testsupport::readAll(first), "open ftp://one\nmirror -R one /");
    EXPECT_EQ(testsupport::readAll(second), "open ftp://two\nmirror -R two /\n");
    EXPECT_EQ(dialog.scriptMemo->toPlainText(), "open ftp://two\nmirror -R two /\n");
    EXPECT_FALSE(dialog.scriptMemo->document()->isModified());
    dialog.reject();
}

// A script another program changed since the memo showed it is written
// over only when the user says so; Reload shows the file as it now is.
TEST_F(UploadTest, MemoEditsDoNotOverwriteAScriptChangedElsewhereWithoutAsking)
{
    const QString first = dir.path() + "/first.txt";
    const QString second = dir.path() + "/second.txt";
    const struct
    {
        int answer;
        QByteArray firstAfter;
    } cases[] = {
        {DiskFileGuard::CancelAnswer, "open ftp://changed.elsewhere\n"},
        {DiskFileGuard::ReloadAnswer, "open ftp://changed.elsewhere\n"},
        {DiskFileGuard::OverwriteAnswer, "open ftp://one\nmirror -R one /"},
    };
    for (const auto &c : cases) {
        testsupport::writeAll(first, "open ftp://one\n");
        testsupport::writeAll(second, "open ftp://two\n");
        IniFile ini(settingsPath);
        ini.writeString("WebSite Generation", "Edit_scriptfile", first);
        ASSERT_TRUE(ini.updateFile());

        WebSiteToolDialog dialog;
        dialog.show();
        dialog.scriptMemo->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog.scriptMemo, "mirror -R one /");
        testsupport::writeAll(first, "open ftp://changed.elsewhere\n");
        DialogService::clearMessages();
        DialogService::queueAnswer(c.answer);
        dialog.scriptFileEdit->setFocus();
        dialog.scriptFileEdit->selectAll();
        QTest::keyClicks(dialog.scriptFileEdit, second);
        QTest::keyClick(dialog.scriptFileEdit, Qt::Key_Return);

        EXPECT_EQ(testsupport::readAll(first), c.firstAfter) << c.answer;
        ASSERT_FALSE(DialogService::messages().isEmpty()) << c.answer;
        EXPECT_EQ(DialogService::messages().first(), DiskFileGuard::changedQuestion(first)) << c.answer;
        if (c.answer == DiskFileGuard::CancelAnswer) {
            EXPECT_EQ(dialog.scriptMemo->toPlainText(), "open ftp://one\nmirror -R one /");
            EXPECT_TRUE(dialog.scriptMemo->document()->isModified());
        } else {
            EXPECT_EQ(dialog.scriptMemo->toPlainText(), "open ftp://two\n");
        }
        dialog.reject();
    }
}

} // namespace
