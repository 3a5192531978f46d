#include "richtext/website/site_preview.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/gl_sharing.h"

#ifdef ZORVO_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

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
#ifdef ZORVO_HAVE_WEBENGINE
    if (engineAllowed()) {
        MakeSharedGlContext();
        m_view = new QWebEngineView(this);
    }
#endif
    if (!m_view)
        m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("previewView"));
    layout->addWidget(m_view);
}

void SitePreview::load(const QUrl &url)
{
    m_url = url;
    ++m_loads;
#ifdef ZORVO_HAVE_WEBENGINE
    if (auto *web = qobject_cast<QWebEngineView *>(m_view)) {
        web->load(url);
        return;
    }
#endif
    if (auto *text = qobject_cast<QTextBrowser *>(m_view))
        text->setSource(url);
}

void SitePreview::reload()
{
    if (!m_url.isValid())
        return;
#ifdef ZORVO_HAVE_WEBENGINE
    // A replaced picture keeps its name: the cached one must not be shown again.
    if (auto *web = qobject_cast<QWebEngineView *>(m_view)) {
        ++m_loads;
        web->triggerPageAction(QWebEnginePage::ReloadAndBypassCache);
        return;
    }
#endif
    load(m_url);
}
