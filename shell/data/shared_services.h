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
#include "platform/bgr_color.h"
#include "shell/data/app_paths.h"
#include "shell/data/file_assoc_table.h"
#include "shell/data/item_kinds.h"
#include "shell/data/page_setup.h"
#include "shell/data/python_engine.h"

namespace zorvo {

class ChildWindow;

// ---------------------------------------------------------------------------
// Process-wide state. Paths keep their case (Linux names are case-sensitive);
// folders end in "/".
// Folder of the files the program ships: the program's own folder in a build
// folder, "<prefix>/share/zorvo/" when installed (shell/data/shipped_files.h).
extern QString exeDir;
extern QString settingsPath;  // absolute path of the settings file
extern QString settingsDir;  // folder of settingsPath
extern QString lockFileName; // settingsPath with "_lock.ini" in place of its extension
extern bool startupAborted;
extern bool pythonSyntax;    // false when the command line holds "ML"
extern bool appClosing;
extern bool appFirstActivation;

extern int windowsVersion;         // always 0 here (no Windows)
extern QString windowsVersionName; // the running system's name
extern const std::array<QString, 7> WindowsVersionNames;

extern QString debugLogFile;

extern QString jalMainPath, jalLibPath, jalDefaultLibPath;
extern QString matLabMainPath, matLabLibPath, pythonMainPath, pythonLibPath;
extern QString pendingSearchText;
extern int dockPanelWidth, childAreaTop;
extern int lastSpecialMarkNumber;
extern bool pathReplaceEnabled;
extern QString pathReplaceOld, pathReplaceNew;

// What runs before any window exists: clears the flags and the language
// paths and sets exeDir (shippedFolderOf(`programFile`), normally of the
// running program) and the system name. jalDefaultLibPath is left alone.
void initSharedServices(const QString &programFile);

// The running program's file (as given to initDataModuleUnit).
QString programFileName();

// The per-user data folder (~/.local/share/zorvo/), with a trailing "/":
// logs, edited word lists and templates, generated files and caches go here,
// never into the program's own folder, which a build or an install replaces.
// Made when missing.
QString userDataDir();
// The folder of the files the program ships (exeDir once it is set), with a
// trailing "/".
QString shippedDir();
// The file `name` (relative to exeDir) that the program ships, as it is to be
// read: the user's copy in the data folder when there is one, else the
// program's own.
QString shippedFile(const QString &name);
// Where a shipped file that the user changed is saved: its copy in the data
// folder (the folders on the way are made).
QString userCopyOf(const QString &name);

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
    // settingsDir + "pagesetup.bin".
    PageSetup printPageSetup;
    // Set when "pagesetup.bin" exists but could not be read: the defaults
    // are used and the file is left as it is until the set-up is saved.
    QString pageSetupNote;
    // Writes synEditPrint to pageSetupFile().
    bool savePageSetup(QString *error = nullptr);
    // The write of the page set-up at the end of the run, made while the main
    // window closes so that a failure is told with the others of the close
    // (it is noted in the WriteFailureLog); the destructor then writes
    // nothing more.
    void savePageSetupAtClose();
    // The shared embedded Python interpreter (module "Zorvo").
    PythonEngine pythonEngine;
    // Starts outside programs (never through a shell command line).
    ProcessRunner processRunner;
    // Set by the code editor after it built its code tree, cleared by the
    // multi-file search before it asks for one.
    bool codeTreeReady = false;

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
void setOpenChildEnumerator(OpenChildEnumerator enumerator);
// The open document windows, active first; none before the main window exists.
std::vector<OpenChildInfo> openChildren();

// The first open child showing `path` (compared as exact absolute paths);
// nullptr for an empty path or when none does.
ChildWindow *findChildByFileName(const QString &path);
// The first open main-file child of the main kind of `kind`.
ChildWindow *findMainFileEditor(ItemKind kind);

// ---------------------------------------------------------------------------
// Files and paths.

// Source folder + file name with every "." replaced by "_" + ".jpr".
QString projectFileOf(const QString &source);
// A path shorter than 3 characters, an absolute path or a drive path comes
// back unchanged; any other is taken against the program's folder.
QString expandExeRelativePath(const QString &path);
// `path` relative to the program's folder (case kept).
QString exeRelativePath(const QString &path);
// Text between the first <TITLE> and </TITLE> (any case); "" when missing.
QString getHtmlTitle(const QString &fileName);
// Date and time as the program writes them into logs and the lock file:
// the system's short date and its time with seconds.
QString dateTimeToStr(const QDateTime &when);
// Appends "date time  text" to debugLogFile.
void writeDebugLog(const QString &text);
// Identity block of a JAL library (see the library overview).
void getJalLibraryIdentity(const QString &fileName, int &id, QString &text);
// Relative link from the page `pageFile` to `target`, with "/" separators.
void makeRelativeLink(const QString &target, const QString &pageFile, QString &link);

// ---------------------------------------------------------------------------
// Command line, processes and system.

// True when any command-line argument (the first included) equals `word`
// ignoring case. The arguments are the application's; tests may set them.
bool hasCommandLineSwitch(const QString &word);
void setCommandLineArguments(const QStringList &argumentsWithoutProgram);
QStringList commandLineArguments();

// No Windows here: returns 0 and sets windowsVersionName to the system name.
int detectWindowsVersion();
// Ends every process of this user whose program file name equals the file-name
// part of `exeName` ignoring case (never this process). True when the last
// termination succeeded, false when none matched.
bool killProcessesByExeName(const QString &exeName);

// ---------------------------------------------------------------------------
// Text, numbers and colours.
double roundToSignificantDigits(int digits, double value);

int takeIntField(QChar delimiter, QString &line);
double takeFloatField(QChar delimiter, QString &line);
double takeFloatFieldDef(QChar delimiter, QString &line, double def);
void takeStrField(QChar delimiter, QString &line, QString &field);
void takeStrFieldDelim(const QString &delimiterText, QString &line, QString &field);

// Black (0) on light colours, white ($FFFFFF) on dark ones; BgrColor values.
BgrColor contrastTextColor(BgrColor color);

// ---------------------------------------------------------------------------
// Pictures. Return false when the source cannot be read or the result not written.
bool metafileToBitmapFile(const QString &source, const QString &dest);
bool iconToBitmapFile(const QString &source, const QString &dest);
bool bitmapFileToPng(const QString &source, const QString &dest);
bool metafileToPng(const QString &source, const QString &dest);
bool iconToPng(const QString &source, const QString &dest);

} // namespace zorvo
