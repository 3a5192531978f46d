/*
 * Builds the call tree of a JAL main program and counts at which depths its procedures are called.
 * A run starts in analyse, which clears the old results and has parseFile read the main file and
 * its includes into a tree of definitions, calls and include nodes. buildCallTree then copies the
 * bodies of called procedures into their callers, drops the definitions, and derives the counts
 * and the statistics text from what is left. Reverse reads that finished tree, so it needs a
 * completed run. Limits on nodes and depth stop a run that grows too far.
 */
#include "jal/stack/stack_analyser.h"

#include "jal/scanner/jal_scanner.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zorvo {

const QString StackAnalyser::TooLargeMessage = QStringLiteral("call tree too large");
// Lines up with the cells of statisticsRows: a row starts with one blank and each cell is five
// characters wide, so the digits stand at positions 2, 7, 12 and so on.
const QString StackAnalyser::StatisticsHeader = QStringLiteral("  1    2    3    4    5    6    7");

namespace {

// First words that declare something; the index is the case number.
const QStringList &stackDeclarationKeywords()
{
    // parseFile switches on the position in this list, so a new word goes at the end; one put in
    // between would shift the case numbers behind it.
    static const QStringList words = {"/macro", "const", "end", "function", "include", "interrupt_prio",
                                      "interrupt_sub", "pragma", "procedure", "user_def", "var", "operator"};
    return words;
}

// Words that are never call targets.
const QSet<QString> &flowWords()
{
    // Compared with words already in lower case, so entries must be lower case too.
    static const QSet<QString> words = {"<mac>", "if", "else", "elsif", "end", "for", "forever",
                                        "while", "return", "<macro>", "</macro>"};
    return words;
}

// Positions of the category nodes below each file in the tree "all". The order must match the
// captions parseFile adds there.
enum { allFilePublicProcedures, allFilePrivateProcedures, allFileVariables, allFileConstants, allFileMacros };

bool isDefinition(const CodeTreeNode *node)
{
    return node && (node->imageIndex == StackAnalyser::ImageProcedure
                    || node->imageIndex == StackAnalyser::ImageFunction);
}

// The line without comment, with tabs, brackets and quotes as blanks, single
// blanks only; the case is kept (file names need it).
QString cleanLine(QString text)
{
    // Blanks are merged only after the replacements, which create new runs of them; splitWord
    // depends on single blanks and on no blank at the front. "procedure foo(byte in x) is" becomes
    // "procedure foo byte in x is".
    stripComment(text);
    for (QChar c : {QChar('\t'), QChar('('), QChar(')'), QChar('\'')})
        replaceAllChars(text, c, QLatin1Char(' '));
    removeDoubleBlanks(text);
    return text.trimmed();
}

// Cuts the first word off rest and returns it: "a b c" gives "a" and leaves "b c". The last word
// leaves rest empty, and an empty rest gives an empty word.
QString splitWord(QString &rest)
{
    const int blank = rest.indexOf(QLatin1Char(' '));
    QString word = blank < 0 ? rest : rest.left(blank);
    rest = blank < 0 ? QString() : rest.mid(blank + 1);
    return word;
}

QStringList readStackFileLines(const QString &fileName)
{
    QFile f(fileName);
    // A file that is too large or cannot be opened reads as one without lines, so the analysis
    // goes on without its content.
    if (f.size() > StackAnalyser::MaxFileSize || !f.open(QIODevice::ReadOnly))
        return {};
    return splitLines(decodeText(f.readAll()));
}

// Counts the node itself, so a leaf has size 1. Like the other walks here it keeps its own stack
// instead of recursing, so deep trees do not use up the call stack.
int subtreeSize(const CodeTreeNode *node)
{
    int n = 0;
    std::vector<const CodeTreeNode *> todo{node};
    while (!todo.empty()) {
        const CodeTreeNode *x = todo.back();
        todo.pop_back();
        ++n;
        for (int i = 0; i < x->childCount(); ++i)
            todo.push_back(x->child(i));
    }
    return n;
}

// Levels below the node (a leaf has height 0).
int subtreeHeight(const CodeTreeNode *node)
{
    int height = 0;
    std::vector<std::pair<const CodeTreeNode *, int>> todo{{node, 0}};
    while (!todo.empty()) {
        auto [x, h] = todo.back();
        todo.pop_back();
        height = std::max(height, h);
        for (int i = 0; i < x->childCount(); ++i)
            todo.push_back({x->child(i), h + 1});
    }
    return height;
}

// Copies captions and images only; other data of the nodes is not carried over. The copy has no
// parent until the caller inserts it.
std::unique_ptr<CodeTreeNode> copySubtree(const CodeTreeNode *source)
{
    auto top = std::make_unique<CodeTreeNode>(source->caption);
    top->imageIndex = source->imageIndex;
    std::vector<std::pair<const CodeTreeNode *, CodeTreeNode *>> todo{{source, top.get()}};
    while (!todo.empty()) {
        auto [from, to] = todo.back();
        todo.pop_back();
        for (int i = 0; i < from->childCount(); ++i) {
            CodeTreeNode *c = to->addChild(from->child(i)->caption);
            c->imageIndex = from->child(i)->imageIndex;
            todo.push_back({from->child(i), c});
        }
    }
    return top;
}

// Calls `visit` for every node of the forest, parents before children.
template <typename F>
void forEachNode(const CodeTreeModel &model, F visit)
{
    std::vector<std::pair<CodeTreeNode *, int>> todo;
    // Pushed last to first, so that the stack hands them out in tree order. Top-level nodes have
    // level 0.
    for (int i = model.topLevelCount() - 1; i >= 0; --i)
        todo.push_back({model.topLevel(i), 0});
    while (!todo.empty()) {
        auto [node, level] = todo.back();
        todo.pop_back();
        visit(node, level);
        for (int i = node->childCount() - 1; i >= 0; --i)
            todo.push_back({node->child(i), level + 1});
    }
}

// Visits a tree from its last node to its first, children before their
// parent, leaving out the root. The caller may remove the node it was given.
class BottomUpWalk
{
public:
    explicit BottomUpWalk(CodeTreeNode *top)
        : m_top(top)
        , m_stack{{top, top->childCount() - 1}}
    {
    }

    CodeTreeNode *next()
    {
        while (!m_stack.empty()) {
            Frame &f = m_stack.back();
            if (f.next >= 0) {
                // The index is lowered before the child is visited. Removing that child, or adding
                // nodes behind it, therefore does not disturb the siblings still to come, which
                // have lower indexes.
                CodeTreeNode *child = f.node->child(f.next--);
                m_stack.push_back({child, child->childCount() - 1});
                continue;
            }
            // All children are done. The node's frame is popped before the node is handed out, so
            // no frame points to it if the caller removes it.
            CodeTreeNode *node = f.node;
            m_stack.pop_back();
            return node == m_top ? nullptr : node;
        }
        return nullptr;
    }

    // Leaves out what is left of the subtree of an ancestor of the last
    // node given, the ancestor included.
    void skipSubtreeOf(CodeTreeNode *ancestor)
    {
        // The ancestor must still be on the stack; otherwise the stack runs empty and the walk
        // ends.
        while (!m_stack.empty() && m_stack.back().node != ancestor)
            m_stack.pop_back();
        if (!m_stack.empty())
            m_stack.pop_back();
    }

private:
    struct Frame {
        CodeTreeNode *node;
        int next; // the child to visit next, counting down
    };
    CodeTreeNode *m_top;
    // The path from the root down to the node being worked on.
    std::vector<Frame> m_stack;
};

} // namespace

void StackAnalyser::progress(const QString &step)
{
    if (m_progress)
        m_progress(step);
}

// Keeps the first error and returns false, so that callers can write "return fail()".
bool StackAnalyser::fail()
{
    if (m_error.isEmpty())
        m_error = TooLargeMessage;
    return false;
}

int StackAnalyser::depthCount(const QString &name, int column) const
{
    // A row of m_depthCounts belongs to the name at the same position in m_called. Names that were
    // not called, and columns outside 1 to 10, count as 0.
    const int row = int(m_called.indexOf(name));
    if (row < 0 || row >= int(m_depthCounts.size()) || column < 1 || column > 10)
        return 0;
    return m_depthCounts[size_t(row)][size_t(column)];
}

int StackAnalyser::reverseImage(int level)
{
    static const int images[] = {105, 101, 106, 109, 107, 105, 104};
    if (level < 0)
        return images[0];
    return level < 7 ? images[level] : 103;
}

// Adds a node while parsing and keeps the node count and the caption index up to date. Returns
// null with the error set once a limit is passed; the parse then has to stop.
CodeTreeNode *StackAnalyser::addCallTreeNode(CodeTreeNode *parent, const QString &caption, int image, int level)
{
    if (m_nodeCount >= MaxCallTreeNodes || level > MaxTreeDepth) {
        fail();
        return nullptr;
    }
    CodeTreeNode *node = parent->addChild(caption);
    node->imageIndex = image;
    ++m_nodeCount;
    // Bit 1 marks a call with this caption below the parent, bit 2 anything else, such as a
    // definition. Both can be set.
    m_childCaptions[parent][caption] |= image == ImageCall ? 1 : 2;
    return node;
}

void StackAnalyser::removeCallTreeNode(CodeTreeNode *node)
{
    // Counted while the subtree still exists; the node must not be used after the call.
    m_nodeCount -= subtreeSize(node);
    CodeTreeNode *parent = node->parent();
    parent->removeChild(node->indexInParent());
}

// The folder of the main file goes before the library, so a local file hides a library file of the
// same name. Empty when neither has it.
QString StackAnalyser::findInclude(const QString &name) const
{
    // The name as written first (Linux file names keep their case), then as
    // the cleaned line has it in lower case.
    for (const QString &folder : {m_sourceDir, m_libraryDir}) {
        if (folder.isEmpty())
            continue;
        for (const QString &n : {name, name.toLower()}) {
            const QString path = folder + n + QStringLiteral(".jal");
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

// Returns false when a limit was passed; statistics then holds the error text instead of the
// table.
bool StackAnalyser::analyse(const QString &fileName, const QString &libraryDir)
{
    m_interruptPresent = false;
    m_error.clear();
    m_visitedIncludes.clear();
    m_procedureNames.clear();
    m_called.clear();
    m_depthCounts.clear();
    m_childCaptions.clear();
    m_nodeCount = 0;
    for (CodeTreeModel *m : {&procedures, &variables, &constants, &all, &reverse})
        m->clear();
    statistics.clear();

    const QFileInfo info(fileName);
    m_sourceDir = info.absolutePath() + QLatin1Char('/');
    m_libraryDir = libraryDir;
    if (!m_libraryDir.isEmpty() && !m_libraryDir.endsWith(QLatin1Char('/')))
        m_libraryDir += QLatin1Char('/');

    CodeTreeNode *root = procedures.addTopLevel(info.fileName());
    ++m_nodeCount;
    // Counts the main file as visited, so an include that names it again is skipped.
    m_visitedIncludes << info.completeBaseName().toLower();
    bool ok = parseFile(fileName, root, 0, 0);
    // The index is keyed by node pointers and serves the parse only. The next step removes nodes,
    // which would leave stale keys.
    m_childCaptions.clear();
    if (ok)
        ok = buildCallTree();
    if (procedures.topLevelCount() > 0)
        procedures.topLevel(0)->expanded = true;
    if (!ok)
        statistics = m_error;
    return ok;
}

// Adds the content of one file below current, whose level is currentLevel, and calls itself for
// includes. A file that does not exist is no error; false means that a limit was passed.
bool StackAnalyser::parseFile(const QString &file, CodeTreeNode *current, int currentLevel, int includeDepth)
{
    if (!QFileInfo(file).isFile())
        return true;
    progress(QStringLiteral("parsing ") + file);
    QStringList lines = readStackFileLines(file);
    const QString shortName = QFileInfo(file).fileName();

    CodeTreeNode *allFile = all.addTopLevel(shortName);
    for (const char *c : {"Procedures Public", "Procedures Private", "Variables Public", "Constants Public",
                          "Macro Definitions"})
        allFile->addChild(QString::fromLatin1(c));
    CodeTreeNode *constFile = constants.addTopLevel(shortName);
    CodeTreeNode *varFile = variables.addTopLevel(shortName);
    // The main file's node, also while an include is being parsed.
    CodeTreeNode *const root = procedures.topLevel(0);

    int depth = 0;
    QString procedureName;
    // "pragma interrupt" appends a line, so the list may grow (by at most
    // one line per line read from the file).
    for (int i = 0; i < lines.size(); ++i) {
        const QString asWritten = cleanLine(lines[i]);
        const QString line = asWritten.toLower();
        if (line.isEmpty())
            continue;
        QString rest = line;
        const QString first = splitWord(rest);
        const QString second = splitWord(rest);
        switch (stackDeclarationKeywords().indexOf(first)) {
        case 1: // const
            if (depth == 0) {
                int kind = 0;
                QString name = second;
                // "const byte x = 5" gives kind 2 and the caption "x = 5"; "const n = 5" has no
                // type word and stays at kind 0.
                if (second == QLatin1String("bit") || second == QLatin1String("byte")) {
                    kind = second == QLatin1String("bit") ? 1 : 2;
                    name = splitWord(rest);
                }
                const QString caption = name + QLatin1Char(' ') + rest;
                constFile->addChild(caption)->imageIndex = kind;
                allFile->child(allFileConstants)->addChild(caption)->imageIndex = kind;
            }
            break;
        case 2: // end
            if (second == QLatin1String("procedure") || second == QLatin1String("function")
                || second == QLatin1String("operator")) {
                // Steps back out of the definition, but never above the main file's node. Other
                // ends, such as "end if", change nothing.
                if (current != root && current->parent()) {
                    current = current->parent();
                    --currentLevel;
                }
                --depth;
            }
            break;
        case 3: case 8: case 11: { // function, procedure, operator
            const int image = first == QLatin1String("function")    ? ImageFunction
                              : first == QLatin1String("procedure") ? ImageProcedure
                                                                    : ImageOperator;
            CodeTreeNode *node = addCallTreeNode(current, second, image, currentLevel + 1);
            if (!node)
                return false;
            current = node;
            ++currentLevel;
            m_procedureNames.insert(second);
            if (first == QLatin1String("procedure"))
                procedureName = second;
            // Private means nested in another definition or named with a leading underscore.
            // Tested before depth goes up, or every definition would look nested.
            const bool isPrivate = depth != 0 || second.startsWith(QLatin1Char('_'));
            ++depth;
            const int allImage = image == ImageFunction ? 3 : image == ImageProcedure ? 8 : 11;
            allFile->child(isPrivate ? allFilePrivateProcedures : allFilePublicProcedures)->addChild(second)->imageIndex =
                allImage;
            break;
        }
        case 4: { // include
            if (second.isEmpty() || m_visitedIncludes.contains(second, Qt::CaseInsensitive))
                break;
            CodeTreeNode *node = addCallTreeNode(current, second, ImageInclude, currentLevel + 1);
            if (!node)
                return false;
            // The file name is taken from the line as written, because second is already in lower
            // case. The first splitWord drops the word "include".
            QString name = asWritten;
            splitWord(name);
            name = splitWord(name);
            const QString found = findInclude(name);
            // The include node stays behind empty, and buildCallTree removes it later. The name is
            // not marked as visited, so an include of it from a shallower place can still be read.
            if (found.isEmpty() || includeDepth + 1 > MaxIncludeDepth)
                break;
            // Marked before the file is parsed, so files that include each other do not go round
            // forever.
            m_visitedIncludes << second;
            if (!parseFile(found, node, currentLevel + 1, includeDepth + 1))
                return false;
            break;
        }
        case 7: // pragma
            if (second == QLatin1String("interrupt")) {
                // The interrupt procedure counts as called from this file's top level.
                lines << procedureName;
                m_interruptPresent = true;
            }
            break;
        case 9: // user_def
            allFile->child(allFileMacros)->addChild(second)->imageIndex = 9;
            break;
        case 10: // var
            if (depth == 0) {
                int kind = 0;
                QString type = second;
                // Volatile adds 10 to the type's kind: byte is 0, bit 1, any other type 2, so a
                // volatile bit is 11.
                if (type == QLatin1String("volatile")) {
                    kind += 10;
                    type = splitWord(rest);
                }
                if (type == QLatin1String("bit"))
                    kind += 1;
                else if (type != QLatin1String("byte"))
                    kind += 2;
                const QString name = splitWord(rest);
                varFile->addChild(name + QLatin1Char(' ') + QString::number(depth))->imageIndex = kind;
                allFile->child(allFileVariables)->addChild(name)->imageIndex = kind;
            }
            break;
        case 0: case 5: case 6: // /macro, interrupt_prio, interrupt_sub
            break;
        default: {
            // Every word of the line may be a call. A second call of the
            // same procedure from the same place adds no node.
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &word : words) {
                if (flowWords().contains(word))
                    continue;
                const int has = m_childCaptions.value(current).value(word, 0);
                if (has & 1)
                    continue;
                // A word counts as a call only if a definition of that name was already read or
                // stands below the same node. Calls thus come after what they call, which
                // buildCallTree builds on.
                if (!(has & 2) && !m_procedureNames.contains(word))
                    continue;
                if (!addCallTreeNode(current, word, ImageCall, currentLevel + 1))
                    return false;
            }
            break;
        }
        }
    }
    return true;
}

bool StackAnalyser::expandCallsTo(CodeTreeNode *definition)
{
    // Every call of the definition that comes after it (its own subtree
    // left out: it goes with the definition) gets a copy of its body. The
    // body is taken as it is now, so a procedure that calls itself cannot
    // make the copying feed on its own output.
    std::vector<CodeTreeNode *> targets;
    // Climbs from the definition to the root and searches the siblings behind each step, which
    // covers everything later in the tree. The targets are gathered before the first copy is made.
    for (CodeTreeNode *p = definition; p->parent(); p = p->parent()) {
        CodeTreeNode *parent = p->parent();
        for (int j = p->indexInParent() + 1; j < parent->childCount(); ++j) {
            std::vector<CodeTreeNode *> todo{parent->child(j)};
            while (!todo.empty()) {
                CodeTreeNode *x = todo.back();
                todo.pop_back();
                if (x->imageIndex == ImageCall && x->caption == definition->caption)
                    targets.push_back(x);
                for (int k = x->childCount() - 1; k >= 0; --k)
                    todo.push_back(x->child(k));
            }
        }
    }
    if (targets.empty())
        return true;
    // Only the body is copied, not the definition's own node: a definition with three nodes below
    // it adds twelve for four calls.
    const int bodySize = subtreeSize(definition) - 1;
    int bodyHeight = 0;
    for (int i = 0; i < definition->childCount(); ++i)
        bodyHeight = std::max(bodyHeight, subtreeHeight(definition->child(i)) + 1);
    // Tested before anything is copied, and in 64 bits, since the product can exceed an int.
    if (qint64(bodySize) * qint64(targets.size()) + m_nodeCount > MaxCallTreeNodes)
        return fail();
    for (CodeTreeNode *target : targets) {
        if (target->level() + bodyHeight > MaxTreeDepth)
            return fail();
        for (int i = 0; i < definition->childCount(); ++i)
            target->insertNode(target->childCount(), copySubtree(definition->child(i)));
    }
    m_nodeCount += bodySize * int(targets.size());
    return true;
}

bool StackAnalyser::buildCallTree()
{
    // Step 1: from the last node to the first. Callers stand after what
    // they call, so a procedure's callers are known (and its body copied to
    // them) before the walk reaches its definition.
    BottomUpWalk walk(procedures.invisibleRoot());
    while (CodeTreeNode *node = walk.next()) {
        if (isDefinition(node)) {
            progress(QStringLiteral("Procedure Definition: ") + node->caption);
            // Example: a main file defines a, then b which calls a, and then calls b. The walk
            // meets the call of b, then b, whose body with the call of a is copied below that
            // call. When it reaches a, the copied call gets a's body in turn.
            const bool called = std::binary_search(m_called.begin(), m_called.end(), node->caption);
            if (called && node->childCount() > 0 && !expandCallsTo(node))
                return false;
            // A definition goes whether it was called or not; what is needed of it now lives below
            // the calls.
            removeCallTreeNode(node);
        } else if (node->imageIndex == ImageInclude) {
            // Children come before their parent in the walk, so an include emptied by it, or
            // holding only empty includes, goes as well.
            if (node->childCount() == 0)
                removeCallTreeNode(node);
        } else if (node->imageIndex == ImageCall) {
            progress(QStringLiteral("Call found to: ") + node->caption);
            // Finds the outermost procedure or function around the call, or the call itself if
            // there is none.
            CodeTreeNode *outer = node;
            while (isDefinition(outer->parent()))
                outer = outer->parent();
            const bool reached = std::binary_search(m_called.begin(), m_called.end(), outer->caption);
            // Level 1 is directly below the main file's node, so calls inside the main file's own
            // procedures count even if nobody calls those. A procedure from an include must be in
            // m_called already.
            if (reached || outer->level() == 1) {
                // Inserted in sorted order and without duplicates; the binary searches here and in
                // countDepths need that.
                auto at = std::lower_bound(m_called.begin(), m_called.end(), node->caption);
                if (at == m_called.end() || *at != node->caption)
                    m_called.insert(at, node->caption);
            } else if (isDefinition(outer)) {
                // Nobody reaches this procedure: it goes with everything in it.
                walk.skipSubtreeOf(outer);
                // The walk has to let go of the subtree first, because its frames still point to
                // nodes in it.
                removeCallTreeNode(outer);
            }
        }
    }

    progress(QStringLiteral("Moving all to root"));
    // Must come before countDepths: calls in a moved include are counted from its new place at the
    // top.
    moveIncludesToRoot();
    progress(QStringLiteral("Changing icons"));
    countDepths();
    progress(QStringLiteral("Calculate Statistics"));
    QStringList text{StatisticsHeader};
    text << statisticsRows(m_called, m_depthCounts, depthColumns());
    statistics = text.join(QLatin1Char('\n'));

    // Files without variables are dropped, from the back so that the remaining indexes stay valid.
    for (int i = variables.topLevelCount() - 1; i >= 0; --i)
        if (variables.topLevel(i)->childCount() == 0)
            variables.removeTopLevel(i);
    return true;
}

void StackAnalyser::moveIncludesToRoot()
{
    // From the last node to the second: includes below the top level become
    // top-level nodes when they hold anything, else they go.
    CodeTreeNode *top = procedures.invisibleRoot();
    BottomUpWalk walk(top);
    while (CodeTreeNode *node = walk.next()) {
        if (node->imageIndex != ImageInclude || node->parent() == top)
            continue;
        if (node->childCount() == 0) {
            removeCallTreeNode(node);
        } else {
            CodeTreeNode *parent = node->parent();
            // Appended behind the walk's position, so a moved include is not visited again. It
            // keeps its subtree and the node count stays the same.
            top->insertNode(top->childCount(), parent->takeChild(node->indexInParent()));
        }
    }
}

void StackAnalyser::countDepths()
{
    const int columns = depthColumns();
    m_depthCounts.assign(size_t(m_called.size()), std::array<int, 11>{});
    forEachNode(procedures, [&](CodeTreeNode *node, int level) {
        if (node->imageIndex != ImageCall)
            return;
        const auto at = std::lower_bound(m_called.begin(), m_called.end(), node->caption);
        // Deeper levels fall into the last column: with 7 columns a call at level 9 is counted in
        // column 7.
        if (at != m_called.end() && *at == node->caption)
            ++m_depthCounts[size_t(at - m_called.begin())][size_t(std::min(level, columns))];
        // Replaces ImageCall by the level, so steps that look for calls by their image have to run
        // before this.
        node->imageIndex = level;
    });
}

QStringList StackAnalyser::statisticsRows(const QStringList &called, const std::vector<std::array<int, 11>> &counts,
                                          int columns)
{
    struct Row {
        QString text;
        std::array<int, 11> counts;
    };
    std::vector<Row> rows;
    for (int r = 0; r < called.size(); ++r) {
        // A name without a row of counts is treated as all zero.
        const std::array<int, 11> c = r < int(counts.size()) ? counts[size_t(r)] : std::array<int, 11>{};
        QString text = QStringLiteral(" ");
        for (int col = 1; col <= columns; ++col) {
            const int n = c[size_t(col)];
            if (n == 0)
                text += QStringLiteral("   | ");
            else if (n < 10)
                text += QLatin1Char(' ') + QString::number(n) + QStringLiteral(" | ");
            else
                text += QString::number(n) + QStringLiteral(" | ");
        }
        text += QStringLiteral("    ") + called[r];
        rows.push_back({text, c});
    }

    // Deepest first: in column c the row with the highest count goes next
    // (the first one on a tie); a column without counts passes to the one
    // before; rows without any count end the table, last first.
    QStringList out;
    // Example with two columns: a has 3 calls in column 1, b has 1 in each column, c has 5 in
    // column 1, d has none. Column 2 takes b, column 1 takes c and then a, and d ends the table.
    int col = columns;
    while (!rows.empty()) {
        int best = -1;
        for (int r = 0; r < int(rows.size()); ++r)
            if (rows[size_t(r)].counts[size_t(col)] > 0
                && (best < 0 || rows[size_t(r)].counts[size_t(col)] > rows[size_t(best)].counts[size_t(col)]))
                best = r;
        if (best >= 0) {
            out << rows[size_t(best)].text;
            rows.erase(rows.begin() + best);
        } else if (col > 1) {
            --col;
        } else {
            for (int r = int(rows.size()) - 1; r >= 0; --r)
                out << rows[size_t(r)].text;
            rows.clear();
        }
    }
    return out;
}

// Adds a tree of the callers of caption: with main file > a > b > c, asking for c gives c > b > a.
// Each place where it is found gets a branch of its own, and equal branches are not merged.
// Without any match the new root stays alone.
bool StackAnalyser::Reverse(const QString &caption)
{
    CodeTreeNode *top = reverse.addTopLevel(caption);
    top->imageIndex = ImageReverseRoot;
    int added = 0;
    CodeTreeNode *const procRoot = procedures.invisibleRoot();
    bool ok = true;
    forEachNode(procedures, [&](CodeTreeNode *node, int) {
        if (!ok || node->caption != caption)
            return;
        CodeTreeNode *previous = top;
        // Stops below the top-level nodes, which are files and not callers.
        for (CodeTreeNode *a = node->parent(); a && a != procRoot && a->parent() != procRoot; a = a->parent()) {
            // The limit holds for one request. Past it the remaining nodes are skipped, and the
            // part built so far stays in the tree.
            if (++added > MaxCallTreeNodes) {
                ok = false;
                return;
            }
            previous = previous->addChild(a->caption);
            previous->imageIndex = reverseImage(previous->level());
        }
    });
    return ok;
}

// Returns false and changes nothing when the index is out of range.
bool StackAnalyser::deleteReverse(int topLevelIndex)
{
    if (topLevelIndex < 0 || topLevelIndex >= reverse.topLevelCount())
        return false;
    reverse.removeTopLevel(topLevelIndex);
    return true;
}

} // namespace zorvo
