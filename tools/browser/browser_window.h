#pragma once
// The tabbed web browser window (item kinds 14 and 90, one instance): up to
// 101 tabs of web pages, the favourites tree on the left, colour coded tabs.
// Pages are drawn by the web-engine module; without it the opener hands
// addresses to the desktop's browser.
#include <QString>
#include <QWidget>
#include <array>

#include "shell/child/child_window.h"
#include "tools/browser/browser_logic.h"
#include "tools/browser/favourites_window.h"

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
namespace zorvo {

class WebView;

// Installs the browser's factories (kinds 14 and 90) and the preferences'
// owner. Without the web-engine module only the preferences are set up.
void installWebBrowser(QWidget *owner, const QString &settingsFile);

// A small busy animation: a turning arc while a page loads.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    void start();
    void stop();
    bool running() const;
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

class WebBrowserWindow : public ChildWindow, public FavouritesHost
{
    Q_OBJECT
public:
    explicit WebBrowserWindow(const QString &settingsFile, QWidget *parent = nullptr);
    ~WebBrowserWindow() override;

    void getCommands(CommandSet &commands) override;
    void openFile(const QString &target) override;
    void childCommand(const ChildMessage &message) override;

    // FavouritesHost
    bool findOpenTab(QString &target) override;
    bool openInNewTab(const QString &url, BgrColor color) override;
    BgrColor currentCycleColor() override { return m_cycle.current(); }
    QString activeLocationUrl() override;
    QString activeLocationName() override;
    bool recordColor(int tag, BgrColor &color) override;
    bool closeTabOf(const TreeNode *entry) override;
    void toggleTreeList() override;
    void favouritesChanged() override;

    // A new tab in `color` (-1: the next colour of the cycle); the record
    // index, or -1 with a message when all 101 records are in use.
    int newTab(BgrColor color, bool reportFull = true);
    BgrColor nextTabColor() { return m_cycle.next(); }
    int activeRecord() const;
    WebView *activeBrowser() const;
    WebView *browserOf(int record) const;
    QString locationUrl(int record) const;
    int tabCount() const;

    // The address entry and "Choose File".
    void openAddress(const QString &text);
    void chooseFile();
    void closeActiveTab();
    void closeAllOtherTabs(bool sameColorOnly);
    // Reads the active page's links and opens those kept; `done` gets how
    // many opened and how many were refused for want of records.
    void openAllLinks();
    void saveTabSet();
    void showPreferences();
    void applyZoom();
    void changeFontStep(int delta);
    int fontStep() const { return m_fontStep; }
    // Opens the kept links (the second half of "Open All Links").
    void openLinks(const QStringList &links);

    void savePage();
    void printPage();
    void printPreviewPage();
    void pageSetupDialogShow();
    void copySelection();
    void selectAllText();
    void showFindBar();

    FavouritesWindow *favourites() const { return m_favourites; }
    QTabWidget *pages() const { return m_pages; }
    QWidget *treePanel() const { return m_panel1; }
    BgrColor fileTabColor = clBtnFace;
    BgrColor httpsTabColor = clBtnFace;
    bool firstOpenPending = true;

    // The browser's own texts.
    static QString tabsFullMessage();
    static QString linksNotOpenedMessage(int count);
    static QString engineMissingMessage(const QString &reason);

signals:
    // A page finished loading (tests wait for it).
    void pageLoaded(int record, bool ok);
    void linksOpened(int opened, int refused);

protected:
    void formActivate() override;

private:
    void ensureFavourites();
    void takeColors();
    void onPageChanged();
    void updateButtons(int record);
    void closeRecord(int record, bool removeNode);
    int recordOf(QObject *view) const;
    TreeNode *liveNode(int record) const;
    // The record's entry under "Open URLs" takes the address its tab shows.
    void updateEntryAddress(int record);
    void paintTabs();
    void showTabMenu(const QPoint &pos);
    void execError(const QString &text, const QString &detail);

    QString m_settingsFile;
    BrowserRules::TabRecords m_records;
    BrowserRules::TabColorCycle m_cycle;
    std::array<WebView *, BrowserRules::kTabRecordCount> m_views{};
    std::array<TreeNode *, BrowserRules::kTabRecordCount> m_nodes{};
    std::array<QString, BrowserRules::kTabRecordCount> m_requested;
    int m_fontStep = 0;

    QSplitter *m_splitter = nullptr;
    QWidget *m_panel1 = nullptr;
    FavouritesWindow *m_favourites = nullptr;
    QTabWidget *m_pages = nullptr;
    QLineEdit *m_address = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_statusText = nullptr;
    BusyIndicator *m_busy = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QMenu *m_tabMenu = nullptr;
    bool m_closing = false;
};

} // namespace zorvo
