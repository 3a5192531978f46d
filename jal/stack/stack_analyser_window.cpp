/*
 * Shows the results of a stack analysis in a child window: five tree pages filled from the
 * analyser's models and one text page with the depth table. analyseFile runs the analysis
 * synchronously, then copies each model into its tree widget, so the widgets are snapshots that
 * must be refilled after a model changes. The Reverse and Delete menu actions change the
 * analyser's reverse model and bring its tree into step. The tab order is shared knowledge:
 * expandToLevel and updateMenu both choose by page index. installStackAnalyser connects the window
 * to the child factory, the document opener and the editor menu.
 */
#include "jal/stack/stack_analyser_window.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>

#include "editor/keys/editor_menu.h"
#include "platform/dialog_service.h"
#include "shell/child/child_factory.h"
#include "shell/data/shared_services.h"
#include "shell/data/tree_image_list.h"
#include "shell/opening/open_document.h"

namespace zorvo {

const QString StackAnalyserWindow::Caption = QStringLiteral("Zorvo Stack Parsing (experimental) V1.0");

namespace {

// The tree has no parent here; it gets its owner when the caller puts it into a tab or layout.
QTreeWidget *makeTree(const QString &name)
{
    auto *tree = new QTreeWidget;
    tree->setObjectName(name);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    // With equal row heights Qt need not measure each row, which counts for a call tree that may
    // hold up to 200000 nodes. It requires that rows really are equally high.
    tree->setUniformRowHeights(true);
    return tree;
}

} // namespace

StackAnalyserWindow::StackAnalyserWindow(QWidget *parent)
    : ChildWindow(parent)
{
    setObjectName(QStringLiteral("Form_stack_parsing"));
    childType = ctStackAnalyzer;
    kind = ItemKind::StackAnalyzer;
    setWindowTitle(Caption);
    resize(520, 560);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *levelPanel = new QWidget;
    levelPanel->setObjectName(QStringLiteral("levelPanel"));
    auto *levelLayout = new QHBoxLayout(levelPanel);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    levelLayout->addWidget(new QLabel(QStringLiteral("level")));
    levelSpin = new QSpinBox;
    levelSpin->setObjectName(QStringLiteral("levelSpin"));
    // The full int range is harmless, since expandToLevel only compares with it: zero and negative
    // levels close the whole tree, and a level beyond the depth opens all of it.
    levelSpin->setRange(INT_MIN, INT_MAX);
    levelLayout->addWidget(levelSpin);
    levelLayout->addStretch();
    layout->addWidget(levelPanel);

    progressPanel = new QLabel;
    progressPanel->setObjectName(QStringLiteral("progressPanel"));
    progressPanel->setFrameShape(QFrame::Panel);
    progressPanel->setFrameShadow(QFrame::Raised);
    progressPanel->hide();
    layout->addWidget(progressPanel);

    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("pages"));
    procedureTree = makeTree(QStringLiteral("procedureTree"));
    variableTree = makeTree(QStringLiteral("variableTree"));
    constantTree = makeTree(QStringLiteral("constantTree"));
    allTree = makeTree(QStringLiteral("allTree"));
    reverseTree = makeTree(QStringLiteral("reverseTree"));
    pages->addTab(procedureTree, QStringLiteral("Procedures"));
    pages->addTab(variableTree, QStringLiteral("Glob Vars"));
    pages->addTab(constantTree, QStringLiteral("Constants"));

    auto *allPage = new QWidget;
    auto *allLayout = new QVBoxLayout(allPage);
    allLayout->setContentsMargins(0, 0, 0, 0);
    auto *toolBar = new QToolBar;
    toolBar->setObjectName(QStringLiteral("categoryBar"));
    const char *buttonNames[] = {"PP", "PL", "V", "C", "MD"};
    const char *buttonTips[] = {"Procedures Public", "Procedures Private", "Variables Public", "Constants Public",
                                "Macro Definitions"};
    // The index i is also the position of the category below a file node in the All tree, as
    // showCategories pairs button c with child c. The names, the tips and the model's category
    // order must therefore change together.
    for (int i = 0; i < 5; ++i) {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("categoryButton") + QString::number(i));
        b->setText(QString::fromLatin1(buttonNames[i]));
        b->setToolTip(QString::fromLatin1(buttonTips[i]));
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this] { showCategories(); });
        toolBar->addWidget(b);
        categoryButtons[size_t(i)] = b;
    }
    allLayout->addWidget(toolBar);
    allLayout->addWidget(allTree);
    pages->addTab(allPage, QStringLiteral("All"));
    pages->addTab(reverseTree, QStringLiteral("Reverse"));

    statisticsText = new QPlainTextEdit;
    statisticsText->setObjectName(QStringLiteral("statisticsText"));
    statisticsText->setReadOnly(true);
    statisticsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    statisticsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    statisticsText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pages->addTab(statisticsText, QStringLiteral("Statistics"));
    layout->addWidget(pages, 1);
    setWidget(body);

    // One menu serves two trees; updateMenu enables the action that fits the current page just
    // before the menu opens.
    treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("treeMenu"));
    deleteAction = treeMenu->addAction(QStringLiteral("Delete"));
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    reverseAction = treeMenu->addAction(QStringLiteral("Reverse"));
    reverseAction->setObjectName(QStringLiteral("reverseAction"));
    connect(deleteAction, &QAction::triggered, this, [this] { deleteSelected(); });
    connect(reverseAction, &QAction::triggered, this, [this] { reverseSelected(); });
    for (QTreeWidget *tree : {procedureTree, reverseTree}) {
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &at) {
            // The actions work on the current item, so the item under the mouse is made current
            // first. A click on empty space leaves the earlier current item in place, and the
            // actions then apply to that one.
            if (QTreeWidgetItem *item = tree->itemAt(at))
                tree->setCurrentItem(item);
            updateMenu();
            // For a scroll area the requested position is in viewport coordinates, so it is mapped
            // through the viewport and not the tree itself.
            treeMenu->exec(tree->viewport()->mapToGlobal(at));
        });
    }
    connect(levelSpin, &QSpinBox::valueChanged, this, [this](int level) { expandToLevel(level); });

    m_analyser.setProgress([this](const QString &step) { showProgress(step); });
}

void StackAnalyserWindow::showProgress(const QString &step)
{
    // The analysis runs on the main thread: the panel is painted at once,
    // but not for every one of many thousand steps.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Steps arriving within 100 ms of the last painted one are dropped, not queued: after a paint
    // at 0 ms, steps at 40 and 99 ms are lost and one at 100 ms is shown.
    if (now - m_lastProgressPaint < 100)
        return;
    m_lastProgressPaint = now;
    progressPanel->setText(step);
    if (progressPanel->isVisible())
        progressPanel->repaint();
}

// Also called again for a window that already shows results; the file name, trees and statistics
// are then replaced.
void StackAnalyserWindow::analyseFile(const QString &mainFile)
{
    m_analysedFile = mainFile;
    const QFileInfo info(mainFile);
    // completeBaseName cuts only the last suffix, so /p/main.v2.jal gives /p/main.v2.stack.
    setFileName(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".stack"));
    fileExt = QStringLiteral("stack");

    progressPanel->setText(QStringLiteral("parsing ") + mainFile);
    progressPanel->show();
    // analyse blocks the event loop, so an ordinary update would not appear before the work is
    // over.
    progressPanel->repaint();
    // Makes the first step of this run pass the 100 ms limit even when the previous run has just
    // ended.
    m_lastProgressPaint = 0;
    const bool ok = m_analyser.analyse(mainFile, jalLibPath);
    progressPanel->hide();

    // The trees are filled whether or not the analysis succeeded, because after a stop at a bound
    // they hold what was built so far. The error message follows once the partial result is in
    // place.
    showModel(m_analyser.procedures, procedureTree);
    showModel(m_analyser.variables, variableTree);
    showModel(m_analyser.constants, constantTree);
    showModel(m_analyser.all, allTree);
    showModel(m_analyser.reverse, reverseTree);
    statisticsText->setPlainText(m_analyser.statistics);
    if (!ok)
        DialogService::showMessage(m_analyser.error(), this);
}

// Replaces the tree's content with a copy of the model. It walks with its own stack instead of
// recursion, since the call tree may be thousands of levels deep. Items are built outside the
// widget and handed over at the end, which spares the view a notification for every node; the tree
// then owns them.
void StackAnalyserWindow::showModel(const CodeTreeModel &model, QTreeWidget *tree)
{
    tree->setUpdatesEnabled(false);
    tree->clear();
    std::vector<std::pair<const CodeTreeNode *, QTreeWidgetItem *>> todo;
    QList<QTreeWidgetItem *> tops;
    for (int i = 0; i < model.topLevelCount(); ++i) {
        auto *item = new QTreeWidgetItem(QStringList{model.topLevel(i)->caption});
        item->setIcon(0, treeIcon(model.topLevel(i)->imageIndex));
        tops << item;
        todo.push_back({model.topLevel(i), item});
    }
    while (!todo.empty()) {
        auto [node, item] = todo.back();
        todo.pop_back();
        QList<QTreeWidgetItem *> children;
        for (int i = 0; i < node->childCount(); ++i) {
            auto *child = new QTreeWidgetItem(QStringList{node->child(i)->caption});
            child->setIcon(0, treeIcon(node->child(i)->imageIndex));
            children << child;
            todo.push_back({node->child(i), child});
        }
        item->addChildren(children);
    }
    tree->addTopLevelItems(tops);
    // An item can be expanded only once it belongs to a tree, so this follows addTopLevelItems.
    // Only top-level nodes take their state from the model; deeper ones start closed.
    for (int i = 0; i < model.topLevelCount(); ++i)
        tops[i]->setExpanded(model.topLevel(i)->expanded);
    tree->setUpdatesEnabled(true);
}

// Affects the current page only; the other trees keep their state until the level changes while
// they are in front.
void StackAnalyserWindow::expandToLevel(int level)
{
    // Must follow the order in which the constructor adds the tabs.
    QTreeWidget *trees[] = {procedureTree, variableTree, constantTree, allTree, reverseTree};
    const int page = pages->currentIndex();
    if (page < 0 || page >= 5)
        return; // the statistics have no tree
    QTreeWidget *tree = trees[page];
    tree->setUpdatesEnabled(false);
    std::vector<std::pair<QTreeWidgetItem *, int>> todo;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        todo.push_back({tree->topLevelItem(i), 0});
    while (!todo.empty()) {
        auto [item, itemLevel] = todo.back();
        todo.pop_back();
        // Top-level items have level 0. With level 2, items at levels 0 and 1 are opened and those
        // from 2 down are closed, so three layers are visible.
        item->setExpanded(itemLevel < level);
        for (int i = item->childCount() - 1; i >= 0; --i)
            todo.push_back({item->child(i), itemLevel + 1});
    }
    tree->setUpdatesEnabled(true);
}

void StackAnalyserWindow::updateMenu()
{
    deleteAction->setEnabled(false);
    reverseAction->setEnabled(false);
    if (pages->currentIndex() == ReversePage) {
        QTreeWidgetItem *item = reverseTree->currentItem();
        // Only a whole reverse result can be deleted, not a single caller within its chains.
        deleteAction->setEnabled(item && !item->parent());
    }
    if (pages->currentIndex() == ProceduresPage)
        reverseAction->setEnabled(true);
}

// Passes the caption of the current item to the analyser and rebuilds the whole reverse tree, so
// nodes the user opened there by hand fall back to the model's state. If the node limit was hit,
// the shortened chains are still shown before the message.
void StackAnalyserWindow::reverseSelected()
{
    QTreeWidgetItem *item = procedureTree->currentItem();
    if (!item)
        return;
    const bool ok = m_analyser.Reverse(item->text(0));
    showModel(m_analyser.reverse, reverseTree);
    if (!ok)
        DialogService::showMessage(StackAnalyser::TooLargeMessage, this);
}

void StackAnalyserWindow::deleteSelected()
{
    QTreeWidgetItem *item = reverseTree->currentItem();
    if (!item || item->parent())
        return;
    // The widget index is valid for the model because showModel adds the top-level items in model
    // order and both sides lose the same entry here. Deleting the item also takes it out of the
    // tree.
    if (m_analyser.deleteReverse(reverseTree->indexOfTopLevelItem(item)))
        delete item;
}

void StackAnalyserWindow::showCategories()
{
    for (int i = 0; i < allTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *file = allTree->topLevelItem(i);
        file->setExpanded(true);
        for (int c = 0; c < file->childCount(); ++c) {
            QTreeWidgetItem *category = file->child(c);
            // Children past the fifth have no button and stay closed; the test on c also keeps the
            // array access in range.
            category->setExpanded(c < 5 && categoryButtons[size_t(c)]->isChecked());
            for (int k = 0; k < category->childCount(); ++k)
                category->child(k)->setExpanded(false);
        }
    }
}

void StackAnalyserWindow::childCommand(const ChildMessage &message)
{
    if (message.msg == WM_CHILDCOMMAND && message.code == ccReloadKeepLine) {
        // Asked again from the program's editor: the open main program is
        // analysed anew (it may have changed since) and the window comes to
        // the front.
        ChildWindow *main = findMainFileEditor(ItemKind::JalMain);
        // Without an open main program the file of the last analysis is used again; if there is
        // none either, the window is only brought to the front.
        const QString file = main ? main->fileName : m_analysedFile;
        if (!file.isEmpty())
            analyseFile(file);
        if (QMdiArea *area = mdiArea())
            area->setActiveSubWindow(this);
        raise();
        return;
    }
    ChildWindow::childCommand(message);
}

// Has to run before a stack analyser window is requested through the factory or the hooks.
void installStackAnalyser()
{
    ChildFactoryRegistry::registerFactory(ItemKind::StackAnalyzer, [](QWidget *parent) -> ChildWindow * {
        return new StackAnalyserWindow(parent);
    });
    DocumentOpenHooks::analyseStack = [](ChildWindow *window, const QString &mainSource) {
        // A window of another class gives null from the cast and is ignored.
        if (auto *w = qobject_cast<StackAnalyserWindow *>(window))
            w->analyseFile(mainSource);
    };
    editorMenuHooks().analyseStack = [](CodeEditorWindow *form) { openWithExtension(form, QStringLiteral(".stack")); };
}

} // namespace zorvo
