/*
 * Turns the browser's inputs (targets, page addresses, titles, link lists) into values a window
 * can apply. A target goes through normalizeTarget first, and the result feeds both
 * comparisonAddress and loadAddress. Links are decoded and then filtered by the class of the page
 * they came from. Changing state lives only in the tab records and the colour cycle's counter; the
 * free functions keep nothing between calls.
 */
#include "tools/browser/browser_logic.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QUrl>
#include <cmath>

#include "shell/data/item_kinds.h"

namespace zorvo {

namespace BrowserRules {

QString normalizeTarget(const QString &target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return t.trimmed();
}

namespace {
bool isFileAddress(const QString &text)
{
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}
} // namespace

QString comparisonAddress(const QString &normalizedTarget)
{
    if (isInternetUrl(normalizedTarget) || isFileAddress(normalizedTarget))
        return normalizedTarget;
    // An absolute path already brings the third slash of "file:///".
    if (normalizedTarget.startsWith(QLatin1Char('/')))
        return QStringLiteral("file://") + normalizedTarget;
    return QStringLiteral("file:///") + normalizedTarget;
}

QString loadAddress(const QString &normalizedTarget)
{
    if (isInternetUrl(normalizedTarget) || isFileAddress(normalizedTarget))
        return normalizedTarget;
    // fromLocalFile takes "#" and "?" as part of the file name; parsed as URL text they would
    // start a fragment or a query.
    if (normalizedTarget.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(normalizedTarget).toString();
    return QUrl::fromUserInput(normalizedTarget).toString();
}

bool tabTextIsBlack(BgrColor fill, const QPalette *palette)
{
    QPalette app;
    if (!palette && qApp)
        app = QApplication::palette();
    const QColor c = bgrToQColor(fill, palette ? palette : &app);
    // The weights add up to 8, so the threshold lies at mid grey: grey 128 gives 1024 and black
    // text, grey 127 gives 1016 and white. Pure green (1275) gets black, pure red (510) white.
    return 2 * c.red() + 5 * c.green() + c.blue() >= 1024;
}

BgrColor tabFill(const QString &pageAddress, BgrColor recordColor, BgrColor fileColor, BgrColor httpsColor)
{
    const QString a = pageAddress.toLower();
    if (a.startsWith(QLatin1String("file:")))
        return fileColor;
    if (a.startsWith(QLatin1String("https:")))
        return httpsColor;
    return recordColor;
}

int progressPercent(qint64 progress, qint64 progressMax)
{
    if (progressMax <= 0)
        return 0;
    // nearbyint rounds halves to the even neighbour in the default mode.
    const double p = std::nearbyint(double(progress) / double(progressMax) * 100.0);
    // The limits are applied while the value is still a double, so a huge ratio never reaches the
    // int conversion. 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38; negative progress
    // gives 0.
    if (p > 100)
        return 100;
    return p < 0 ? 0 : int(p);
}

int clampZoomStep(int step)
{
    return step < 0 ? 0 : (step >= kZoomSteps ? kZoomSteps - 1 : step);
}

double zoomFactor(int step)
{
    static const double factors[kZoomSteps] = {0.7, 0.85, 1.0, 1.25, 1.5};
    return factors[clampZoomStep(step)];
}

QString tabCaption(const QString &title)
{
    return title.left(20);
}

QString saveAsFileName(const QString &title)
{
    QString name;
    for (QChar c : title)
        if (c != QLatin1Char('/') && c.category() != QChar::Other_Control)
            name += c;
    return name + QStringLiteral(".html");
}

int TabRecords::allocate()
{
    for (int i = 0; i < kTabRecordCount; ++i)
        if (!m_records[size_t(i)].inUse) {
            // release() only clears inUse, so the reset here keeps the previous tab's colour and
            // back/forward flags out of the new one.
            m_records[size_t(i)] = TabRecord();
            m_records[size_t(i)].inUse = true;
            return i;
        }
    return -1;
}

void TabRecords::release(int index)
{
    if (valid(index))
        m_records[size_t(index)].inUse = false;
}

int TabRecords::inUseCount() const
{
    int n = 0;
    for (const TabRecord &r : m_records)
        n += r.inUse ? 1 : 0;
    return n;
}

BgrColor TabColorCycle::current() const
{
    // The counter runs 0 to 9 and the panel numbers 1 to 10. BrowserPreferences has no
    // Panel_color10, so with its panels the last position takes the colour of Panel_color1.
    BgrColor c = clBtnFace;
    if (m_lookup && m_lookup(QStringLiteral("panel_color") + QString::number(m_counter + 1), c))
        return c;
    if (m_lookup && m_lookup(QStringLiteral("Panel_color1"), c))
        return c;
    return clBtnFace;
}

BgrColor TabColorCycle::next()
{
    // Advances before reading: the first call returns position 2, and the tenth is back at
    // position 1.
    m_counter = (m_counter + 1) % 10;
    return current();
}

QString decodeLink(const QString &link)
{
    static const char *const pairs[][2] = {
        {"%20", " "}, {"%2F", "/"}, {"%3A", ":"}, {"%3D", "="}, {"%3F", "?"}, {"%7E", "~"},
    };
    QString s = link;
    for (const auto &p : pairs)
        s.replace(QLatin1String(p[0]), QLatin1String(p[1]), Qt::CaseInsensitive);
    return s;
}

const SearchEngineTexts &searchEngines()
{
    static const SearchEngineTexts texts{
        QStringLiteral("duckduckgo.com"),
        QStringLiteral("duckduckgo"),
        QStringLiteral(".bing."),
    };
    return texts;
}

PageClass classifyPage(const QString &pageAddress)
{
    // Class A is tested first, so an address containing both engines' texts counts as class A.
    const SearchEngineTexts &e = searchEngines();
    if (pageAddress.contains(e.classADomain, Qt::CaseInsensitive))
        return PageClass::ClassA;
    if (pageAddress.contains(e.classBPart, Qt::CaseInsensitive))
        return PageClass::ClassB;
    return PageClass::Plain;
}

namespace {
// A class A link, or "" when it is dropped.
QString classALink(QString s)
{
    const SearchEngineTexts &e = searchEngines();
    s = s.mid(4);
    for (int at = s.indexOf(QLatin1String("http:")); at >= 0; at = s.indexOf(QLatin1String("http:")))
        s = s.mid(at + 5);
    // Only what is left after the cutting is tested, so a "?" or the engine's name in the
    // redirecting part does not drop the link.
    if (s.contains(QLatin1Char('?')) || s.contains(QLatin1String("id=")) || s.contains(e.classAName))
        return {};
    s = (s.startsWith(QLatin1Char(':')) ? QStringLiteral("http") : QStringLiteral("http:")) + s;
    if (s.endsWith(QLatin1Char('/')))
        return {};
    return s;
}
} // namespace

QStringList linksToOpen(const QString &pageAddress, const QStringList &links)
{
    const PageClass cls = classifyPage(pageAddress);
    QStringList kept;
    for (const QString &raw : links) {
        QString link = decodeLink(raw);
        if (cls == PageClass::ClassA) {
            link = classALink(link);
            if (link.isEmpty())
                continue;
        } else if (cls == PageClass::ClassB) {
            if (link.contains(searchEngines().classBPart))
                continue;
        }
        kept << link;
    }
    return kept;
}

} // namespace BrowserRules

} // namespace zorvo
