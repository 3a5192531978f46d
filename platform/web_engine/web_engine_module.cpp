// The web-engine module: Qt WebEngine views behind the small interface of
// platform/web_engine_module.h. Loaded by the program on first use.
#include <QPrinter>
#include <QQuickWindow>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/web_engine_module.h"

namespace zorvo {

namespace {

using namespace WebEngineModule;

class EngineView : public QWebEngineView, public Page
{
public:
    EngineView(QWidget *parent, int features);

    QWidget *widget() override { return this; }
    void setEvents(const Events &events) override { m_events = events; }
    const Events &events() const { return m_events; }

    void load(const QUrl &url) override { QWebEngineView::setUrl(url); }
    QUrl url() const override { return QWebEngineView::url(); }
    QString title() const override { return QWebEngineView::title(); }
    void back() override { QWebEngineView::back(); }
    void forward() override { QWebEngineView::forward(); }
    void reload() override { QWebEngineView::reload(); }
    void reloadBypassingCache() override { triggerPageAction(QWebEnginePage::ReloadAndBypassCache); }
    bool canGoBack() const override { return history()->canGoBack(); }
    bool canGoForward() const override { return history()->canGoForward(); }
    void setZoomFactor(double factor) override { QWebEngineView::setZoomFactor(factor); }
    double zoomFactor() const override { return QWebEngineView::zoomFactor(); }
    void findText(const QString &text) override { QWebEngineView::findText(text); }
    void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result) override
    {
        page()->runJavaScript(script, result);
    }
    void saveComplete(const QString &fileName) override
    {
        page()->save(fileName, QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
    }
    void print(QPrinter *printer) override { QWebEngineView::print(printer); }
    void copy() override { triggerPageAction(QWebEnginePage::Copy); }
    void selectAll() override { triggerPageAction(QWebEnginePage::SelectAll); }

private:
    Events m_events;
};

// A page whose requests for a new window go to the view's owner.
class EnginePage : public QWebEnginePage
{
public:
    EnginePage(EngineView *view, bool askForWindows) : QWebEnginePage(view), m_view(view), m_ask(askForWindows) {}

protected:
    QWebEnginePage *createWindow(WebWindowType type) override
    {
        if (!m_ask || !m_view->events().newWindow)
            return QWebEnginePage::createWindow(type);
        Page *page = m_view->events().newWindow();
        // Every page of this module is an EngineView.
        return page ? static_cast<EngineView *>(page)->page() : nullptr;
    }
    // Pages' script messages stay out of sight.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    EngineView *m_view;
    bool m_ask;
};

EngineView::EngineView(QWidget *parent, int features) : QWebEngineView(parent)
{
    setPage(new EnginePage(this, features & NewWindowsAsked));
    QWebEngineSettings *s = page()->settings();
    if (features & ErrorPages)
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    if (features & Plugins)
        s->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    if (features & PdfViewer)
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // The events are read when they happen, so a page made before its
    // owner set them reports nothing rather than something stale.
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        if (m_events.loadStarted)
            m_events.loadStarted();
    });
    connect(this, &QWebEngineView::loadProgress, this, [this](int p) {
        if (m_events.loadProgress)
            m_events.loadProgress(p);
    });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (m_events.loadFinished)
            m_events.loadFinished(ok);
    });
    connect(this, &QWebEngineView::urlChanged, this, [this] {
        if (m_events.urlChanged)
            m_events.urlChanged();
    });
    connect(this, &QWebEngineView::titleChanged, this, [this](const QString &title) {
        if (m_events.titleChanged)
            m_events.titleChanged(title);
    });
    connect(page(), &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        if (m_events.linkHovered)
            m_events.linkHovered(url);
    });
    connect(this, &QWebEngineView::printFinished, this, [this](bool ok) {
        if (m_events.printFinished)
            m_events.printFinished(ok);
    });
}

class EngineModule : public Module
{
public:
    Page *createPage(QWidget *parent, int features) override { return new EngineView(parent, features); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) WebEngineModule::Module *zorvoWebEngineModule()
{
    // Linked into a program the engine picks OpenGL for its scene graph
    // before the application starts; loaded later it leaves that to us, and
    // it must happen before the first page is made.
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGLRhi && api != QSGRendererInterface::VulkanRhi)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
    static EngineModule module;
    return &module;
}

} // namespace zorvo
