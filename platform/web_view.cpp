#include "platform/web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>

#include <unistd.h>

#include "platform/gl_sharing.h"

namespace zorvo {

namespace {

struct ModuleState
{
    QString fileOverride;
    bool tried = false;
    WebEngineModule::Module *module = nullptr;
    QString error;
};

ModuleState &webModuleState()
{
    static ModuleState s;
    return s;
}

} // namespace

// Beside the program first, then where the install rules put it
// ("<prefix>/lib/zorvo/" for "<prefix>/bin/zorvo"). Nowhere else: code is
// loaded only from the program's own folders, never from a folder named at
// build time that anyone may write to after a move or an install.
QStringList WebView::moduleLocations()
{
    QStringList files;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        files << dir + QLatin1Char('/') + QLatin1String(WebEngineModule::kFileName);
        files << QDir::cleanPath(dir + QStringLiteral("/../lib/zorvo/") + QLatin1String(WebEngineModule::kFileName));
    }
    return files;
}

namespace {

QStringList candidateFiles()
{
    if (!webModuleState().fileOverride.isEmpty())
        return {webModuleState().fileOverride};
    return WebView::moduleLocations();
}

WebEngineModule::Module *loadModule()
{
    ModuleState &s = webModuleState();
    if (s.tried)
        return s.module;
    s.tried = true;
    const QString file = WebView::moduleFile();
    if (file.isEmpty()) {
        s.error = QStringLiteral("%1 was not found beside the program").arg(QLatin1String(WebEngineModule::kFileName));
        return nullptr;
    }
    prepareWebEngineEnvironment();
    // The engine looks for the shared context as it loads.
    makeSharedGlContext();
    // Never unloaded: the engine keeps threads and handlers to the end.
    auto *library = new QLibrary(file);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load()) {
        s.error = library->errorString();
        delete library;
        return nullptr;
    }
    auto entry = reinterpret_cast<WebEngineModule::EntryPoint>(library->resolve(WebEngineModule::kEntryPointName));
    if (!entry) {
        s.error = QStringLiteral("%1 is not the web-engine module").arg(file);
        return nullptr;
    }
    s.module = entry();
    return s.module;
}

} // namespace

void prepareWebEngineEnvironment()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString WebView::moduleFile()
{
    for (const QString &f : candidateFiles())
        if (QFileInfo(f).isFile())
            return f;
    return {};
}

void WebView::setModuleFileForTesting(const QString &file)
{
    webModuleState().fileOverride = file;
    webModuleState().tried = false;
    webModuleState().module = nullptr;
    webModuleState().error.clear();
}

bool WebView::engineInstalled()
{
    if (webModuleState().tried)
        return webModuleState().module != nullptr;
    return !moduleFile().isEmpty();
}

QString WebView::loadError()
{
    return webModuleState().error;
}

WebView *WebView::create(QWidget *parent, int features)
{
    WebEngineModule::Module *module = loadModule();
    if (!module)
        return nullptr;
    WebEngineModule::Page *page = module->createPage(nullptr, features);
    return page ? new WebView(page, parent) : nullptr;
}

WebView::WebView(WebEngineModule::Page *page, QWidget *parent) : QWidget(parent), m_page(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page->widget());
    setFocusProxy(page->widget());

    WebEngineModule::Events events;
    events.loadStarted = [this] { emit loadStarted(); };
    events.loadProgress = [this](int p) { emit loadProgress(p); };
    events.loadFinished = [this](bool ok) { emit loadFinished(ok); };
    events.urlChanged = [this] { emit urlChanged(); };
    events.titleChanged = [this](const QString &t) { emit titleChanged(t); };
    events.linkHovered = [this](const QString &u) { emit linkHovered(u); };
    events.printFinished = [this](bool ok) { emit printFinished(ok); };
    events.newWindow = [this]() -> WebEngineModule::Page * {
        WebView *view = m_newWindow ? m_newWindow() : nullptr;
        return view ? view->m_page : nullptr;
    };
    m_page->setEvents(events);
}

WebView::~WebView()
{
    // The engine's view is a child and would otherwise outlive this part of
    // the object: its reports are cut off and it goes first, so nothing it
    // says on its way out reaches a half-destroyed view.
    m_page->setEvents({});
    delete m_page->widget();
}

} // namespace zorvo
