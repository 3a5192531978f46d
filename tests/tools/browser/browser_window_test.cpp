// The browser window with real pages from a local HTTP server (Python's
// http.server over a copy of Valgrind's HTML manual): opening and finding
// tabs, "Open All Links" up to the 101 records, closing tabs, and the
// "Open URLs" entries across a close and reopen.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/dialog_service.h"
#include "platform/web_view.h"
#include "shell/child/child_factory.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/document_opener.h"
#include "tests/common/test_support.h"
#include "tools/browser/browser_preferences.h"
#include "tools/browser/browser_window.h"
#include "tools/viewer/general_viewer_window.h"

using namespace zorvo;

namespace {

const char kManual[] = "/usr/share/doc/valgrind/html";

// Every wait here is for an event (a page loaded, a title shown, a window
// destroyed, a program finished) and ends the moment it comes. A loaded
// machine takes its time: at a load of 40 a window's close took more than
// ten seconds. The bound is for a hang only, below the suite's time-out.
constexpr int kHangBound = 5 * 60 * 1000;

// How many links a page holds, counted by Python's html.parser as the page's
// document.links does: <a> and <area> elements with an href.
int countLinks(const QString &file)
{
    QProcess p;
    p.start("python3", {"-c",
                        "import sys\n"
                        "from html.parser import HTMLParser\n"
                        "class P(HTMLParser):\n"
                        "    n = 0\n"
                        "    def handle_starttag(self, tag, attrs):\n"
                        "        if tag in ('a', 'area') and any(k == 'href' for k, v in attrs):\n"
                        "            self.n += 1\n"
                        "    handle_startendtag = handle_starttag\n"
                        "p = P()\n"
                        "p.feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())\n"
                        "print(p.n)\n",
                        file});
    p.waitForFinished(kHangBound);
    return p.readAllStandardOutput().trimmed().toInt();
}

class BrowserWindowTest : public ::testing::Test
{
protected:
    static inline QTemporaryDir *site = nullptr;
    static inline QProcess *server = nullptr;
    static inline QString base;

    QTemporaryDir dir;
    QPointer<WebBrowserWindow> w;

    static void SetUpTestSuite()
    {
        if (!WebView::engineInstalled() || !QDir(kManual).exists())
            return;
        site = new QTemporaryDir;
        QProcess::execute("cp", {"-r", QString(kManual) + "/.", site->path()});
        server = new QProcess;
        server->setProcessChannelMode(QProcess::MergedChannels);
        server->start("python3", {"-u", "-m", "http.server", "--bind", "127.0.0.1", "0", "--directory", site->path()});
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        // A busy machine may take a while to start Python.
        QByteArray line;
        QElapsedTimer started;
        started.start();
        while (!line.contains('\n') && started.elapsed() < kHangBound && server->state() != QProcess::NotRunning)
            if (server->waitForReadyRead(1000))
                line += server->readAll();
        const QRegularExpressionMatch m = QRegularExpression("port (\\d+)").match(QString::fromUtf8(line));
        if (m.hasMatch())
            base = QStringLiteral("http://127.0.0.1:%1/").arg(m.captured(1));
    }
    static void TearDownTestSuite()
    {
        if (server) {
            server->kill();
            server->waitForFinished();
        }
        delete server;
        delete site;
        server = nullptr;
        site = nullptr;
    }

    void SetUp() override
    {
        if (base.isEmpty())
            GTEST_SKIP() << "no web-engine module, or no local server (package valgrind and python3 needed)";
        DialogService::setTestMode(true);
        DialogService::clearMessages();
        BrowserPreferencesDialog::setup(ini(), nullptr);
        w = new WebBrowserWindow(ini());
        w->resize(900, 600);
        w->show();
    }
    void TearDown() override
    {
        delete w.data();
        BrowserPreferencesDialog::destroyInstance();
        DialogService::clearMessages();
        DialogService::setTestMode(false);
    }
    QString ini() const { return dir.filePath("zorvo.ini"); }

    bool waitTitle(int index, const QString &title)
    {
        return QTest::qWaitFor([&] { return w && w->pages()->count() > index && w->pages()->tabText(index) == title; },
                               kHangBound);
    }
    TreeNode *openUrls() { return w->favourites()->favourites().openUrlsRoot(); }
};

// The main window opens the browser for kinds 14 and 90.
class BrowserKindsTest : public BrowserWindowTest
{
protected:
    std::unique_ptr<MainWindow> main;
    void SetUp() override
    {
        if (base.isEmpty())
            GTEST_SKIP() << "no web-engine module, or no local server (package valgrind and python3 needed)";
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        main = std::make_unique<MainWindow>(ini());
        main->show();
        installWebBrowser(main.get(), ini());
    }
    void TearDown() override
    {
        main.reset();
        ChildFactoryRegistry::reset();
        DialogService::resetTestHooks();
    }
};

} // namespace

TEST_F(BrowserKindsTest, KindsFourteenAndNinetyShareOneWindow)
{
    DocumentOpener *opener = DocumentOpener::of(main.get());
    ChildWindow *first = opener->openDocument(base + "index.html", ItemKind::Url, 0, false);
    auto *browser = qobject_cast<WebBrowserWindow *>(first);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(main->singleInstance(ctWebBrowser), browser);
    EXPECT_EQ(browser->kind, ItemKind::Url);
    EXPECT_EQ(browser->tabColor, clBtnFace);
    EXPECT_EQ(opener->openDocument(base + "FAQ.html", ItemKind::WebBrowser, 0, false), browser);
    EXPECT_EQ(browser->pages()->count(), 2);
    EXPECT_EQ(browser->kind, ItemKind::WebBrowser);

    // Closing the only tabs closes the window; the next address makes a new one.
    QPointer<WebBrowserWindow> old(browser);
    browser->closeActiveTab();
    browser->closeActiveTab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, kHangBound));
    EXPECT_EQ(main->singleInstance(ctWebBrowser), nullptr);
    auto *again = qobject_cast<WebBrowserWindow *>(opener->openDocument(base + "index.html", ItemKind::Url, 0, false));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pages()->count(), 1);
}

TEST_F(BrowserWindowTest, OpensATabOnceAndFindsItAgain)
{
    const QString url = base + "index.html";
    w->openFile(url);
    ASSERT_EQ(w->pages()->count(), 1);
    ASSERT_TRUE(waitTitle(0, "Valgrind Documentati"));
    EXPECT_EQ(w->fileName, url);
    EXPECT_EQ(openUrls()->childCount(), 1);
    EXPECT_EQ(openUrls()->child(0)->caption, "Valgrind Documentati");

    w->openFile("  " + url + " ");
    EXPECT_EQ(w->pages()->count(), 1);
    w->openFile("http://webbrowser/");
    EXPECT_EQ(w->pages()->count(), 1);

    // A local path written with backslashes is the same tab as its file URL.
    QString local = site->path() + "/FAQ.html";
    w->openFile(local);
    ASSERT_EQ(w->pages()->count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->locationUrl(1).startsWith("file:///"); }, kHangBound));
    w->pages()->setCurrentIndex(0);
    w->openFile(local.replace('/', '\\'));
    EXPECT_EQ(w->pages()->count(), 2);
    EXPECT_EQ(w->pages()->currentIndex(), 1);
}

TEST_F(BrowserWindowTest, OpenAllLinksOpensEveryLinkOfThePage)
{
    const int links = countLinks(site->path() + "/index.html");
    ASSERT_GT(links, 0);
    ASSERT_LT(links, 100);
    QSignalSpy loaded(w, &WebBrowserWindow::pageLoaded);
    w->openFile(base + "index.html");
    ASSERT_TRUE(waitTitle(0, "Valgrind Documentati"));
    // The links are counted on the whole page, not on what has arrived so far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kHangBound));
    int opened = -1, refused = -1;
    QObject::connect(w, &WebBrowserWindow::linksOpened, [&](int o, int r) {
        opened = o;
        refused = r;
    });
    w->openAllLinks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened >= 0; }, kHangBound));
    EXPECT_EQ(opened, links);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(w->pages()->count(), 1 + links);
    EXPECT_EQ(openUrls()->childCount(), 1 + links);
}

TEST_F(BrowserWindowTest, OpenAllLinksStopsAtTheLastFreeRecord)
{
    const int links = countLinks(site->path() + "/manual.html");
    ASSERT_GT(links, 100);
    QSignalSpy loaded(w, &WebBrowserWindow::pageLoaded);
    w->openFile(base + "manual.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kHangBound));
    int opened = -1, refused = -1;
    QObject::connect(w, &WebBrowserWindow::linksOpened, [&](int o, int r) {
        opened = o;
        refused = r;
    });
    w->openAllLinks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened >= 0; }, kHangBound));
    EXPECT_EQ(opened, 100);
    EXPECT_EQ(refused, links - 100);
    EXPECT_EQ(w->pages()->count(), 101);
    EXPECT_TRUE(DialogService::messages().contains(WebBrowserWindow::linksNotOpenedMessage(links - 100)));
    // Another tab is refused with its message and nothing is navigated.
    EXPECT_EQ(w->newTab(BgrColor(-1)), -1);
    EXPECT_TRUE(DialogService::messages().contains(WebBrowserWindow::tabsFullMessage()));
    EXPECT_EQ(w->pages()->count(), 101);
}

TEST_F(BrowserWindowTest, CloseAllOtherTabsKeepsTheirEntries)
{
    for (const char *page : {"index.html", "FAQ.html", "manual.html"})
        w->openFile(base + page);
    ASSERT_EQ(w->pages()->count(), 3);
    w->closeAllOtherTabs(false);
    EXPECT_EQ(w->pages()->count(), 1);
    EXPECT_EQ(openUrls()->childCount(), 3);
    // Closing the active tab removes its entry; the last one closes the window.
    w->closeActiveTab();
    EXPECT_EQ(openUrls()->childCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kHangBound));
}

TEST_F(BrowserWindowTest, OpenUrlsComeBackAfterCloseAndReopen)
{
    w->openFile(base + "index.html");
    w->openFile(base + "FAQ.html");
    ASSERT_EQ(w->pages()->count(), 2);
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, kHangBound));

    w = new WebBrowserWindow(ini());
    w->show();
    w->openFile("Webbrowser");
    EXPECT_EQ(w->fileName, "Webbrowser");
    ASSERT_EQ(w->pages()->count(), 2);
    EXPECT_EQ(w->locationUrl(0), base + "index.html");
    EXPECT_EQ(w->locationUrl(1), base + "FAQ.html");
    EXPECT_EQ(openUrls()->childCount(), 2);
}

// An address typed in another form than the one its tab ends up showing: the
// entry under "Open URLs" names the tab's address, and deleting the entry
// closes its tab (and only that one).
TEST_F(BrowserWindowTest, DeletingTheEntryOfATypedAddressClosesItsTab)
{
    const QString hostAndPort = base.mid(QStringLiteral("http://").size());
    const struct {
        const char *name;
        QString typed;
        QString shown;
    } cases[] = {
        {"without its scheme", hostAndPort + "FAQ.html", base + "FAQ.html"},
        {"a folder the server redirects", base + "images", base + "images/"},
    };
    w->openFile(base + "index.html"); // keeps the window open
    ASSERT_EQ(w->pages()->count(), 1);
    const int kept = w->activeRecord();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w->openAddress(c.typed);
        ASSERT_EQ(w->pages()->count(), 2);
        const int record = w->activeRecord();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->locationUrl(record) == c.shown; }, kHangBound))
            << w->locationUrl(record).toStdString();
        ASSERT_EQ(openUrls()->childCount(), 2);
        TreeNode *entry = openUrls()->child(1);
        EXPECT_EQ(FavouritesTree::url(entry), c.shown);

        // Another tab is active when the entry is picked for deletion.
        w->pages()->setCurrentIndex(0);
        w->favourites()->selectNode(entry);
        DialogService::queueAnswer(mrYes);
        w->favourites()->DeleteWithChildren();
        EXPECT_EQ(w->pages()->count(), 1);
        EXPECT_EQ(w->activeRecord(), kept);
        ASSERT_EQ(openUrls()->childCount(), 1);
        EXPECT_EQ(FavouritesTree::url(openUrls()->child(0)), base + "index.html");
    }
}

TEST_F(BrowserWindowTest, ZoomStepsAreClampedAndBelongToTheWindow)
{
    w->openFile(base + "index.html");
    w->changeFontStep(-1);
    EXPECT_EQ(w->fontStep(), 0);
    for (int i = 0; i < 5; ++i)
        w->changeFontStep(1);
    EXPECT_EQ(w->fontStep(), 4);
    EXPECT_DOUBLE_EQ(w->activeBrowser()->zoomFactor(), BrowserRules::zoomFactor(4));
}

TEST_F(BrowserWindowTest, APageAskingForAWindowGetsATabOfItsColourBehindTheActiveOne)
{
    QSignalSpy loaded(w, &WebBrowserWindow::pageLoaded);
    w->openFile(base + "index.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kHangBound));
    w->activeBrowser()->runJavaScript(QStringLiteral("window.open('FAQ.html')"), [](const QVariant &) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pages()->count() == 2; }, kHangBound));
    EXPECT_EQ(w->pages()->currentIndex(), 0);
    const int opener = w->pages()->tabBar()->tabData(0).toInt();
    const int opened = w->pages()->tabBar()->tabData(1).toInt();
    BgrColor first = clBtnFace, second = clBtnFace;
    ASSERT_TRUE(w->recordColor(opener, first));
    ASSERT_TRUE(w->recordColor(opened, second));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->locationUrl(opened) == base + "FAQ.html"; }, kHangBound));
}

// Without a loadable web-engine module: no browser kind is registered, a tab
// is refused with the reason, and the viewer shows a notice for a web page.
TEST(WithoutWebEngine, AMissingOrDamagedModuleGivesAMessageInsteadOfAPage)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("zorvo.ini");
    const QString damaged = dir.filePath("zorvo-webengine.so");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library\n");
    }
    DialogService::setTestMode(true);
    struct Case
    {
        QString module;
        bool installed;
    };
    for (const Case &c : {Case{dir.filePath("missing/zorvo-webengine.so"), false}, Case{damaged, true}}) {
        SCOPED_TRACE(c.module.toStdString());
        DialogService::clearMessages();
        WebView::setModuleFileForTesting(c.module);
        EXPECT_EQ(WebView::engineInstalled(), c.installed);
        QWidget owner;
        installWebBrowser(&owner, ini);
        EXPECT_EQ(ChildFactoryRegistry::hasFactory(ItemKind::WebBrowser), c.installed);
        ChildFactoryRegistry::reset();

        EXPECT_EQ(WebView::create(nullptr), nullptr);
        EXPECT_FALSE(WebView::loadError().isEmpty());
        {
            WebBrowserWindow browser(ini);
            EXPECT_EQ(browser.newTab(BgrColor(-1)), -1);
            EXPECT_EQ(browser.tabCount(), 0);
            EXPECT_TRUE(
                DialogService::messages().contains(WebBrowserWindow::engineMissingMessage(WebView::loadError())));
        }
        GeneralViewerWindow viewer(ini);
        viewer.showAddress(QStringLiteral("http://127.0.0.1:9/"));
        auto *notice = qobject_cast<QLabel *>(viewer.browserView);
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().startsWith("Web pages cannot be shown"));
        EXPECT_EQ(viewer.visiblePane(), GeneralViewerWindow::Pane::Browser);
        BrowserPreferencesDialog::destroyInstance();
    }
    WebView::setModuleFileForTesting(QStringLiteral(ZORVO_BINARY_DIR "/zorvo-webengine.so"));
    DialogService::clearMessages();
    DialogService::setTestMode(false);
}

TEST(WebEngineModule, LoadedOnlyFromTheProgramsOwnFolders)
{
    // Beside the program and the install's library folder; no folder named
    // when the program was built.
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(WebView::moduleLocations(),
              (QStringList{dir + "/zorvo-webengine.so", QDir::cleanPath(dir + "/../lib/zorvo/zorvo-webengine.so")}));
}
