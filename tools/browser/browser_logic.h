#pragma once
// The web browser's rules that need no page engine: addresses and how an
// open tab is recognised, the tab records, the colour cycle and tab text
// colour, progress, zoom steps, titles, and which links "Open All Links"
// keeps. The window (browser_window.h) only applies them.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "platform/bgr_color.h"

class QPalette;

namespace zorvo {

namespace BrowserRules {

// The pseudo address that never opens anything.
inline constexpr char kSelfAddress[] = "http://webbrowser/";
// What openFile is handed for "open the window, no page".
inline constexpr char kSelfName[] = "Webbrowser";

// Backslashes become "/", blanks at both ends go.
QString normalizeTarget(const QString &target);

// The address a tab must show to count as showing `normalizedTarget`:
// internet and "file:" addresses as they are, a local path as its
// "file://" URL (an absolute path "/x" gives "file:///x").
QString comparisonAddress(const QString &normalizedTarget);

// The URL to load for a normalised target (a local path becomes a file URL).
QString loadAddress(const QString &normalizedTarget);

// Black on light fills, white on dark: black when 2·R + 5·G + B ≥ 1024.
// System colours are resolved through `palette` (the application's when
// null).
bool tabTextIsBlack(BgrColor fill, const QPalette *palette = nullptr);

// Fill of a tab: "file:" pages and "https:" pages have their own colours,
// every other page its record's colour.
BgrColor tabFill(const QString &pageAddress, BgrColor recordColor, BgrColor fileColor, BgrColor httpsColor);

// Progress in percent, 0 when max ≤ 0, rounded half to even, at most 100.
int progressPercent(qint64 progress, qint64 progressMax);

// Text-size steps 0..4; step 2 is 100 %.
inline constexpr int kZoomSteps = 5;
int clampZoomStep(int step);
double zoomFactor(int step);

// The first 20 characters of a page title (tab caption, "Open URLs" node).
QString tabCaption(const QString &title);

// The file name Save As proposes: the title with "/" and control
// characters removed, followed by ".html".
QString saveAsFileName(const QString &title);

// The 101 tab records. Indexes never move; a record is free or in use.
inline constexpr int kTabRecordCount = 101;

struct TabRecord {
    bool inUse = false;
    bool canGoBack = false;
    bool canGoForward = false;
    BgrColor color = clBtnFace;
};

class TabRecords
{
public:
    // The lowest free record, now in use; -1 when all are in use.
    int allocate();
    void release(int index);
    bool inUse(int index) const { return valid(index) && m_records[size_t(index)].inUse; }
    int inUseCount() const;
    int freeCount() const { return kTabRecordCount - inUseCount(); }
    static bool valid(int index) { return index >= 0 && index < kTabRecordCount; }
    TabRecord &operator[](int index) { return m_records[size_t(index)]; }
    const TabRecord &operator[](int index) const { return m_records[size_t(index)]; }

private:
    std::array<TabRecord, kTabRecordCount> m_records{};
};

// The ten-position colour cycle of new tabs. Position k (1..10) is the
// colour of the preferences panel "panel_color" followed by k; a position
// without panel takes "Panel_color1".
class TabColorCycle
{
public:
    using PanelLookup = std::function<bool(const QString &panelName, BgrColor &color)>;
    explicit TabColorCycle(PanelLookup lookup) : m_lookup(std::move(lookup)) {}

    int counter() const { return m_counter; }
    BgrColor current() const;
    BgrColor next();

private:
    PanelLookup m_lookup;
    int m_counter = 0;
};

// "Open All Links": the six decodings, in this order, ignoring case.
QString decodeLink(const QString &link);

// The two search engines whose result pages are treated specially.
struct SearchEngineTexts {
    QString classADomain; // contained in the page address: class A
    QString classAName;   // a class A link naming the engine is dropped
    QString classBPart;   // contained in the page address: class B; links holding it are dropped
};
const SearchEngineTexts &searchEngines();

enum class PageClass { Plain, ClassA, ClassB };
PageClass classifyPage(const QString &pageAddress);

// The links "Open All Links" opens, from the page's links as read, in order.
QStringList linksToOpen(const QString &pageAddress, const QStringList &links);

} // namespace BrowserRules

} // namespace zorvo
