#pragma once
// What the code editor asks of the language tools, by document kind. The
// editor sits above the language folders (jal/, measurement/...), so it
// cannot call them; they register here and app/main.cpp wires them:
//   - a document converter: the lines on their way in (load) and out (save);
//   - a code-tree service: builds the code tree and answers symbol look-ups;
//   - a compile handler: compiles a document and returns its log;
//   - a log-line parser: file, line and severity of a log line.
// The script sections of Python and MatLab documents are built in; they are
// commented on saving only in a file that was read with them commented.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "editor/compile/compiler_sets.h"
#include "shell/data/item_kinds.h"

class QWidget;

namespace zorvo {

class CodeTreeModel;
class CodeTreeNode;
class ProcessRunner;
class SyntaxHighlighter;
struct CodeTreeNodeData;

// ---------------------------------------------------------------- converters

using LineConverter = std::function<void(QStringList &lines, const QString &fileName)>;

struct DocumentConverter {
    LineConverter onLoad; // file -> editor (may be empty)
    LineConverter onSave; // editor -> file (may be empty)
    // True when the text the last onLoad gave differs from what saving it
    // would write back (a choice was made while loading): the editor then
    // counts the document as changed, so that the choice is saved.
    std::function<bool()> lastLoadNeedsSave;
    // False when the text the last onLoad saw was not in the form the
    // converter stores (an ordinary file that onLoad left as it was): the
    // editor then writes that document back without onSave. Empty: every
    // text counts as stored in the converter's form.
    std::function<bool()> lastLoadWasStoredForm;
    // The line of the text onLoad gives that shows line `storedLine` of the
    // stored text (both 0-based), for a converter that changes the number of
    // lines: an outside program (a compiler) names lines of the file. Empty:
    // every line stays where it is.
    std::function<int(const QStringList &stored, int storedLine)> shownLineOf;
};

class DocumentConverters
{
public:
    // Replaces the converter of a kind.
    static void setConverter(ItemKind kind, DocumentConverter converter);
    static void removeConverter(ItemKind kind);
    // nullptr when the kind has none.
    static const DocumentConverter *find(ItemKind kind);
    // Applies the kind's converter (nothing without one).
    static void convertOnLoad(ItemKind kind, QStringList &lines, const QString &fileName);
    static void convertOnSave(ItemKind kind, QStringList &lines, const QString &fileName);
    static bool lastLoadNeedsSave(ItemKind kind);
    // True without a converter's word (see DocumentConverter).
    static bool lastLoadWasStoredForm(ItemKind kind);
    // Where the converted text shows a line of the stored one (see
    // DocumentConverter); the line itself without a converter that moves lines.
    static int shownLineOf(ItemKind kind, const QStringList &stored, int storedLine);
    // Whether the kind's converter puts lines elsewhere than the file has them.
    static bool movesLines(ItemKind kind);
    // Back to the built-in converters only (script sections of Python and MatLab).
    static void reset();
};

// ---------------------------------------------------------------- code trees

struct CodeTreeBuildRequest {
    CodeTreeModel *tree = nullptr;
    QString fileName;
    bool isMainFile = false;
    QString targetChip;                   // in: the window's; out: found by the build
    SyntaxHighlighter *highlighter = nullptr;
};

struct CodeTreeService {
    // Rebuilds `tree` from the (just saved) file.
    std::function<void(CodeTreeBuildRequest &request)> build;
    // Whether the last main-program build left symbols to jump to.
    std::function<bool()> hasSymbols;
    // The declaration of a word, or nullptr.
    std::function<std::shared_ptr<CodeTreeNodeData>(const QString &word)> findSymbol;
    // The main program closes: its symbols are dropped.
    std::function<void()> releaseSymbols;
    // The text lines a help pop-up shows from a file (in the view the
    // editor shows; empty: the file as stored).
    std::function<bool(const QString &fileName, QStringList &lines)> readForHelp;
    // The file an include line of fileName refers to (its main folder, then
    // the library folder), or "".
    std::function<QString(const QString &line, const QString &fileName)> resolveIncludeLine;
    // The picture a node of the tree shows (null: none).
    std::function<QIcon(const CodeTreeNode &node)> nodeIcon;
};

// ---------------------------------------------------------------- compiling

struct EditorLogLine {
    QString text;
    int severity = 0; // 0 plain, 1 warning (blue, bold), 2 error (red, bold)
};

struct EditorCompileRequest {
    ItemKind kind = ItemKind::None;
    int mode = 1;                         // 1 F9, 2 Shift+F9
    int setNumber = 0;                    // compiler set 0..4
    CompilerSet set;
    QString fileName;
    bool isMainFile = false;
    QStringList lines;                    // the editor's lines
    CodeTreeModel *tree = nullptr;        // the window's code tree
    SyntaxHighlighter *highlighter = nullptr;
    int timeoutMs = 5 * 60 * 1000;
    ProcessRunner *runner = nullptr;
    QWidget *window = nullptr;            // the editor, parent of questions
    // Shows log lines in the editor at once (before a question about them).
    std::function<void(const QList<EditorLogLine> &log)> showLog;
};

struct EditorCompileResult {
    bool ok = false;
    bool treeRebuilt = false;             // the code tree was rebuilt on the way
    QString targetChip;                   // valid when treeRebuilt
    QList<EditorLogLine> log;
    QStringList filesToOpen;              // opened by extension afterwards (log, listing)
};

using CompileHandler = std::function<EditorCompileResult(const EditorCompileRequest &request)>;

// fileName: in, the document the log belongs to; out, the file the line
// names. Line number (-1 none) and severity (0 none, 1 warning, 2 error).
using LogLineParser = std::function<void(QString &line, QString &fileName, int &lineNr, int &severity)>;

class LanguageServices
{
public:
    static void setCodeTreeService(ItemKind kind, CodeTreeService service);
    static const CodeTreeService *codeTreeService(ItemKind kind);
    static void setCompileHandler(ItemKind kind, CompileHandler handler);
    static const CompileHandler *compileHandler(ItemKind kind);
    static void setLogLineParser(ItemKind kind, LogLineParser parser);
    static const LogLineParser *logLineParser(ItemKind kind);
    // Removes everything registered.
    static void reset();
};

} // namespace zorvo
