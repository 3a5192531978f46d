// The web-site tool from start to end on a small branch, as a user runs it:
// opening generates the site, GO verifies, "Start Upload + Exit" sends the
// site with lftp to a local FTP server. A page is written only when a
// rewrite changed it, and then exactly as changed: every other byte, its
// line ends, its encoding and its missing final line end stay as they were,
// and no ".bak" appears beside it.
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "platform/process_runner.h"
#include "richtext/website/site_preview.h"
#include "richtext/website/website_tool_dialog.h"
#include "shell/data/app_paths.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_ftp_server.h"
#include "tests/common/test_support.h"
#include "tests/richtext/website/site_tool_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorvo;

namespace {

constexpr const char *Password = "pw-Site-5120";

// Every file below `folder`, by its path relative to it, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), testsupport::readAll(path));
    }
    return files;
}

// Every file below `folder` with its inode: a file written again through
// a temporary gets a new one, even when its bytes stay the same.
QMap<QString, quint64> inodesBelow(const QString &folder)
{
    QMap<QString, quint64> inodes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            inodes.insert(QDir(folder).relativeFilePath(path), quint64(st.st_ino));
    }
    return inodes;
}

QStringList differences(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            out << "gone: " + it.key();
        else if (after.value(it.key()) != it.value())
            out << "changed: " + it.key() + "\n" + QString::fromLatin1(after.value(it.key()).left(300));
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            out << "new: " + it.key();
    return out;
}

class SiteFlowTest : public testsupport::SiteToolTest
{
protected:
    void SetUp() override
    {
        testsupport::SiteToolTest::SetUp();
        if (HasFatalFailure())
            return;
        site = dir.path() + "/work/site/";
        QDir().mkpath(site + "docs");
        // The start page holds one line; its children name each other.
        testsupport::writeAll(site + "home.html", "<html><head><title>Home</title></head><body>Home</body></html>\n");
        testsupport::writeAll(site + "docs/Intro.HTM",
                              "<html><body><a href=\"guide.html\">Guide</a> <a href=\"../home.html\">Home</a></body></html>\n");
        testsupport::writeAll(site + "docs/guide.html", "<html><body><a href=\"Intro.HTM\">Intro</a></body></html>\n");
        nodes = {{0, "Home", site + "home.html", true},
                 {1, "Intro", site + "docs/Intro.HTM", false},
                 {1, "Guide", site + "docs/guide.html", false}};
    }
    // The upload script, beside the site, sending it to the server's root.
    QString writeScript(int port)
    {
        const QString script = dir.path() + "/work/upload.txt";
        testsupport::writeAll(script, testsupport::TestFtpServer::mirrorScript(port));
        IniFile ini(settingsPath);
        ini.writeString("WebSite Generation", "Edit_scriptfile", script);
        EXPECT_TRUE(ini.updateFile());
        return script;
    }

    // As "Fast WebSite" opens the tool: the site is generated first.
    std::unique_ptr<WebSiteToolDialog> open()
    {
        auto dialog = std::make_unique<WebSiteToolDialog>();
        dialog->setNodes(nodes, true);
        dialog->loadSiteImages();
        dialog->generateSite();
        dialog->show();
        return dialog;
    }

    // GO over every folder of the script and its subfolders, with every
    // rewrite the tool offers.
    void verify(WebSiteToolDialog &d, bool reportOnly)
    {
        d.scopeButtons[2]->setChecked(true);
        for (QCheckBox *c : {d.lowercaseLinks, d.htmToHtml, d.absoluteToRelative, d.reportBrokenLocal})
            c->setChecked(true);
        d.reportOnly->setChecked(reportOnly);
        d.pathsCombo->setCurrentIndex(0);
        ASSERT_EQ(d.pathsCombo->currentText(), "All");
        d.goButton->click();
    }

    testsupport::TestFtpServer server;
};

// Report Only, then the upload: the server gets every page as it is, and
// afterwards every file of the site folder holds the bytes it held.
TEST_F(SiteFlowTest, ReportOnlyAndTheUploadLeaveEveryPageAsItWas)
{
    if (QStandardPaths::findExecutable("lftp").isEmpty() || !QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "lftp or python3 missing (scripts/install-deps.sh)";
    const QString remote = dir.path() + "/remote";
    QDir().mkpath(remote);
    const int port = server.start(remote, "zorvo", Password);
    if (port <= 0)
        GTEST_SKIP() << "pyftpdlib could not start (python3-pyftpdlib)";
    const QString script = writeScript(port);

    auto d = open();
    ASSERT_TRUE(DialogService::messages().isEmpty()) << DialogService::messages().join('\n').toStdString();
    const QMap<QString, QByteArray> generated = filesBelow(site);
    ASSERT_TRUE(generated.contains("home_index.html"));
    ASSERT_EQ(d->scriptMemo->toPlainText().count('\n'), 6);

    verify(*d, true);
    const QString report = d->reportMemo->toPlainText();
    EXPECT_TRUE(report.contains("Renaming file : Intro.HTM")) << report.toStdString();
    EXPECT_TRUE(report.contains("HTM link: Intro.HTM")) << report.toStdString();
    EXPECT_EQ(differences(generated, filesBelow(site)), QStringList()) << "after GO";

    ProcessRunner runner;
    qint64 pid = 0;
    d->startProgram = [&](const QString &p, const QStringList &a, const RunOptions &o) {
        return pid = runner.start(p, a, o);
    };
    DialogService::queueInput(Password);
    d->uploadButton->click();
    ASSERT_GT(pid, 0) << DialogService::messages().join('\n').toStdString();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    d.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isOwnProcess(pid); }, 120000));

    EXPECT_EQ(differences(generated, filesBelow(site)), QStringList()) << "after the upload";
    EXPECT_EQ(differences(generated, filesBelow(remote)), QStringList())
        << "on the server\n" << testsupport::readAll(script + ".log").constData();

    // Opened again, the tool generates the same pages: none is written.
    const QMap<QString, quint64> inodes = inodesBelow(site);
    d = open();
    d->reject();
    EXPECT_EQ(inodesBelow(site), inodes);
    EXPECT_EQ(differences(generated, filesBelow(site)), QStringList()) << "opened again";
}

// Without Report Only, only a page whose links the rewrites changed is
// written, and exactly as changed, whatever shape its file has.
TEST_F(SiteFlowTest, APageIsWrittenOnlyWhenChangedAndThenExactlyAsChanged)
{
    const struct
    {
        const char *shape;
        QByteArray head, tail; // around the link that changes
    } shapes[] = {
        {"LF", "<html><body>\n<p>caf\xc3\xa9 <a href=\"", "\">Intro</a></p>\n</body></html>\n"},
        {"CRLF", "<html><body>\r\n<p><a href=\"", "\">Intro</a></p>\r\n</body></html>\r\n"},
        {"no final line end", "<html><body>\n<a href=\"", "\">Intro</a>\n</body></html>"},
        {"CR", "<html><body>\r<a href=\"", "\">Intro</a>\r</body></html>\r"},
        {"mixed line ends", "<html>\r\n<body>\n\n<a href=\"", "\">Intro</a>\r</body></html>\n"},
        {"UTF-8 mark", "\xef\xbb\xbf<html><body><a href=\"", "\">Intro \xe2\x82\xac</a></body></html>\n"},
        {"Windows-1252", "<html><body>caf\xe9 <a href=\"", "\">Intro \x80</a></body></html>\r\n"},
        {"NUL", QByteArray("<html><body>\0<a href=\"", 22), "\">Intro</a></body></html>\n"},
        {"empty lines first", "\n\n<html><body><a href=\"", "\">Intro</a></body></html>\n"},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.shape);
        QDir(dir.path() + "/work").removeRecursively();
        QDir().mkpath(site + "docs");
        const QByteArray home = "<html><head><title>Home</title></head><body>Home</body></html>\n";
        const QByteArray intro = "<html><body><a href=\"guide.html\">Guide</a></body></html>\n";
        testsupport::writeAll(site + "home.html", home);
        testsupport::writeAll(site + "docs/Intro.HTM", intro);
        testsupport::writeAll(site + "docs/guide.html", s.head + "Intro.HTM" + s.tail);
        writeScript(21);

        auto d = open();
        const QMap<QString, QByteArray> generated = filesBelow(site);
        verify(*d, false);
        d->reject();

        QMap<QString, QByteArray> expected = generated;
        expected.remove("docs/Intro.HTM");
        expected.insert("docs/intro.html", intro);
        expected.insert("docs/guide.html", s.head + "intro.html" + s.tail);
        // The generated list names the pages by their old names.
        const QMap<QString, QByteArray> after = filesBelow(site);
        expected.insert("home_index.html", after.value("home_index.html"));
        EXPECT_EQ(differences(expected, after), QStringList());
        EXPECT_EQ(after.value("home.html"), home);
    }
}

} // namespace
