#pragma once
// The JAL declaration scanner: a line-oriented first-word matcher that turns a
// JAL source (and, for a main program, its includes) into a code tree, and
// leaves the symbols of the last main program in lists that the editor's
// jump and help commands and the macro generators read.
#include "editor/code_tree/code_tree_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Orders keys as a case-insensitive sorted string list does.
namespace zorvo {

struct CaseInsensitiveLess {
    bool operator()(const QString &a, const QString &b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

using JalSymbolMap = std::map<QString, std::shared_ptr<CodeTreeNodeData>, CaseInsensitiveLess>;
using JalVariableMap = std::map<QString, int, CaseInsensitiveLess>;
using WordSet = std::set<QString, CaseInsensitiveLess>;

// The state one build leaves behind for the rest of the JAL tools.
struct JalScanState {
    // Declarations of the last main program, plus "++" + main path for the
    // root of its include tree. Only a main-program build replaces them.
    JalSymbolMap jalSymbols;
    // Variable name -> kind code; arrays: n * 128 + kind code. Every build.
    JalVariableMap jalVariables;
    QStringList interruptSubLines;
    QStringList interruptPrioLines;
    bool breakBeginFound = false;
    // Include names visited by the last build (first: the main file's name).
    QStringList visitedIncludes;
};

JalScanState &jalScanState();

// Where includes are looked for; folders end in "/".
struct JalPaths {
    QString mainPath; // folder of the open JAL main program
    QString libPath;  // the JAL library folder
};

// Called after a build that found interrupt macro lines or a break_begin
// block: the macro tools regenerate the file's generated code through the
// editor's save path. Empty until the macro tools install it.
using JalRegenerateHook = std::function<void(const QString &fileName)>;
void setJalRegenerateHook(JalRegenerateHook hook);

class JalScanner {
public:
    JalScanner(CodeTreeModel &tree, const JalPaths &paths, WordSet *highlighterConstants = nullptr,
               JalScanState &state = jalScanState());

    // Rebuilds the whole code tree of fileName (just saved by the editor).
    void buildJalCodeTree(const QString &fileName, bool isMainFile, QString &targetChip);

    // Scans one file and, for a main program, its includes (depth first,
    // each file once).
    void scanJalFile(const QString &fileName, CodeTreeNode *includeParent, bool isMainFile, QString &targetChip);

    // Includes nested deeper than this are listed but not scanned.
    static constexpr int MaxIncludeDepth = 100;
    // Array sizes above this (no PIC has the memory) are kept as unknown.
    static constexpr int MaxArrayElements = 65535;

private:
    struct FileScan;
    FileScan *openFile(std::vector<std::unique_ptr<FileScan>> &stack, const QString &fileName,
                       CodeTreeNode *includeParent, bool isMainFile);
    static CodeTreeNodeData &makeData(const FileScan &scan, CodeTreeNode *node);
    bool nextCleanLine(FileScan &scan, QString &line);
    CodeTreeNode *category(CodeTreeNode *fileNode, bool isPrivate, int which);
    void prune(int firstFileNode);

    CodeTreeModel &m_tree;
    JalPaths m_paths;
    WordSet *m_constants;
    JalScanState &m_state;
};

// The full path of the file an "include name" line refers to, or "".
QString resolveIncludeLine(const QString &line, const JalPaths &paths);

// String helpers shared with the stack analyser.
void replaceAllChars(QString &text, QChar find, QChar replacement);
void removeDoubleBlanks(QString &text);
void stripComment(QString &text);

} // namespace zorvo
