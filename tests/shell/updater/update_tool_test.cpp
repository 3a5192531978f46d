// Updating: the HTTP download (whole 2xx bodies only, progress per block,
// nothing left behind on failure), the version list, the updater window
// with its entries, refused destinations and the restart of the program.
#include <QPlainTextEdit>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxyFactory>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/dialog_service.h"
#include "platform/http_download.h"
#include "shell/data/shared_services.h"
#include "shell/updater/update_info.h"
#include "shell/updater/update_tool.h"
#include "shell/updater/updater_window.h"
#include "tests/common/test_http_server.h"
#include "tests/common/test_support.h"

using namespace zorvo;

using testsupport::TestHttpServer;

namespace {

// Checks updating from the single download up to the restarted program. The HttpDownload tests set
// up answers on a local TestHttpServer and compare status, error and stored bytes; the two table
// tests after them pin which destinations and sources are accepted. The Updater tests mostly write
// a version list into a temporary folder, load it into an UpdaterWindow, run it and then look at
// the files, the addresses the server was asked for and the recorded messages. Two of them start
// shell scripts that write down the arguments they receive.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    // The i / 1024 term makes the blocks differ: 1024 * 31 is a multiple of 256, so without it
    // each 1024-byte block would be the same and a swapped or repeated one would go unnoticed.
    // Byte 0 is 0, byte 1024 is 1.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + i / 1024) & 0xFF);
    return b;
}

TEST(HttpDownload, ABodyArrivesWholeWithProgressPerBlock)
{
    TestHttpServer server;
    const QByteArray body = pattern(200 * 1024);
    server.set("/big.bin", {200, body});
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QStringList progress;
    HttpGetOptions options;
    options.progress = [&progress](const QString &t) { progress << t; };
    // The second argument is the expected size in kB from which the percentages come; 200 fits the
    // 200 * 1024 bytes exactly.
    const HttpGetResult r = httpGetToStream(server.url("/big.bin"), 200, out, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(out.data(), body);
    ASSERT_EQ(progress.size(), 201); // one per block and the closing "100"
    EXPECT_EQ(progress[99], "50");   // after block 100 of a 200 kB entry
    EXPECT_EQ(progress.last(), "100");
    ASSERT_EQ(server.requestHeads.size(), 1);
    const QByteArray head = server.requestHeads.first().toLower();
    EXPECT_TRUE(head.contains("user-agent: myapp")) << head.toStdString();
    EXPECT_TRUE(head.contains("cache-control: no-cache")) << head.toStdString();
}

TEST(HttpDownload, FailedAnswersLeaveAnExistingFileAsItWas)
{
    TestHttpServer server;
    server.set("/error.bin", {500, "server error page"});
    // The length given here is larger than the 5000 bytes of the body, so the answer breaks off
    // early. Its status is a good 200, which shows that success also needs a complete body.
    server.set("/cut.bin", {200, pattern(5000), 20000});
    QTemporaryDir dir;
    const QString dest = dir.filePath("keep.bin");
    ASSERT_TRUE(testsupport::writeAll(dest, "the old contents"));
    struct Case {
        QString address;
        int status;
    };
    // Status 0 stands for no HTTP answer at all: a scheme that is not fetched and a port that
    // refuses the connection.
    const Case cases[] = {
        {server.url("/missing.bin"), 404},
        {server.url("/error.bin"), 500},
        {server.url("/cut.bin"), 200},
        {"ftp://127.0.0.1/x", 0},
        {"http://127.0.0.1:1/refused", 0},
    };
    for (const Case &c : cases) {
        const HttpGetResult r = httpGetToFile(c.address, 10, dest);
        EXPECT_FALSE(r.ok) << c.address.toStdString();
        EXPECT_EQ(r.status, c.status) << c.address.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(testsupport::readAll(dest), "the old contents") << c.address.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.bin"});
}

TEST(HttpDownload, FollowsRedirectsAndReadsChunkedAnswers)
{
    TestHttpServer server;
    const QByteArray body = pattern(3000);
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A chunk starts with its length in hex, here 3e8 for 1000 bytes. The body size must stay a
    // multiple of 1000, or the last chunk would announce more than it holds. The zero chunk ends
    // the body.
    for (int at = 0; at < body.size(); at += 1000)
        chunked += QByteArray::number(1000, 16) + "\r\n" + body.mid(at, 1000) + "\r\n";
    chunked += "0\r\n\r\n";
    server.set("/chunked.bin", {200, {}, -1, chunked});
    server.set("/moved", {302, {}, -1, "HTTP/1.1 302 Found\r\nLocation: /moved-again\r\nContent-Length: 0\r\n\r\n"});
    server.set("/moved-again",
               {301, {}, -1, "HTTP/1.1 301 Moved\r\nLocation: " + server.url("/chunked.bin").toLatin1() + "\r\n\r\n"});
    server.set("/loop", {307, {}, -1, "HTTP/1.1 307 Again\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"});
    server.set("/nowhere", {302, {}, -1, "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"});
    server.set("/ftp", {302, {}, -1, "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n"});
    // Two different lengths leave the end of the body undefined, so the answer counts as failed in
    // spite of its 200 and none of abcd may be stored.
    server.set("/garbage", {200, {}, -1, "HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\nabcd"});
    struct Case {
        QString path;
        bool ok;
        int status;
        QByteArray stored;
    };
    const Case cases[] = {
        {"/chunked.bin", true, 200, body},
        {"/moved", true, 200, body},
        {"/loop", false, 307, {}},
        {"/nowhere", false, 302, {}},
        {"/ftp", false, 302, {}},
        {"/garbage", false, 200, {}},
        {"/missing", false, 404, {}}, // the error page is not stored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const HttpGetResult r = httpGetToStream(server.url(c.path), 3, out);
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(out.data(), c.stored);
        EXPECT_EQ(r.error.isEmpty(), c.ok);
    }
}

TEST(HttpDownload, ProxiedAddressesGoThroughTheProxy)
{
    // The first download takes up the system's proxy settings; after it, ours stay.
    QBuffer warmUp;
    warmUp.open(QIODevice::WriteOnly);
    httpGetToStream("http://127.0.0.1:1/", 1, warmUp);
    TestHttpServer proxy;
    const QByteArray body = pattern(5000);
    // A client sends the full address to an HTTP proxy instead of the path alone, so the answer is
    // registered under it. Names under .invalid do not resolve, so only the proxy can deliver this
    // body.
    proxy.set("http://zorvo-example.invalid/a.bin", {200, body});
    struct ToProxy : QNetworkProxyFactory {
        quint16 port = 0;
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
        {
            return {QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port)};
        }
    };
    auto *factory = new ToProxy;
    factory->port = quint16(QUrl(proxy.url("/")).port());
    // Qt takes ownership of the factory, hence no delete here. The port is set before, as queries
    // may arrive from now on.
    QNetworkProxyFactory::setApplicationProxyFactory(factory);
    struct Case {
        QString address;
        bool ok;
        int status;
        QByteArray stored;
    };
    const Case cases[] = {
        {"http://zorvo-example.invalid/a.bin", true, 200, body},
        {"http://zorvo-example.invalid/missing.bin", false, 404, {}}, // the error page is not stored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const HttpGetResult r = httpGetToStream(c.address, 5, out);
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(out.data(), c.stored);
    }
    // Replaces and deletes the factory, so later downloads are not sent to the port of a server
    // that ends with this test.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    EXPECT_EQ(proxy.paths, (QList<QByteArray>{"http://zorvo-example.invalid/a.bin", "http://zorvo-example.invalid/missing.bin"}));
}

TEST(HttpDownload, CancelStopsTheDownload)
{
    TestHttpServer server;
    server.set("/x.bin", {200, pattern(64 * 1024)});
    // Set before the start, so the result does not depend on timing. The options hold only a
    // pointer, so the flag has to live until the call returns.
    std::atomic_bool cancel{true};
    HttpGetOptions options;
    options.cancel = &cancel;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const HttpGetResult r = httpGetToStream(server.url("/x.bin"), 64, out, options);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith("Download cancelled"));
}

TEST(UpdateDestination, StaysInsideTheTargetFolder)
{
    struct Case {
        QString destination;
        QString expected; // relative to the target, "" = refused
    };
    // Paths are judged by where they end: a/../../x starts inside but ends one level above the
    // target, and a/.. names the folder itself, not a file in it. Backslashes count as separators,
    // so sub\b.txt becomes sub/b.txt under the target. Rooted and drive paths are refused.
    const Case cases[] = {
        {"files/a.bin", "files/a.bin"},
        {"a.bin", "a.bin"},
        {"sub\\b.txt", "sub/b.txt"},
        {"./c.txt", "c.txt"},
        {"../x", ""},
        {"a/../../x", ""},
        {"a/..", ""},
        {"/etc/passwd", ""},
        {"c:\\windows\\x", ""},
        {"", ""},
    };
    const QString target = "/tmp/updates-target";
    for (const Case &c : cases)
        EXPECT_EQ(updateDestinationPath(target, c.destination), c.expected.isEmpty() ? QString() : target + "/" + c.expected)
            << c.destination.toStdString();
}

TEST(UpdateSource, OnlyWebAddressesAreFetched)
{
    const struct {
        const char *source;
        bool web;
    } cases[] = {
        {"http://host/x.bin", true}, {"HTTPS://host:8080/a/y.bin", true}, {"/etc/hostname", false},
        {"file:///etc/hostname", false}, {"file://host/x.bin", false}, {"c:\\x.bin", false},
        {"relative/x.bin", false}, {"ftp://host/x.bin", false}, {"http://", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWebUpdateSource(QString::fromLatin1(c.source)), c.web) << c.source;
}

// Fixture for the window tests. Test mode records messages so that the tests can read them; the
// record is shared by the whole process, so it is emptied before each test and the hooks are reset
// after it.
class Updater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DialogService::setTestMode(true);
        DialogService::clearMessages();
    }
    void TearDown() override { DialogService::resetTestHooks(); }

    // The folder of the list is also the target folder: relative destinations in the list are
    // resolved against the place where it lies. Creates that folder if needed and returns the full
    // name for loadInfo.
    QString writeInfo(const QString &text, const QString &folder = {})
    {
        const QString base = folder.isEmpty() ? dir.path() : dir.filePath(folder);
        QDir().mkpath(base);
        const QString p = base + "/downloaded_zorvo_version.txt";
        testsupport::writeAll(p, text.toUtf8());
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(Updater, NothingNewerOffersNothing)
{
    // Own number 7: entry 6 is older and entry 7 equal, so neither is offered; an entry needs a
    // strictly higher number. The first check box stays and carries the notice.
    UpdaterWindow w;
    w.loadInfo(writeInfo("[program]\nupdate=7\n[version]\nupdate=7\n[downloads]\nn=2\n"
                         "update_1=6\nname_1=Old\nupdate_2=7\nname_2=Same\n"));
    EXPECT_EQ(w.windowTitle(), "Quernmill  V0.2");
    EXPECT_EQ(w.yourVersionLabel->text(), "Your update nr = 7");
    EXPECT_EQ(w.newVersionLabel->text(), "New  update nr = 7");
    EXPECT_TRUE(w.offeredEntries().empty());
    EXPECT_EQ(w.firstEntryCheck->text(), "No updates available");
}

TEST_F(Updater, TheHelpTextComesOnlyFromTheWeb)
{
    // "memo" naming a file of this machine shows nothing of it.
    const QString secret = dir.filePath("secret.txt");
    testsupport::writeAll(secret, "private words");
    for (const QString &memo : {secret, "file://" + secret}) {
        UpdaterWindow w;
        w.loadInfo(writeInfo("[program]\nupdate=1\n[version]\nupdate=2\n[downloads]\nmemo=" + memo + "\nn=0\n"));
        EXPECT_FALSE(w.helpMemo->toPlainText().contains("private")) << memo.toStdString();
    }
    TestHttpServer server;
    server.set("/help.txt", {200, "What is new"});
    UpdaterWindow w;
    w.loadInfo(writeInfo("[program]\nupdate=1\n[version]\nupdate=2\n[downloads]\nmemo=" + server.url("/help.txt") + "\nn=0\n"));
    EXPECT_EQ(w.helpMemo->toPlainText(), "What is new");
}

TEST_F(Updater, NewerEntriesAreOfferedAndOnlyCheckedOnesFetched)
{
    TestHttpServer server;
    const QByteArray a = pattern(3000);
    server.set("/a.bin", {200, a});
    server.set("/b.bin", {200, "b"});
    const QString local = dir.filePath("local.txt");
    testsupport::writeAll(local, "copied here");
    // Own number 4: entries 5, 6 and 6 are offered and 3 is dropped. A missing checked_ key means
    // checked, as for Alpha, and a missing size_ key means 100 kB, as for Beta. The three texts go
    // into one arg() call, so a % sign inside an address or path is not taken for a placeholder.
    const QString info = writeInfo(QStringLiteral("[program]\nupdate=4\n[version]\nupdate=6\n[downloads]\nn=4\n"
                                                  "update_1=5\nname_1=Alpha\nsize_1=3\ndownload_1=%1\nfileto_1=files/a.bin\n"
                                                  "update_2=6\nname_2=Beta\nchecked_2=0\ndownload_2=%2\nfileto_2=b.bin\n"
                                                  "update_3=3\nname_3=Old\ndownload_3=%2\nfileto_3=old.bin\n"
                                                  "update_4=6\nname_4=Local\nsize_4=1\ndownload_4=file://%3\nfileto_4=l/local.txt\n")
                                       .arg(server.url("/a.bin"), server.url("/b.bin"), local));
    UpdaterWindow w;
    w.loadInfo(info);
    ASSERT_EQ(w.entryChecks().size(), 3u);
    EXPECT_EQ(w.entryChecks()[0], w.firstEntryCheck);
    EXPECT_EQ(w.entryChecks()[0]->text(), "Alpha (3 kB)");
    EXPECT_EQ(w.entryChecks()[1]->text(), "Beta (100 kB)");
    EXPECT_EQ(w.entryChecks()[1]->objectName(), "cb_file2");
    EXPECT_EQ(w.entryChecks()[2]->text(), "Local (1 kB)");
    EXPECT_TRUE(w.entryChecks()[0]->isChecked());
    EXPECT_FALSE(w.entryChecks()[1]->isChecked());
    EXPECT_EQ(w.entryChecks()[1]->y() - w.entryChecks()[0]->y(), UpdaterWindow::CheckBoxSpacing);
    EXPECT_EQ(w.entryChecks()[2]->y() - w.entryChecks()[1]->y(), UpdaterWindow::CheckBoxSpacing);

    w.show();
    QTest::mouseClick(w.startButton, Qt::LeftButton);
    EXPECT_EQ(testsupport::readAll(dir.filePath("files/a.bin")), a);
    // A local file named by the list is never copied: only web addresses are fetched.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("l/local.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.bin")));
    EXPECT_EQ(server.paths, QList<QByteArray>{"/a.bin"});
    // The count runs over the offered entries, not the checked ones: Beta is passed over yet
    // counted, so Local is 3 of 3.
    EXPECT_EQ(w.actionEdit->text(), "Downloading File 3/3");
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().contains("Local: refused source"));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Updater, FailedEntriesAreListedInOneMessage)
{
    TestHttpServer server;
    server.set("/ok.bin", {200, "fine"});
    const QString keep = dir.filePath("t/keep.bin");
    QDir().mkpath(dir.filePath("t"));
    testsupport::writeAll(keep, "old");
    // The list lies in t, so ../x would land directly in the temporary folder, where the check
    // below looks for it. Climber and Fine share one address, so a second request for /ok.bin
    // would reveal that the refused entry was fetched.
    const QString info = writeInfo(QStringLiteral("[program]\nupdate=1\n[downloads]\nn=3\n"
                                                  "update_1=2\nname_1=Gone\ndownload_1=%1\nfileto_1=keep.bin\n"
                                                  "update_2=2\nname_2=Climber\ndownload_2=%2\nfileto_2=../x\n"
                                                  "update_3=2\nname_3=Fine\ndownload_3=%2\nfileto_3=fine.bin\n")
                                       .arg(server.url("/gone.bin"), server.url("/ok.bin")),
                                   "t");
    UpdaterWindow w;
    w.loadInfo(info);
    w.show();
    w.startDownload();
    ASSERT_EQ(w.failures().size(), 2);
    EXPECT_TRUE(w.failures()[0].startsWith("Gone: "));
    EXPECT_EQ(w.failures()[1], "Climber: refused destination \"../x\"");
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(),
              "These files could not be updated:\r" + w.failures().join('\r'));
    EXPECT_EQ(testsupport::readAll(keep), "old");
    EXPECT_EQ(testsupport::readAll(dir.filePath("t/fine.bin")), "fine");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
    // The climbing entry was never asked for.
    EXPECT_EQ(server.paths, QList<QByteArray>({"/gone.bin", "/ok.bin"}));
}

TEST_F(Updater, TheProgramRestartsWithEachParameterAsItsOwnArgument)
{
    const QString record = dir.filePath("args.txt");
    const QString script = dir.filePath("restart.sh");
    // The script writes to a .tmp name and renames it at the end, so once the awaited file exists
    // it is complete. Each argument gets its own brackets, which would show a split at the space
    // in "my settings.ini" or the loss of the empty third one.
    testsupport::writeAll(script, QStringLiteral("#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; pwd; } > '%1.tmp'\n"
                                                 "mv '%1.tmp' '%1'\n")
                                      .arg(record)
                                      .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString info = writeInfo(QStringLiteral("[program]\nupdate=1\nprogram=%1\nparamcount=3\n"
                                                  "paramstr_1=/tmp/my settings.ini\nparamstr_2=-x\nparamstr_3=\n")
                                       .arg(script));
    UpdaterWindow w;
    w.loadInfo(info);
    w.show();
    // Closing the window is what starts the program, even with nothing downloaded.
    w.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 20000));
    // The last line is the output of pwd: the program runs in the temporary folder, which holds
    // both list and script. canonicalPath() is used because that folder may be reached through a
    // symbolic link.
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(record)),
              "[/tmp/my settings.ini]\n[-x]\n[]\n" + QDir(dir.path()).canonicalPath() + "\n");
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

// The tool runs in its own folder and gets the version list by its absolute
// name, even from a settings folder given relative whose name starts with "-".
TEST_F(Updater, TheUpdateToolGetsTheVersionListByItsAbsoluteName)
{
    const QString record = dir.filePath("tool/args.txt");
    const QString tool = dir.filePath("tool/quernmill");
    QDir().mkpath(dir.filePath("tool"));
    QDir().mkpath(dir.filePath("-s"));
    testsupport::writeAll(tool, QStringLiteral("#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; } > '%1.tmp'\n"
                                               "mv '%1.tmp' '%1'\n")
                                    .arg(record)
                                    .toUtf8());
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString home = QDir::currentPath();
    const QString savedSettingsDir = settingsDir;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Puts both process-wide values back in the destructor, so a failing ASSERT that leaves the
    // test early cannot pass them on to later tests. It also runs before the fixture removes dir,
    // which is then no longer the current folder.
    struct Restore
    {
        QString folder, settings;
        ~Restore()
        {
            QDir::setCurrent(folder);
            settingsDir = settings;
        }
    } restore{home, savedSettingsDir};
    // Relative, so it has meaning only against the folder set above; passed on unchanged, it would
    // point below tool for the started script and could be read as an option.
    settingsDir = QStringLiteral("-s/");
    EXPECT_TRUE(startUpdateTool(tool, nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 20000));
    EXPECT_EQ(QString::fromUtf8(testsupport::readAll(record)),
              "[" + QDir::currentPath() + "/-s/downloaded_zorvo_version.txt]\n");
    EXPECT_TRUE(DialogService::messages().isEmpty());
}

TEST_F(Updater, AMissingUpdateToolIsReported)
{
    // The folder "no" was not created, so the start itself fails: the caller gets false and the
    // user one message with the full path.
    EXPECT_FALSE(startUpdateTool(dir.filePath("no/quernmill"), nullptr));
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_EQ(DialogService::messages().first(), "Couldn't start the download-program\r" + dir.filePath("no/quernmill"));
}

} // namespace
