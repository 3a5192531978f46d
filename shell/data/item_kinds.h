#pragma once
// Item kinds: the number that decides how a tree item or document opens.
// Kinds 0..63 have fixed names (shown in the item dialogs and matched by
// name); 90..93 are the address and shortcut kinds found from the target.
// The kind is stored as its number (tree files, the settings file, the list
// of open windows, the association table): ItemKind(number) and int(kind)
// are the conversions at those borders. A stored number without a name of
// ours stays as it was read and opens like any kind without a window of its
// own, in the code editor.
#include <QString>

namespace zorvo {

enum class ItemKind : int {
    None = 0,
    HtmlRtfEditor = 1,      // rich-text editor: HTML pages, RTF
    AsciiEditor = 2,        // plain text in the code editor
    JalMain = 3,            // JAL main program (compiled, with its project file)
    JalSource = 4,          // JAL source or library
    Executable = 5,         // a program, started
    BatchFile = 6,          // batch file: edited and run
    WindowsAssociate = 7,   // opened with the desktop's program for the file
    DefaultAudio = 8,       // kinds 8..11: played by the music player
    MediaPlayer = 9,
    QuickTime = 10,
    Sonivex = 11,
    PicBasicMain = 12,
    PicBasicSource = 13,
    WebBrowser = 14,        // the web-browser window
    MozillaBrowser = 15,
    ExternalBrowser = 16,   // the desktop's web browser
    XcsbMain = 17,
    XcsbSource = 18,
    AutoIt = 19,
    Php = 20,
    Graphics = 21,          // the picture viewer
    InnoSetup = 22,
    StackAnalyzer = 23,     // stack analysis of the open JAL main program
    IniFileSource = 24,
    DelphiForms = 25,
    Nqc = 26,
    PythonSource = 27,
    TclTk = 28,
    XmlEditor = 29,         // the XML editor window
    H8Assembler = 30,
    JavaScript = 31,
    PicAsm = 32,
    Basic87X = 33,
    SynGenMsg = 34,
    LegoAsm = 35,
    CSharp = 36,
    Hc11Assembler = 37,
    Pascal = 38,
    VisualBasic = 39,
    Java = 40,
    Sql = 41,
    HtmlSource = 42,        // an HTML page as text in the code editor
    Css = 43,
    PageBorderViewer = 44,  // the 2K code-page borders of the open JAL main program
    VectorEditor = 45,      // the diagram editor
    GeneralViewer = 46,
    ProgramShortcuts = 47,  // the Main Node window
    HexEditor = 48,
    OleContainer = 49,
    TimeSeries = 50,        // the time-series viewer
    TiBasic = 51,           // TI-83/84 BASIC program
    MatLabSource = 52,
    PicAssembler = 53,
    TiBzc = 54,             // BZC source for the TI calculators
    TestModule = 55,        // the template child
    Unknown = 56,
    DataAcquisition = 57,
    VbScript = 58,
    JScript = 59,
    XteqTweaking = 60,
    MatLabMain = 61,
    PythonMain = 62,
    SignalWorkbench = 63,
    Url = 90,               // an internet address
    ShellLink = 91,         // a ".lnk" shortcut file
    InternetShortcut = 92,  // a ".url" file
    MailAddress = 93,       // a mail address
};

// Where a kind opens: a window class of the main window, or an outside
// program. Every kind without a window of its own opens in the code editor.
enum class KindWindow {
    CodeEditor,
    RichTextEditor,
    WebBrowser,
    GraphicViewer,
    StackAnalyser,
    XmlEditor,
    PageBorderViewer,
    DiagramEditor,
    GeneralViewer,
    ProgramShortcuts,
    HexEditor,
    OleContainer,
    TimeSeriesViewer,
    TemplateChild,
    Acquisition,     // only with the command-line word "zarara"
    SignalWorkbench, // only with the command-line word "zarara"
    MusicPlayer,     // no window: the player plays the file
    OutsideProgram,  // no window: started, or opened with the desktop's program
    MailProgram,     // no window: the desktop's mail program writes to the address
};

// The languages whose main program has a project file, a library folder and
// a bookmark window shared by its sources.
enum class ProjectLanguage { None = 0, Jal = 1, MatLab = 2, Python = 3 };

// What the program knows of a kind.
struct ItemKindInfo {
    ItemKind kind;
    const char *caption;      // the kind's name; nullptr for 90..93
    KindWindow window;
    bool singleWindow;        // one window shows every document of the kind
    const char *tabCaption;   // the tab of a single window; nullptr: the file name
    const char *helpPage;     // the window's help page for the kind, below the documentation
                              // folder; nullptr when the window has no page of its own
    ProjectLanguage language;
    bool mainProgram;         // the main program of its language
};

// The entry of a kind. A number without an entry gets the entry of an
// unnamed kind that opens in the code editor.
const ItemKindInfo &itemKindInfo(ItemKind kind);

constexpr int ItemKindNameCount = 64;

// The kind whose name equals `name` exactly (case-sensitive); None when none.
ItemKind kindFromName(const QString &name);
// Name of a kind 0..63; empty for any other number.
QString itemKindName(ItemKind kind);
// A kind 0..63, the kinds with a name.
bool hasKindName(ItemKind kind);

inline KindWindow windowOfKind(ItemKind kind) { return itemKindInfo(kind).window; }
inline bool opensSingleWindow(ItemKind kind) { return itemKindInfo(kind).singleWindow; }
// The tab caption of a single window; empty for the others.
QString kindTabCaption(ItemKind kind);
// The help page of a kind's window; empty when the window has none of its own.
QString kindHelpPage(ItemKind kind);

inline ProjectLanguage projectLanguageOf(ItemKind kind) { return itemKindInfo(kind).language; }
// JAL main program or source (3, 4).
inline bool isJalKind(ItemKind kind) { return projectLanguageOf(kind) == ProjectLanguage::Jal; }
// Python or MatLab, main program or source (27, 52, 61, 62).
inline bool isScriptKind(ItemKind kind)
{
    return projectLanguageOf(kind) == ProjectLanguage::Python || projectLanguageOf(kind) == ProjectLanguage::MatLab;
}
// The main programs: 3, 61 and 62.
inline bool isMainProgramKind(ItemKind kind) { return itemKindInfo(kind).mainProgram; }
// The TI calculator programs: TI-Basic and TI-BZC (51, 54).
inline bool isTiCalculatorKind(ItemKind kind) { return kind == ItemKind::TiBasic || kind == ItemKind::TiBzc; }
// The scripts of the Windows script host: VB-Script, Java-Script and Xteq
// Tweaking (58..60).
inline bool isWindowsScriptKind(ItemKind kind)
{
    return kind == ItemKind::VbScript || kind == ItemKind::JScript || kind == ItemKind::XteqTweaking;
}
// Source kind to its main kind (4 to 3, 27 to 62, 52 to 61); others unchanged.
ItemKind mainKindOf(ItemKind kind);
// Main kind to the plain source kind of its language (3 to 4, 62 to 27,
// 61 to 52); others unchanged.
ItemKind sourceKindOf(ItemKind kind);

// The kind a target (file, address, mail address, shortcut) opens with, and
// its alternative kind (the kind itself when the table gives none). Files are
// looked up in the file-association table by extension.
ItemKind kindOfTarget(const QString &target, ItemKind *alternativeKind = nullptr);

// Lower-case text starts with "mailto:".
bool isMailtoLink(const QString &text);
// Starts with "http://", "https://" or "ftp://" (any case).
bool isInternetUrl(const QString &text);
// isInternetUrl or starts with "file:///".
bool isUrl(const QString &text);

} // namespace zorvo
