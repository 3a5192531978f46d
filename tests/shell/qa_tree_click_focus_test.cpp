// A click on a document-tree item whose file is open shows that file's tab
// but leaves the keyboard with the tree: Delete, Insert or Ctrl+C typed next
// act on the tree, never on the text of the document brought to the front.
#include <QPlainTextEdit>

#include "tests/shell/open_workbench_test.h"

namespace {

class EditChild : public ChildWindow
{
public:
    explicit EditChild(QWidget *parent = nullptr) : ChildWindow(parent)
    {
        ChildType = ctCodeEditor;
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
    TreeNode *na = wb.addNode(a, 2);
    wb.opener()->OpenDocument(a, 2, 0, false);
    wb.opener()->OpenDocument(b, 2, 0, false);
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

} // namespace
