// A click on a document-tree item whose file is open shows that file's tab
// but leaves the keyboard with the tree: Delete, Insert or Ctrl+C typed next
// act on the tree, never on the text of the document brought to the front.
#include <QPlainTextEdit>

#include "shell/main_window/menu_names.h"

#include "tests/shell/open_workbench_test.h"

using namespace zorvo;

namespace {

class EditChild : public ChildWindow
{
public:
    explicit EditChild(QWidget *parent = nullptr) : ChildWindow(parent)
    {
        childType = ctCodeEditor;
        edit = new QPlainTextEdit;
        setWidget(edit);
        setFocusProxy(edit);
    }
    QPlainTextEdit *edit = nullptr;
};

class QaTreeClickFocus : public openwb::WorkbenchTest
{
};

TEST_F(QaTreeClickFocus, TheTreeKeepsTheKeyboardAfterAClickOnAnOpenDocument)
{
    ChildFactoryRegistry::setDefaultFactory([](QWidget *parent) -> ChildWindow * { return new EditChild(parent); });
    const QString a = makeFile(QStringLiteral("a.txt"), "alpha\n");
    const QString b = makeFile(QStringLiteral("b.txt"), "beta\n");
    openwb::Workbench wb(iniPath());
    TreeNode *na = wb.addNode(a, ItemKind::AsciiEditor);
    wb.opener()->openDocument(a, ItemKind::AsciiEditor, 0, false);
    wb.opener()->openDocument(b, ItemKind::AsciiEditor, 0, false);
    ASSERT_EQ(wb.tabCount(), 2);
    auto *docA = static_cast<EditChild *>(wb.w->childAtTab(0));

    TreeFileRoot *tree = wb.docTree->tree();
    tree->setFocus();
    QCoreApplication::processEvents();
    if (!tree->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->nodeRect(na).center());
    QCoreApplication::processEvents();

    EXPECT_EQ(wb.w->tabStrip()->currentIndex(), 0); // a's tab is shown
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_FALSE(docA->edit->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_TRUE(docA->edit->toPlainText().isEmpty()) << docA->edit->toPlainText().toStdString();
}

// An item opened from the tree (double click or Enter; new or already open)
// hands the keyboard to its window: what is typed next goes into the
// document, and Ctrl+W there is not the tree's "Fast WebSite".
TEST_F(QaTreeClickFocus, TheOpenedDocumentTakesTheKeyboard)
{
    ChildFactoryRegistry::setDefaultFactory([](QWidget *parent) -> ChildWindow * { return new EditChild(parent); });
    const QString a = makeFile(QStringLiteral("a.txt"), "");
    const QString b = makeFile(QStringLiteral("b.txt"), "");
    openwb::Workbench wb(iniPath());
    TreeNode *na = wb.addNode(a, ItemKind::AsciiEditor);
    TreeNode *nb = wb.addNode(b, ItemKind::AsciiEditor);
    TreeFileRoot *tree = wb.docTree->tree();
    int sites = 0;
    QObject::connect(wb.docTree, &DocumentTreeWindow::webSiteRequested, [&sites] { ++sites; });
    tree->setFocus();
    QCoreApplication::processEvents();
    if (!tree->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";

    const struct {
        const char *what;
        TreeNode *node;
        bool doubleClick;
    } cases[] = {
        {"double click on a closed item", na, true},
        {"Enter on a closed item", nb, false},
        {"double click on an open item", na, true},
        {"Enter on an open item", nb, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tree->selectNode(c.node);
        tree->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(tree->hasFocus());
        if (c.doubleClick) {
            const QPoint at = tree->nodeRect(c.node).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::keyClick(tree, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        const QString file = wb.docTree->NodeData(c.node).TG;
        QPointer<ChildWindow> doc = findChildByFileName(file);
        QPointer<QPlainTextEdit> edit = doc ? doc->findChild<QPlainTextEdit *>() : nullptr;
        ASSERT_FALSE(edit.isNull());
        EXPECT_EQ(wb.w->activeChild(), doc);
        EXPECT_TRUE(edit->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_TRUE(edit->toPlainText().contains(u'x')) << edit->toPlainText().toStdString();
    }
    EXPECT_EQ(wb.tabCount(), 2);
    // Ctrl+W in the document is not the tree's; nothing is written beside it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(sites, 0);
}

// A document opened with File > New/Open takes the keyboard from the tree,
// whether it is new or was open already.
TEST_F(QaTreeClickFocus, ADocumentOpenedFromTheFileMenuTakesTheKeyboard)
{
    ChildFactoryRegistry::setDefaultFactory([](QWidget *parent) -> ChildWindow * { return new EditChild(parent); });
    const QString a = makeFile(QStringLiteral("a.txt"), "");
    const QString b = makeFile(QStringLiteral("b.txt"), "");
    QString chosen;
    DocumentOpenHooks::chooseOpenFile = [&](QWidget *, const QString &, const QString &) { return chosen; };
    openwb::Workbench wb(iniPath());
    TreeFileRoot *tree = wb.docTree->tree();
    for (const QString &file : {a, b, a}) {
        SCOPED_TRACE(file.toStdString());
        tree->setFocus();
        QCoreApplication::processEvents();
        if (!tree->hasFocus())
            GTEST_SKIP() << "no keyboard focus on this platform";
        chosen = file;
        wb.w->menuItem(QLatin1String(MenuNames::openAction))->trigger();
        QCoreApplication::processEvents();
        QPointer<ChildWindow> doc = findChildByFileName(file);
        QPointer<QPlainTextEdit> edit = doc ? doc->findChild<QPlainTextEdit *>() : nullptr;
        ASSERT_FALSE(edit.isNull());
        EXPECT_EQ(wb.w->activeChild(), doc);
        EXPECT_TRUE(edit->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y);
        EXPECT_TRUE(edit->toPlainText().contains(u'y')) << edit->toPlainText().toStdString();
    }
}

} // namespace
