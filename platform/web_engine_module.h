#pragma once
// What the web-engine module offers the program. The module (built from
// platform/web_engine/ when Qt WebEngine is installed) is loaded with dlopen the first
// time a web page is shown, so the program itself does not link the engine
// and does not pay for relocating its libraries at every start.
//
// Only plain virtual classes and standard types cross the boundary: the
// module needs no symbol of the program, and the program none of the
// engine. Kept header-only for that reason.
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QPrinter;
class QWidget;

namespace zorvo {

namespace WebEngineModule {

// What a page may do beyond the engine's defaults.
enum Feature {
    ErrorPages = 0x1,      // the engine's own page for a failed load
    Plugins = 0x2,         // plug-ins (the PDF viewer among them)
    PdfViewer = 0x4,
    NewWindowsAsked = 0x8, // window.open and target=_blank go to Events::newWindow
};

class Page;

// What a page reports. Each may be empty.
struct Events
{
    std::function<void()> loadStarted;
    std::function<void(int percent)> loadProgress;
    std::function<void(bool ok)> loadFinished;
    std::function<void()> urlChanged;
    std::function<void(const QString &title)> titleChanged;
    std::function<void(const QString &url)> linkHovered;
    std::function<void(bool ok)> printFinished;
    // A page for a window the page asked for, or nullptr to refuse it.
    std::function<Page *()> newWindow;
};

// One web page and its view. widget() is the view; deleting it deletes the
// page.
class Page
{
public:
    virtual ~Page() = default;
    virtual QWidget *widget() = 0;
    virtual void setEvents(const Events &events) = 0;

    virtual void load(const QUrl &url) = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    // Reloads without the cache (a replaced picture keeps its name).
    virtual void reloadBypassingCache() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    virtual double zoomFactor() const = 0;
    // Marks `text` in the page; an empty text clears the marks.
    virtual void findText(const QString &text) = 0;
    virtual void runJavaScript(const QString &script, const std::function<void(const QVariant &)> &result) = 0;
    // The page with its pictures and style sheets beside it.
    virtual void saveComplete(const QString &fileName) = 0;
    // Asynchronous: Events::printFinished tells when the printer may go.
    virtual void print(QPrinter *printer) = 0;
    virtual void copy() = 0;
    virtual void selectAll() = 0;
};

class Module
{
public:
    virtual ~Module() = default;
    virtual Page *createPage(QWidget *parent, int features) = 0;
};

// The module's one exported function, extern "C".
using EntryPoint = Module *(*)();
inline constexpr char kEntryPointName[] = "zorvoWebEngineModule";
// The module's file name, looked for beside the program.
inline constexpr char kFileName[] = "zorvo-webengine.so";

} // namespace WebEngineModule

} // namespace zorvo
