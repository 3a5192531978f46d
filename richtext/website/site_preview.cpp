/*
 * Wraps one child view, either the web engine or a text browser, chosen once in the constructor;
 * load() and reload() ask the view's type each time and act accordingly.
 */
#include "richtext/website/site_preview.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/web_view.h"

namespace zorvo {

namespace {
bool &engineAllowed()
{
    static bool allowed = true;
    return allowed;
}
} // namespace

void SitePreview::setBrowserEngineAllowed(bool allowed)
{
    engineAllowed() = allowed;
}

SitePreview::SitePreview(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (engineAllowed())
        m_view = WebView::create(this);
    // m_view is still null here when the engine is switched off or create() gave no view.
    if (!m_view)
        m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("previewView"));
    layout->addWidget(m_view);
}

void SitePreview::load(const QUrl &url)
{
    m_url = url;
    ++m_loads;
    if (auto *web = qobject_cast<WebView *>(m_view)) {
        web->load(url);
        return;
    }
    if (auto *text = qobject_cast<QTextBrowser *>(m_view))
        text->setSource(url);
}

void SitePreview::reload()
{
    if (!m_url.isValid())
        return;
    // A replaced picture keeps its name: the cached one must not be shown again.
    if (auto *web = qobject_cast<WebView *>(m_view)) {
        // Counted here because this path does not pass through load(), which counts for the text
        // browser.
        ++m_loads;
        web->reloadBypassingCache();
        return;
    }
    load(m_url);
}

} // namespace zorvo
