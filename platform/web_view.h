#pragma once
// A web page in a widget, drawn by the web-engine module. The module is
// loaded the first time a view is made; a program without it (built without
// Qt WebEngine, or the module missing) gets nullptr from create() and shows
// something plainer instead.
#include <QUrl>
#include <QWidget>
#include <functional>

#include "platform/web_engine_module.h"

class QPrinter;

namespace zorvo {

class WebView : public QWidget
{
    Q_OBJECT
public:
    // `features`: WebEngineModule::Feature flags. nullptr when the module
    // cannot be loaded; loadError() says why.
    static WebView *create(QWidget *parent, int features = 0);
    // Whether the module is there to be loaded (a look at the file; nothing
    // is loaded).
    static bool engineInstalled();
    static QString loadError();
    // The module file looked for; tests point this elsewhere ("" restores).
    static QString moduleFile();
    // Where the module is looked for: beside the program, then the install's
    // library folder.
    static QStringList moduleLocations();
    static void setModuleFileForTesting(const QString &file);

    ~WebView() override;

    void load(const QUrl &url) { m_page->load(url); }
    QUrl url() const { return m_page->url(); }
    QString title() const { return m_page->title(); }
    void back() { m_page->back(); }
    void forward() { m_page->forward(); }
    void reload() { m_page->reload(); }
    void reloadBypassingCache() { m_page->reloadBypassingCache(); }
    bool canGoBack() const { return m_page->canGoBack(); }
    bool canGoForward() const { return m_page->canGoForward(); }
    void setZoomFactor(double factor) { m_page->setZoomFactor(factor); }
    double zoomFactor() const { return m_page->zoomFactor(); }
    void findText(const QString &text) { m_page->findText(text); }
    void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result)
    {
        m_page->runJavaScript(script, result);
    }
    void saveComplete(const QString &fileName) { m_page->saveComplete(fileName); }
    void print(QPrinter *printer) { m_page->print(printer); }
    void copy() { m_page->copy(); }
    void selectAll() { m_page->selectAll(); }

    // Made with NewWindowsAsked: the view for a window the page asks for
    // (nullptr refuses it).
    void setNewWindowHandler(std::function<WebView *()> handler) { m_newWindow = std::move(handler); }

    // The engine's own widget inside this one.
    QWidget *engineWidget() const { return m_page->widget(); }

signals:
    void loadStarted();
    void loadProgress(int percent);
    void loadFinished(bool ok);
    void urlChanged();
    void titleChanged(const QString &title);
    void linkHovered(const QString &url);
    void printFinished(bool ok);

private:
    WebView(WebEngineModule::Page *page, QWidget *parent);

    WebEngineModule::Page *m_page;
    std::function<WebView *()> m_newWindow;
};

// Chromium refuses to run as root with its sandbox: turned off then (and
// only then), before any page engine starts. create() does it too.
void prepareWebEngineEnvironment();

} // namespace zorvo
