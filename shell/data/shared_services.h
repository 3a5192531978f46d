#pragma once
// What the whole program shares: the process-wide paths and flags, the data
// module object with the shared non-visual services (page set-up, embedded
// Python, process runner), and the small helper routines every folder calls.
// Nothing here includes QtWidgets, so tests drive it directly.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/process_runner.h"
#include "platform/tcolor.h"
#include "shell/data/app_paths.h"
#include "shell/data/file_assoc_table.h"
#include "shell/data/item_kinds.h"
#include "shell/data/page_setup.h"
#include "shell/data/python_engine.h"

class ChildWindow;

// ---------------------------------------------------------------------------
// Process-wide state. Paths keep their case (Linux names are case-sensitive);
// folders end in "/".
// Folder of the files the program ships: the program's own folder in a build
// folder, "<prefix>/share/zorvo/" when installed (shell/data/shipped_files.h).
extern QString ExeDir;
extern QString IniFileName;  // absolute path of the settings file
extern QString SettingsDir;  // folder of IniFileName
extern QString LockFileName; // IniFileName with "_lock.ini" in place of its extension
extern bool StartupAborted;
extern bool PythonSyntax;    // false when the command line holds "ML"
extern bool AppClosing;
extern bool AppFirstActivation;

extern int WindowsVersion;         // always 0 here (no Windows)
extern QString WindowsVersionName; // the running system's name
extern const std::array<QString, 7> WindowsVersionNames;

extern QString ErrorLogFile;
extern QString DebugLogFile;

extern QString JalMainPath, JalLibPath, JalDefaultLibPath;
extern QString MatLabMainPath, MatLabLibPath, PythonMainPath, PythonLibPath;
extern QString PendingSearchText;
extern int DockPanelWidth, ChildAreaTop;
extern int LastSpecialMarkNumber;
extern bool PathReplaceEnabled;
extern QString PathReplaceOld, PathReplaceNew;

// What runs before any window exists: clears the flags and the language
// paths and sets ExeDir (ShippedFolderOf(`programFile`), normally of the
// running program) and the system name. JalDefaultLibPath is left alone.
void InitDataModuleUnit(const QString &programFile);

// The running program's file (as given to InitDataModuleUnit).
QString ProgramFileName();

// The per-user data folder (~/.local/share/zorvo/), with a trailing "/":
// logs, edited word lists and templates, generated files and caches go here,
// never into the program's own folder, which a build or an install replaces.
// Made when missing.
QString UserDataDir();
// The folder of the files the program ships (ExeDir once it is set), with a
// trailing "/".
QString ShippedDir();
// The file `name` (relative to ExeDir) that the program ships, as it is to be
// read: the user's copy in the data folder when there is one, else the
// program's own.
QString ShippedFile(const QString &name);
// Where a shipped file that the user changed is saved: its copy in the data
// folder (the folders on the way are made).
QString UserCopyOf(const QString &name);

// ---------------------------------------------------------------------------
// The data module: created after the main window when the start was not
// refused, and alive until the program ends.
class SharedServices : public QObject
{
    Q_OBJECT
public:
    explicit SharedServices(QObject *parent = nullptr);
    ~SharedServices() override;

    // The page layout shared by every printing window, kept in
    // SettingsDir + "pagesetup.bin".
    PageSetup SynEditPrint;
    // Set when "pagesetup.bin" exists but could not be read: the defaults
    // are used and the file is left as it is until the set-up is saved.
    QString PageSetupNote;
    // Writes SynEditPrint to pageSetupFile().
    bool savePageSetup(QString *error = nullptr);
    // The write of the page set-up at the end of the run, made while the main
    // window closes so that a failure is told with the others of the close
    // (it is noted in the WriteFailureLog); the destructor then writes
    // nothing more.
    void savePageSetupAtClose();
    // The shared embedded Python interpreter (module "Zorvo").
    PythonEngine PythonEngine1;
    // Starts outside programs (never through a shell command line).
    ProcessRunner ExecFile;
    // Set by the code editor after it built its code tree, cleared by the
    // multi-file search before it asks for one.
    bool CodeTreeReady = false;

    static QString pageSetupFile();

private:
    bool m_pageSetupSavedAtClose = false;
};

extern SharedServices *theSharedServices;

// ---------------------------------------------------------------------------
// Open document windows. The main window registers how to enumerate its
// children (active child first); the lookups below then need no window code.
struct OpenChildInfo {
    ChildWindow *form = nullptr;
    QString fileName;
    ItemKind kind = ItemKind::None;
    bool isMainFile = false;
};
using OpenChildEnumerator = std::function<std::vector<OpenChildInfo>()>;
void SetOpenChildEnumerator(OpenChildEnumerator enumerator);
// The open document windows, active first; none before the main window exists.
std::vector<OpenChildInfo> OpenChildren();

// The first open child showing `path` (compared as exact absolute paths);
// nullptr for an empty path or when none does.
ChildWindow *FindChildByFileName(const QString &path);
// The first open main-file child of the main kind of `kind`.
ChildWindow *FindMainFileEditor(ItemKind kind);

// ---------------------------------------------------------------------------
// Files and paths.

// Source folder + file name with every "." replaced by "_" + ".jpr".
QString ProjectFileName(const QString &source);
// A path shorter than 3 characters, an absolute path or a drive path comes
// back unchanged; any other is taken against the program's folder.
QString ExpandExeRelativePath(const QString &path);
// `path` relative to the program's folder (case kept).
QString ExeRelativePath(const QString &path);
// Text between the first <TITLE> and </TITLE> (any case); "" when missing.
QString GetHtmlTitle(const QString &fileName);
// Date and time as the program writes them into logs and the lock file:
// the system's short date and its time with seconds.
QString DateTimeToStr(const QDateTime &when);
// Appends "date time  text" to DebugLogFile.
void WriteDebugLog(const QString &text);
// Identity block of a JAL library (see the library overview).
void GetJalLibraryIdentity(const QString &fileName, int &id, QString &text);
// Relative link from the page `pageFile` to `target`, with "/" separators.
void MakeRelativeLink(const QString &target, const QString &pageFile, QString &link);

// ---------------------------------------------------------------------------
// Command line, processes and system.

// True when any command-line argument (the first included) equals `word`
// ignoring case. The arguments are the application's; tests may set them.
bool HasCommandLineSwitch(const QString &word);
void SetCommandLineArguments(const QStringList &argumentsWithoutProgram);
QStringList CommandLineArguments();

// No Windows here: returns 0 and sets WindowsVersionName to the system name.
int DetectWindowsVersion();
// Ends every process of this user whose program file name equals the file-name
// part of `exeName` ignoring case (never this process). True when the last
// termination succeeded, false when none matched.
bool KillProcessesByExeName(const QString &exeName);

// ---------------------------------------------------------------------------
// Text, numbers and colours.
double RoundToSignificantDigits(int digits, double value);

int TakeIntField(QChar delimiter, QString &line);
double TakeFloatField(QChar delimiter, QString &line);
double TakeFloatFieldDef(QChar delimiter, QString &line, double def);
void TakeStrField(QChar delimiter, QString &line, QString &field);
void TakeStrFieldDelim(const QString &delimiterText, QString &line, QString &field);

// Black (0) on light colours, white ($FFFFFF) on dark ones; TColor values.
TColor ContrastTextColor(TColor color);

// ---------------------------------------------------------------------------
// Pictures. Return false when the source cannot be read or the result not written.
bool MetafileToBitmapFile(const QString &source, const QString &dest);
bool IconToBitmapFile(const QString &source, const QString &dest);
bool BitmapFileToPng(const QString &source, const QString &dest);
bool MetafileToPng(const QString &source, const QString &dest);
bool IconToPng(const QString &source, const QString &dest);
