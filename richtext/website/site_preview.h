#pragma once
// Shows a generated site page. With the web-engine module the page is shown
// as a browser shows it (frames and scripts included); without it, or where
// tests ask for it, a plain text browser stands in.
#include <QUrl>
#include <QWidget>

namespace zorvo {

class SitePreview : public QWidget
{
    Q_OBJECT
public:
    explicit SitePreview(QWidget *parent = nullptr);

    void load(const QUrl &url);
    void reload();
    QUrl url() const { return m_url; }
    int loads() const { return m_loads; }

    // false: every preview made afterwards uses the plain text browser
    // (tests, which run without a display for the browser engine).
    static void setBrowserEngineAllowed(bool allowed);

private:
    QWidget *m_view = nullptr;
    QUrl m_url;
    int m_loads = 0;
};

} // namespace zorvo
