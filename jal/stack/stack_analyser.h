#pragma once
// The stack analyser: reads a JAL main program and its includes, builds the
// tree of procedure calls that the program's top-level code can reach (the
// interrupt procedure counts as called from the top) and counts, for every
// procedure, at which call depths it occurs, so that call chains coming near
// the PIC's eight-entry return stack show up. A line-oriented first-word
// matcher like the declaration scanner, not a parser.
//
// No widgets: the five trees are models that the window shows.
#include "editor/code_tree/code_tree_model.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace zorvo {

class StackAnalyser
{
public:
    // Node images of the call tree while it is built; afterwards a call
    // node's image is its depth.
    enum Image {
        ImageProcedure = 22,
        ImageFunction = 42,
        ImageOperator = 62,
        ImageInclude = 113,
        ImageCall = 173,
        ImageReverseRoot = 105,
    };

    // Bounds on what a source can make the analysis do. A real program stays
    // far below them; past them the analysis stops with TooLargeMessage.
    static constexpr int MaxCallTreeNodes = 200000;
    static constexpr int MaxTreeDepth = 5000;    // procedure nesting plus call depth
    static constexpr int MaxIncludeDepth = 100;  // deeper includes are not read
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024; // larger files are skipped
    static const QString TooLargeMessage;        // "call tree too large"
    static const QString StatisticsHeader;       // the seven column numbers

    using Progress = std::function<void(const QString &step)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Analyses fileName; includes are looked for in its folder, then in
    // libraryDir. Missing files are skipped. False when the analysis
    // stopped at a bound (error() says why); the trees hold what was built.
    bool analyse(const QString &fileName, const QString &libraryDir);

    CodeTreeModel procedures; // the call tree
    CodeTreeModel variables;  // global variables by file
    CodeTreeModel constants;  // constants by file
    CodeTreeModel all;        // per file: public and private procedures, variables, constants, macros
    CodeTreeModel reverse;    // caller chains asked for with Reverse
    QString statistics;       // the depth table, header first

    QString error() const { return m_error; }
    bool interruptPresent() const { return m_interruptPresent; }
    // Count columns of the table: 7 with an interrupt (it takes a stack entry), else 8.
    int depthColumns() const { return m_interruptPresent ? 7 : 8; }
    // Reachable procedures, alphabetical.
    QStringList calledList() const { return m_called; }
    // How many call nodes of `name` lie at depth `column` (1..depthColumns();
    // deeper calls count in the last column).
    int depthCount(const QString &name, int column) const;
    QStringList visitedIncludes() const { return m_visitedIncludes; }

    // Adds a top-level node for `caption` to the reverse tree with, below it,
    // for every place in the call tree where that name stands, the chain of
    // its callers up to the top. False (and the chains cut short) past
    // MaxCallTreeNodes.
    bool Reverse(const QString &caption);
    // Deletes a top-level node of the reverse tree.
    bool deleteReverse(int topLevelIndex);

    // The image of a caller in the reverse tree by its level (1 = the caller
    // nearest to the call).
    static int reverseImage(int level);
    // The statistics rows of the called list with its counts, in the order
    // the table shows them (deepest first). Exposed for tests.
    static QStringList statisticsRows(const QStringList &called, const std::vector<std::array<int, 11>> &counts,
                                      int columns);

private:
    bool parseFile(const QString &file, CodeTreeNode *current, int currentLevel, int includeDepth);
    bool buildCallTree();
    bool expandCallsTo(CodeTreeNode *definition);
    void moveIncludesToRoot();
    void countDepths();
    CodeTreeNode *addCallTreeNode(CodeTreeNode *parent, const QString &caption, int image, int level);
    void removeCallTreeNode(CodeTreeNode *node);
    bool fail();
    void progress(const QString &step);
    QString findInclude(const QString &name) const;

    Progress m_progress;
    QString m_sourceDir;
    QString m_libraryDir;
    QStringList m_visitedIncludes;
    QSet<QString> m_procedureNames;
    QStringList m_called; // sorted, no duplicates
    std::vector<std::array<int, 11>> m_depthCounts; // row per called name, columns 1..10
    bool m_interruptPresent = false;
    QString m_error;
    int m_nodeCount = 0;
    // Per node of the call tree being parsed: which captions its children
    // have (bit 1: a call, bit 2: anything else), so a line's words are
    // tested without walking the children.
    QHash<const CodeTreeNode *, QHash<QString, int>> m_childCaptions;
};

} // namespace zorvo
