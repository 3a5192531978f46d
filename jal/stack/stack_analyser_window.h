#pragma once
// The stack analyser's document window (item kind 23, one at a time): the
// call tree, the global variables, the constants, everything per file, the
// caller chains asked for with Reverse, and the depth statistics, each on a
// page of its own. The analysis itself is StackAnalyser's.
#include "jal/stack/stack_analyser.h"
#include "shell/child/child_window.h"

#include <array>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace zorvo {

class StackAnalyserWindow : public ChildWindow
{
    Q_OBJECT
public:
    static const QString Caption; // "Zorvo Stack Parsing (experimental) V1.0"

    explicit StackAnalyserWindow(QWidget *parent = nullptr);

    // Analyses a JAL main program (its includes from its folder, then from
    // the JAL library folder) and shows the result. The document is the
    // program's ".stack" name, so opening the program itself never finds
    // this window.
    void analyseFile(const QString &mainFile);
    QString analysedFile() const { return m_analysedFile; }

    // Page order: Procedures, Glob Vars, Constants, All, Reverse, Statistics.
    enum Page { ProceduresPage, VariablesPage, ConstantsPage, AllPage, ReversePage, StatisticsPage };

    QTabWidget *pages = nullptr;
    QSpinBox *levelSpin = nullptr;
    QLabel *progressPanel = nullptr;
    QTreeWidget *procedureTree = nullptr;
    QTreeWidget *variableTree = nullptr;
    QTreeWidget *constantTree = nullptr;
    QTreeWidget *allTree = nullptr;
    QTreeWidget *reverseTree = nullptr;
    QPlainTextEdit *statisticsText = nullptr;
    // PP, PL, V, C, MD: which categories of the "All" page stay open.
    std::array<QToolButton *, 5> categoryButtons{};
    QMenu *treeMenu = nullptr;
    QAction *deleteAction = nullptr;
    QAction *reverseAction = nullptr;

    const StackAnalyser &analyser() const { return m_analyser; }

    // The level spin: in the active page's tree every node above `level` is
    // expanded, every other one collapsed.
    void expandToLevel(int level);
    // The pop-up's items as they are when it opens.
    void updateMenu();
    // Reverse on the selected call-tree node; Delete of the selected
    // top-level node of the reverse tree.
    void reverseSelected();
    void deleteSelected();
    // The "All" page's buttons: files open, a category open when its button is down.
    void showCategories();

    // A second request for the analysis of the same program re-runs it.
    void childCommand(const ChildMessage &message) override;

private:
    void showModel(const CodeTreeModel &model, QTreeWidget *tree);
    void showAll();
    void showProgress(const QString &step);

    StackAnalyser m_analyser;
    QString m_analysedFile;
    qint64 m_lastProgressPaint = 0;
};

// Registers the window for kind 23, the opener's hand-over and the code
// editor's "Analyse Stack".
void installStackAnalyser();

} // namespace zorvo
