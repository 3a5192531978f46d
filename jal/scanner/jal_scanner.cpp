/*
 * Builds the code tree of a JAL source and collects its symbols, variables and interrupt macros. A
 * build resets the tree and the shared state, then reads cleaned lines one by one, picks a case by
 * the first word and hangs each declaration under a category of its file's node. For a main
 * program, includes are followed through a stack of open files, each resumed where it stopped.
 * Empty categories are removed last, since the scan addresses them by position. The state object
 * outlives the scan, and an installed hook may be called once it is complete.
 */
#include "jal/scanner/jal_scanner.h"

#include "platform/small_helpers.h"
#include "platform/text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace zorvo {

namespace {

// A static inside a function is created on first use, so the hook can be installed during start-up
// in whatever order; it is empty until then.
JalRegenerateHook &regenerateHook()
{
    static JalRegenerateHook hook;
    return hook;
}

// Declaration words; the index is the scanner's case number.
const QStringList &scannerDeclarationKeywords()
{
    // The case labels in scanJalFile depend on these positions, so a word put in the middle would
    // shift them. Words without a case, such as "interrupt_prio", fall through to the default.
    static const QStringList words = {"/macro", "const", "end", "function", "include", "interrupt_prio",
                                      "interrupt_sub", "pragma", "procedure", "user_def", "var",
                                      "operator", "<mac>", "break_begin"};
    return words;
}

// Categories under a file node, addressed by position.
enum { catProcedures = 0, catVariables = 1, catConstants = 2, catMacros = 3, catPrivate = 4 };

// Moves the first word out of rest and leaves the remainder trimmed: "byte x = 3" gives "byte" and
// "x = 3". With nothing left, word is emptied, so calls can be chained without testing the result.
// Only blanks separate words, which is why nextCleanLine turns tabs into blanks first.
bool splitFirstWord(QString &rest, QString &word)
{
    rest = rest.trimmed();
    if (rest.isEmpty()) {
        word.clear();
        return false;
    }
    const int blank = rest.indexOf(' ');
    if (blank < 0) {
        word = rest;
        rest.clear();
    } else {
        word = rest.left(blank);
        rest = rest.mid(blank + 1).trimmed();
    }
    return true;
}

QStringList readSourceLines(const QString &fileName)
{
    QFile f(fileName);
    // A file that cannot be opened is scanned like an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return splitLines(decodeText(f.readAll()));
}

QString folderOf(const QString &fileName)
{
    // openFile compares this string with m_paths.mainPath, which the constructor gives a trailing
    // separator.
    return QFileInfo(fileName).absolutePath() + "/";
}

} // namespace

JalScanState &jalScanState()
{
    static JalScanState state;
    return state;
}

void setJalRegenerateHook(JalRegenerateHook hook)
{
    regenerateHook() = std::move(hook);
}

void replaceAllChars(QString &text, QChar find, QChar replacement)
{
    text.replace(find, replacement);
}

void removeDoubleBlanks(QString &text)
{
    // One pass turns four blanks into two, so it repeats until no pair is left; each pass shortens
    // the text, so it ends.
    while (text.contains("  "))
        text.replace("  ", " ");
}

// Cuts at whichever comment marker comes first, as the search for "--" runs on what is left after
// ";".
void stripComment(QString &text)
{
    int p = text.indexOf(';');
    if (p >= 0)
        text = text.left(p).trimmed();
    p = text.indexOf("--");
    if (p >= 0)
        text = text.left(p).trimmed();
    else
        text = text.trimmed();
}

QString resolveIncludeLine(const QString &line, const JalPaths &paths)
{
    QString text = line;
    int p = text.indexOf(';');
    if (p >= 0)
        text = text.left(p).trimmed();
    p = text.indexOf("--");
    if (p >= 0)
        text = text.left(p).trimmed();
    // The name is what follows the first blank; a line without one is taken as the name itself.
    const int blank = text.indexOf(' ');
    const QString name = (blank < 0 ? text : text.mid(blank + 1)).trimmed();
    if (name.isEmpty())
        return {};
    // The main folder wins over the library when both hold the file. A folder that is not set is
    // skipped, and an empty result means the file is in neither.
    const QString inMain = addTrailingSeparator(paths.mainPath) + name + ".jal";
    if (!paths.mainPath.isEmpty() && QFileInfo::exists(inMain))
        return inMain;
    const QString inLib = addTrailingSeparator(paths.libPath) + name + ".jal";
    if (!paths.libPath.isEmpty() && QFileInfo::exists(inLib))
        return inLib;
    return {};
}

// Progress through one open file. scanJalFile keeps one of these for each file on its stack, so an
// including file continues at its own line, depth and procedure name after the include is done.
struct JalScanner::FileScan {
    QStringList lines;
    // The line read last, counted from 0; -1 before the first.
    int index = -1;
    // Line numbers, counted from 1, of the last two ruler lines seen, which a procedure takes as
    // the bounds of its header comment.
    int headerOld = 0;
    int headerNew = 0;
    // Number of procedure, function and operator bodies open at this line; above 0, constants and
    // variables count as private.
    int depth = 0;
    QString procName;
    tpath_type ownType = pt_library;
    QString shortName;
    CodeTreeNode *fileNode = nullptr;
    CodeTreeNode *includeParent = nullptr;
    int includeDepth = 0; // 0 for the file the scan started with
};

// Paths get their trailing separator here so that file names can be appended directly.
// highlighterConstants may be null, in which case no constant names are collected.
JalScanner::JalScanner(CodeTreeModel &tree, const JalPaths &paths, WordSet *highlighterConstants,
                       JalScanState &state)
    : m_tree(tree), m_paths{addTrailingSeparator(paths.mainPath), addTrailingSeparator(paths.libPath)},
      m_constants(highlighterConstants), m_state(state)
{
}

// Returns the next line that still holds code, in lower case and without comments, with tabs,
// brackets and single quotes turned into blanks: "Procedure Foo(byte in x) is -- go" becomes
// "procedure foo byte in x is". False means the end of the file.
bool JalScanner::nextCleanLine(FileScan &scan, QString &line)
{
    while (scan.index + 1 < scan.lines.size()) {
        ++scan.index;
        QString text = scan.lines[scan.index];
        int p = text.indexOf(';');
        if (p >= 0)
            text = text.left(p).trimmed();
        // Must run before the "--" comment is cut off, or no ruler line would ever be seen.
        if (text.startsWith("--") && text.contains("----")) {
            scan.headerOld = scan.headerNew;
            scan.headerNew = scan.index + 1;
        }
        p = text.indexOf("--");
        text = (p >= 0 ? text.left(p) : text).trimmed();
        for (QChar c : {QChar('\t'), QChar('('), QChar(')'), QChar('\'')})
            text.replace(c, ' ');
        removeDoubleBlanks(text);
        text = text.trimmed().toLower();
        // Lines are overwritten, not removed, so index + 1 remains the line number in the source.
        scan.lines[scan.index] = text;
        if (!text.isEmpty()) {
            line = text;
            return true;
        }
    }
    return false;
}

// Private repeats the first three categories in the same order, so one position serves both
// levels. This holds only until prune has removed empty nodes.
CodeTreeNode *JalScanner::category(CodeTreeNode *fileNode, bool isPrivate, int which)
{
    if (isPrivate)
        return fileNode->child(catPrivate)->child(which);
    return fileNode->child(which);
}

// Adds the file's node with its categories and pushes its scan, which the stack owns. A missing
// file returns nullptr and leaves tree and stack unchanged.
JalScanner::FileScan *JalScanner::openFile(std::vector<std::unique_ptr<FileScan>> &stack, const QString &fileName,
                                           CodeTreeNode *includeParent, bool isMainFile)
{
    if (!QFileInfo::exists(fileName))
        return nullptr;
    auto scan = std::make_unique<FileScan>();
    scan->lines = readSourceLines(fileName);
    // Folders are compared as stored: on Linux two spellings are two folders.
    scan->ownType = folderOf(fileName) == m_paths.mainPath ? pt_main : pt_library;
    scan->shortName = QFileInfo(fileName).fileName();
    scan->includeParent = includeParent;
    // Read before the push, while back() is still the including file.
    scan->includeDepth = stack.empty() ? 0 : stack.back()->includeDepth + 1;

    // The file node goes in name order after the first top-level node.
    int insertAt = m_tree.topLevelCount();
    for (int i = 1; i < m_tree.topLevelCount(); ++i) {
        if (QString::compare(m_tree.topLevel(i)->caption, scan->shortName, Qt::CaseInsensitive) > 0) {
            insertAt = i;
            break;
        }
    }
    CodeTreeNode *fileNode = m_tree.insertTopLevel(insertAt, scan->shortName);
    scan->fileNode = fileNode;
    if (!isMainFile)
        fileNode->imageIndex = 14;
    makeData(*scan, fileNode).linenr = 1;
    // The order must match the cat constants, and prune finds the last group by its caption
    // "Private".
    for (const char *c : {"Procedures", "Variables", "Constants", "Macro Definitions", "Private"})
        fileNode->addChild(c);
    for (const char *c : {"Procedures", "Variables", "Constants"})
        fileNode->child(catPrivate)->addChild(c);
    stack.push_back(std::move(scan));
    return stack.back().get();
}

// Stamps the node with the place the scan has reached. The reference is returned so that callers
// can add to or override single fields.
CodeTreeNodeData &JalScanner::makeData(const FileScan &scan, CodeTreeNode *node)
{
    CodeTreeNodeData &d = node->nodeData();
    d.path_type = scan.ownType;
    d.filename = scan.shortName;
    d.linenr = scan.index + 1;
    return d;
}

void JalScanner::scanJalFile(const QString &fileName, CodeTreeNode *includeParent, bool isMainFile,
                             QString &targetChip)
{
    // Includes are followed with a stack of open files rather than by
    // recursion, so a long include chain cannot exhaust the call stack; the
    // files are still scanned in the same depth-first order. A file is
    // scanned once, whatever name or path leads to it.
    std::vector<std::unique_ptr<FileScan>> stack;
    QSet<QString> scannedFiles;
    // Links and different paths to one file share a canonical path and so one key. That path is
    // empty for a file that does not exist, and the absolute path is used instead.
    const auto fileKey = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
    };
    if (!openFile(stack, fileName, includeParent, isMainFile))
        return;
    scannedFiles.insert(fileKey(fileName));

    // One declaration: its node, its data and, for a main program, its symbol.
    auto declare = [&](FileScan &scan, CodeTreeNode *parent, const QString &caption, const QString &name, int code) {
        CodeTreeNode *node = parent->addChild(caption);
        node->imageIndex = code;
        CodeTreeNodeData &d = makeData(scan, node);
        d.naam = name;
        d.typ = code;
        if (isMainFile)
            m_state.jalSymbols.emplace(name, node->data);
        return node;
    };

    QString line;
    while (!stack.empty()) {
        // The stack holds pointers, so this reference survives when openFile makes the vector
        // grow. It dies with pop_back, hence the immediate continue.
        FileScan &scan = *stack.back();
        if (!nextCleanLine(scan, line)) {
            stack.pop_back();
            continue;
        }
        CodeTreeNode *fileNode = scan.fileNode;
        QString rest = line, first, second;
        splitFirstWord(rest, first);
        splitFirstWord(rest, second);
        const int kind = scannerDeclarationKeywords().indexOf(first);
        switch (kind) {
        case 1: { // const
            static const QStringList types = {"bit", "byte", "string", "sbyte", "word", "sword", "dword", "sdword"};
            static const int codes[] = {9, 10, 11, 16, 17, 18, 19, 20};
            QString name = second, prefix;
            int code = 12;
            // If the second word is no known type, it is already the name and code 12 stands.
            // "const byte max = 5" gives code 10, name "max" and the caption "byte max = 5".
            const int t = types.indexOf(second);
            if (t >= 0) {
                code = codes[t];
                splitFirstWord(rest, name);
                prefix = second + " ";
            }
            QString caption = prefix + name + " " + rest;
            const bool inProc = scan.depth > 0;
            if (inProc)
                caption += " (" + scan.procName + ")";
            declare(scan, category(fileNode, inProc, catConstants), caption, name, code);
            if (m_constants)
                m_constants->insert(name.toLower());
            break;
        }
        case 2: // end
            // Other endings, such as "end if" and "end loop", do not close a body and leave the
            // depth alone.
            if (second == "procedure" || second == "function" || second == "operator")
                --scan.depth;
            break;
        case 3:
        case 8:
        case 11: { // function, procedure, operator
            // An operator leaves the last procedure name in place.
            if (kind != 11)
                scan.procName = second;
            ++scan.depth;
            QString third;
            splitFirstWord(rest, third);
            // The depth has just been raised, so 1 means declared at the top level. Nested ones
            // and names with a leading underscore go under Private.
            const bool isPublic = scan.depth == 1 && !second.startsWith('_');
            // The cleaning turned the quote into a blank, so "foo'put" arrives as two words. Such
            // put and get procedures behave like variables and are listed with them.
            if (third != "put" && third != "get") {
                CodeTreeNode *node = declare(scan, category(fileNode, !isPublic, catProcedures), second, second, 17);
                node->data->commentL1 = scan.headerOld;
                node->data->commentL2 = scan.headerNew;
            } else {
                // get starts at 2 and put at 3, with 4 more for a byte, so a byte put has code 7.
                const int code = (third == "get" ? 2 : 3) + (rest.contains("byte") ? 4 : 0);
                const QString caption =
                    isPublic ? third + "***" + second : third + "***" + rest + " (" + scan.procName + ")";
                declare(scan, category(fileNode, !isPublic, catVariables), caption, second, code);
            }
            break;
        }
        case 4: { // include
            // Includes are followed only for a main program, and a nested file hangs its own
            // includes under the node made for it here.
            if (!isMainFile || !scan.includeParent)
                break;
            CodeTreeNode *node = scan.includeParent->addChild(second);
            CodeTreeNodeData &d = makeData(scan, node);
            // Stays this way unless one of the two folders below has the file; until then the node
            // carries the name of the including file.
            d.path_type = pt_nonexisting;
            QString found;
            const QString inMain = m_paths.mainPath + second + ".jal";
            const QString inLib = m_paths.libPath + second + ".jal";
            if (!m_paths.mainPath.isEmpty() && QFileInfo::exists(inMain)) {
                found = inMain;
                d.path_type = pt_main;
                node->imageIndex = 13;
            } else if (!m_paths.libPath.isEmpty() && QFileInfo::exists(inLib)) {
                found = inLib;
                d.path_type = pt_library;
                node->imageIndex = 14;
            } else {
                node->imageIndex = 15;
            }
            if (!found.isEmpty()) {
                d.filename = QFileInfo(found).fileName();
                // A repeated include still gets its node in the include tree but is not opened
                // again. The name is tested first, then the file itself, which catches a second
                // name for the same file.
                if (!m_state.visitedIncludes.contains(second) && !scannedFiles.contains(fileKey(found))) {
                    m_state.visitedIncludes << second;
                    if (scan.includeDepth + 1 > MaxIncludeDepth) {
                        // The include tree is shown nested; deeper than this
                        // is a loop of generated files, not a program.
                        node->caption += QStringLiteral(" (included too deeply, not scanned)");
                        node->imageIndex = 15;
                    } else {
                        scannedFiles.insert(fileKey(found));
                        openFile(stack, found, node, isMainFile); // scanned next, then this file resumes
                    }
                }
            }
            break;
        }
        case 7: { // pragma
            QString third;
            splitFirstWord(rest, third);
            if (second == "target" && third == "chip")
                targetChip = rest.trimmed().toUpper();
            break;
        }
        case 9: { // user_def
            declare(scan, fileNode->child(catMacros), second, second, 16);
            break;
        }
        case 10: { // var
            // The base and all type values are even and volatile adds 1, so an odd code means
            // volatile: "var byte" is 6 and "var volatile byte" is 7. An unknown type adds 70.
            int code = 2;
            QString type = second, prefix;
            if (second == "volatile") {
                code += 1;
                prefix = "volatile ";
                splitFirstWord(rest, type);
            }
            static const QStringList types = {"bit", "byte", "sbyte", "word", "sword", "dword", "sdword"};
            static const int adds[] = {2, 4, 60, 62, 64, 66, 68};
            const int t = types.indexOf(type);
            code += t >= 0 ? adds[t] : 70;
            QString decl, next;
            splitFirstWord(rest, decl);
            QString caption = prefix + type + " " + decl + " ";
            QString tail = rest;
            // Only the word after the first "is", "at" or "=" enters the caption, so "var byte x
            // at 0x20 = 3" shows as "byte x at 0x20".
            if (splitFirstWord(tail, next) && (next == "is" || next == "at" || next == "=")) {
                QString after;
                splitFirstWord(tail, after);
                caption += next + " " + after;
            }
            const int open = decl.indexOf('[');
            if (open >= 0) {
                bool ok = false;
                // Takes the text between the brackets: for "buf[10]" the length is 7 - 3 - 2,
                // which leaves "10".
                const int n = decl.mid(open + 1, decl.size() - open - 2).trimmed().toInt(&ok);
                // A size no PIC could hold counts as unknown; n * 128 must fit.
                const bool usable = ok && n >= 0 && n <= MaxArrayElements;
                // The element count sits above the low seven bits and the type code, at most 73,
                // below them: ten bytes give 10 * 128 + 6 = 1286. The name is stored without its
                // brackets.
                m_state.jalVariables.emplace(decl.left(open).trimmed(), (usable ? n : 0) * 128 + code);
            } else {
                m_state.jalVariables.emplace(decl, code);
            }
            const bool inProc = scan.depth > 0;
            if (inProc)
                caption += " (" + scan.procName + ")";
            declare(scan, category(fileNode, inProc, catVariables), caption, decl, code);
            break;
        }
        case 12: // <mac>
            // Put together again from the cleaned words, so the stored line is in lower case and
            // has no comment or brackets.
            if (second == "interrupt_sub")
                m_state.interruptSubLines << first + " " + second + " " + rest;
            else if (second == "interrupt_prio")
                m_state.interruptPrioLines << first + " " + second + " " + rest;
            break;
        case 13: // break_begin
            m_state.breakBeginFound = true;
            break;
        default:
            break;
        }
    }
}

// Removes categories without entries, starting at firstFileNode. All loops run backwards so that a
// removal does not shift the nodes still to be visited.
void JalScanner::prune(int firstFileNode)
{
    auto pass = [&](bool privateChildren) {
        for (int t = m_tree.topLevelCount() - 1; t >= firstFileNode; --t) {
            CodeTreeNode *file = m_tree.topLevel(t);
            for (int c = file->childCount() - 1; c >= 0; --c) {
                CodeTreeNode *cat = file->child(c);
                if (privateChildren) {
                    if (cat->caption != "Private")
                        continue;
                    for (int k = cat->childCount() - 1; k >= 0; --k)
                        if (cat->child(k)->childCount() == 0)
                            cat->removeChild(k);
                } else if (cat->childCount() == 0) {
                    file->removeChild(c);
                }
            }
        }
    };
    // The groups inside Private go first; only then can the second pass see that Private itself
    // has become empty.
    pass(true);
    pass(false);
}

void JalScanner::buildJalCodeTree(const QString &fileName, bool isMainFile, QString &targetChip)
{
    m_tree.clear();
    const QString shortName = QFileInfo(fileName).fileName();
    CodeTreeNode *includeRoot = nullptr;
    // The symbols belong to the main program and are cleared only when one is scanned, so building
    // the tree of another file leaves them in place.
    if (isMainFile) {
        m_state.jalSymbols.clear();
        m_state.interruptSubLines.clear();
        m_state.interruptPrioLines.clear();
        includeRoot = m_tree.addTopLevel(shortName);
        includeRoot->imageIndex = 13;
        CodeTreeNodeData &d = includeRoot->nodeData();
        d.path_type = pt_main;
        d.filename = shortName;
        m_state.jalSymbols.emplace("++" + fileName, includeRoot->data);
    }
    // The file's own name counts as visited, which stops a program that includes itself. It is in
    // lower case because include names arrive that way from nextCleanLine.
    m_state.visitedIncludes = {QFileInfo(fileName).completeBaseName().toLower()};
    if (m_constants) {
        // A main program starts the set afresh; another file adds to what is there, and the
        // built-in names go in whenever the set is empty.
        if (isMainFile)
            m_constants->clear();
        if (m_constants->empty())
            m_constants->insert({"hs", "true", "false", "off", "on", "low", "high"});
    }
    m_state.jalVariables.clear();
    m_state.breakBeginFound = false;

    scanJalFile(fileName, includeRoot, isMainFile, targetChip);

    // For a main program, node 0 is the include tree, which has no categories and must not be
    // pruned.
    prune(isMainFile ? 1 : 0);
    if (m_tree.topLevelCount() > 0)
        m_tree.topLevel(0)->expanded = true;
    // From here on the list has a different content: the symbol names for a main program, and
    // nothing for another file.
    if (isMainFile) {
        m_state.visitedIncludes.clear();
        for (const auto &entry : m_state.jalSymbols)
            m_state.visitedIncludes << entry.first;
    } else {
        m_state.visitedIncludes.clear();
    }

    // Runs last, when tree and state are complete. Interrupt lines count only for a main program,
    // while a break_begin triggers the hook for either kind of file.
    if (((isMainFile && !m_state.interruptSubLines.isEmpty()) || m_state.breakBeginFound) && regenerateHook())
        regenerateHook()(fileName);
}

} // namespace zorvo
