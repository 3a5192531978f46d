#include "shell/data/item_kinds.h"

#include "shell/data/app_paths.h"
#include "shell/data/file_assoc_table.h"

#include <array>

namespace zorvo {

namespace {

using W = KindWindow;
using L = ProjectLanguage;
// The code editor's help page, and most windows'.
constexpr const char *kFrame = "zorvo_frame.html";

// Kinds 0..63, then 90..93.
constexpr std::array<ItemKindInfo, ItemKindNameCount + 4> kItemKinds = {{
    // kind, caption, window, single window, tab caption, help page, language, main program
    {ItemKind::None, "None", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::HtmlRtfEditor, "HTML / RTF editor", W::RichTextEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::AsciiEditor, "ASCII editor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::JalMain, "(main) JAL CodeEditor + Compiler", W::CodeEditor, false, nullptr, kFrame, L::Jal, true},
    {ItemKind::JalSource, "JAL CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::Jal, false},
    {ItemKind::Executable, "Executable", W::OutsideProgram, false, nullptr, nullptr, L::None, false},
    {ItemKind::BatchFile, "Batch CodeEditor + Launcher", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::WindowsAssociate, "Windows Associate", W::OutsideProgram, false, nullptr, nullptr, L::None, false},
    {ItemKind::DefaultAudio, "Default Audio (recommended)", W::MusicPlayer, false, nullptr, nullptr, L::None, false},
    {ItemKind::MediaPlayer, "MediaPlayer", W::MusicPlayer, false, nullptr, nullptr, L::None, false},
    {ItemKind::QuickTime, "QuickTime", W::MusicPlayer, false, nullptr, nullptr, L::None, false},
    {ItemKind::Sonivex, "Sonivex", W::MusicPlayer, false, nullptr, nullptr, L::None, false},
    {ItemKind::PicBasicMain, "(main) PICbsc CodeEditor + Compiler", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::PicBasicSource, "PICbsc CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::WebBrowser, "Webbrowser (IE)", W::WebBrowser, true, "browser", kFrame, L::None, false},
    {ItemKind::MozillaBrowser, "Webbrowser (Mozilla)", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::ExternalBrowser, "Webbrowser External", W::OutsideProgram, false, nullptr, nullptr, L::None, false},
    {ItemKind::XcsbMain, "(main) XCSB CodeEditor + Compiler", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::XcsbSource, "XCSB CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::AutoIt, "AutoIt CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Php, "PHP CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Graphics, "Graphics", W::GraphicViewer, false, nullptr, nullptr, L::None, false},
    {ItemKind::InnoSetup, "Inno Setup CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::StackAnalyzer, "Stack Analyzer", W::StackAnalyser, true, "Stack", nullptr, L::None, false},
    {ItemKind::IniFileSource, "INI-file CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::DelphiForms, "Delphi Forms CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Nqc, "NQC CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::PythonSource, "Python CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::Python, false},
    {ItemKind::TclTk, "TCTLK CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::XmlEditor, "XML CodeEditor", W::XmlEditor, false, nullptr, nullptr, L::None, false},
    {ItemKind::H8Assembler, "H8 CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::JavaScript, "JavaScript CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::PicAsm, "PICasm CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Basic87X, "Basic87X CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::SynGenMsg, "MSG CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::LegoAsm, "LEGOasm CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::CSharp, "C# CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Hc11Assembler, "HC11 CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Pascal, "Pascal CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::VisualBasic, "VB CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Java, "Java CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Sql, "SQL CodeEditor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::HtmlSource, "HTML Wysiwyg Editor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::Css, "CSS Editor", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::PageBorderViewer, "JAL 2k Viewer", W::PageBorderViewer, true, "2k-View", nullptr, L::None, false},
    {ItemKind::VectorEditor, "Vector Editor", W::DiagramEditor, false, nullptr, nullptr, L::None, false},
    {ItemKind::GeneralViewer, "General Viewer", W::GeneralViewer, true, "Viewer", nullptr, L::None, false},
    {ItemKind::ProgramShortcuts, "MainNode", W::ProgramShortcuts, true, "Main Node", nullptr, L::None, false},
    {ItemKind::HexEditor, "Hex Editor", W::HexEditor, false, nullptr, "help/zorvo_hex_editor.html", L::None, false},
    {ItemKind::OleContainer, "OLE container", W::OleContainer, false, nullptr, nullptr, L::None, false},
    {ItemKind::TimeSeries, "Time Series", W::TimeSeriesViewer, false, nullptr, nullptr, L::None, false},
    {ItemKind::TiBasic, "TI-Basic", W::CodeEditor, false, nullptr, "help/zorvo_ti84_editor.html", L::None, false},
    {ItemKind::MatLabSource, "MatLab", W::CodeEditor, false, nullptr, kFrame, L::MatLab, false},
    {ItemKind::PicAssembler, "PIC assembler", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::TiBzc, "TI-BZC", W::CodeEditor, false, nullptr, "doc/index.html", L::None, false},
    {ItemKind::TestModule, "New Test Module", W::TemplateChild, false, nullptr, "help/MDI_template.html", L::None, false},
    {ItemKind::Unknown, "Unknown", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::DataAcquisition, "Data Acquisition", W::Acquisition, false, nullptr, nullptr, L::None, false},
    {ItemKind::VbScript, "VB-Script", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::JScript, "Java-Script", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::XteqTweaking, "Xteq Tweaking", W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::MatLabMain, "MatLab Codeeditor + Compiler", W::CodeEditor, false, nullptr, kFrame, L::MatLab, true},
    {ItemKind::PythonMain, "Python Codeeditor + Compiler", W::CodeEditor, false, nullptr, kFrame, L::Python, true},
    {ItemKind::SignalWorkbench, "Revara DodoVedez", W::SignalWorkbench, false, nullptr, nullptr, L::None, false},
    {ItemKind::Url, nullptr, W::WebBrowser, true, "browser", kFrame, L::None, false},
    {ItemKind::ShellLink, nullptr, W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::InternetShortcut, nullptr, W::CodeEditor, false, nullptr, kFrame, L::None, false},
    {ItemKind::MailAddress, nullptr, W::MailProgram, false, nullptr, nullptr, L::None, false},
}};

// An unnamed number (a tree file of a newer version, say): the code editor.
constexpr ItemKindInfo kUnnamedKind = {ItemKind::None, nullptr, W::CodeEditor, false, nullptr, kFrame, L::None, false};

constexpr int kindTableIndex(int number)
{
    if (number >= 0 && number < ItemKindNameCount)
        return number;
    if (number >= int(ItemKind::Url) && number <= int(ItemKind::MailAddress))
        return ItemKindNameCount + number - int(ItemKind::Url);
    return -1;
}

constexpr bool kindTableInOrder()
{
    for (size_t i = 0; i < kItemKinds.size(); ++i)
        if (kindTableIndex(int(kItemKinds[i].kind)) != int(i))
            return false;
    return true;
}
static_assert(kindTableInOrder(), "every kind at its own place in the table");

QString fromTable(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

} // namespace

const ItemKindInfo &itemKindInfo(ItemKind kind)
{
    const int i = kindTableIndex(int(kind));
    return i < 0 ? kUnnamedKind : kItemKinds[size_t(i)];
}

ItemKind kindFromName(const QString &name)
{
    for (int i = 0; i < ItemKindNameCount; ++i) {
        if (name == QLatin1String(kItemKinds[size_t(i)].caption))
            return kItemKinds[size_t(i)].kind;
    }
    return ItemKind::None;
}

QString itemKindName(ItemKind kind)
{
    return hasKindName(kind) ? fromTable(itemKindInfo(kind).caption) : QString();
}

bool hasKindName(ItemKind kind)
{
    return int(kind) >= 0 && int(kind) < ItemKindNameCount;
}

QString kindTabCaption(ItemKind kind)
{
    return fromTable(itemKindInfo(kind).tabCaption);
}

QString kindHelpPage(ItemKind kind)
{
    return fromTable(itemKindInfo(kind).helpPage);
}

ItemKind mainKindOf(ItemKind kind)
{
    switch (projectLanguageOf(kind)) {
    case ProjectLanguage::Jal: return ItemKind::JalMain;
    case ProjectLanguage::MatLab: return ItemKind::MatLabMain;
    case ProjectLanguage::Python: return ItemKind::PythonMain;
    case ProjectLanguage::None: break;
    }
    return kind;
}

ItemKind sourceKindOf(ItemKind kind)
{
    switch (projectLanguageOf(kind)) {
    case ProjectLanguage::Jal: return ItemKind::JalSource;
    case ProjectLanguage::MatLab: return ItemKind::MatLabSource;
    case ProjectLanguage::Python: return ItemKind::PythonSource;
    case ProjectLanguage::None: break;
    }
    return kind;
}

ItemKind kindOfTarget(const QString &target, ItemKind *alternativeKind)
{
    ItemKind alt = ItemKind::None;
    ItemKind kind = ItemKind::None;
    QString ext = dottedSuffix(target).toUpper().trimmed();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);

    if (isInternetUrl(target)) {
        kind = ItemKind::Url;
    } else if (ext == QLatin1String("URL")) {
        kind = ItemKind::InternetShortcut;
    } else if (ext == QLatin1String("LNK")) {
        kind = ItemKind::ShellLink;
    } else if (ext == QLatin1String("STACK")) {
        kind = ItemKind::StackAnalyzer;
    } else if (ext == QLatin1String("2K_BORDER")) {
        kind = ItemKind::PageBorderViewer;
    } else if (target.contains(QLatin1Char('@'))) {
        kind = ItemKind::MailAddress;
    } else {
        // page.html#part looks up "HTML"
        const int hash = ext.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            ext.truncate(hash);
        if (const FileAssocRow *row = fileAssocTable().find(ext)) {
            alt = row->kind2;
            kind = row->kind;
        }
    }
    if (alt == ItemKind::None)
        alt = kind;
    if (alternativeKind)
        *alternativeKind = alt;
    return kind;
}

bool isMailtoLink(const QString &text)
{
    return text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

bool isInternetUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

bool isUrl(const QString &text)
{
    return isInternetUrl(text) || text.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive);
}

} // namespace zorvo
