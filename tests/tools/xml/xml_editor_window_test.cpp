// The XML editor window as the user reaches it: opened from the document
// tree, the element tree built by the check boxes, names picked, the text
// edited, saved and closed, its state kept in the settings file.
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QSplitter>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include "platform/ini_file.h"
#include "tests/shell/open_workbench_test.h"
#include "tools/xml/xml_editor_window.h"
#include "tools/xml/xml_element_model.h"

using namespace zorvo;

using namespace openwb;

namespace {

// Drives a real editor window inside a Workbench by mouse, keys and commands, and checks its
// trees, its text and the files on disk. Tests that need a window mostly get it through open(),
// change it with click(), clickName() or sendChildCommand(), and read the result back from the
// window's own widgets. These steps are followed by processEvents(), so that queued work is done
// before the next check. The settings file, the DialogService queues and the clipboard are state
// shared with the window, so a test sets or clears them before it relies on them.
class XmlEditorTest : public WorkbenchTest
{
protected:
    void SetUp() override
    {
        WorkbenchTest::SetUp();
        // Comes after the base set-up and before the test body builds its Workbench.
        installXmlEditor();
    }
    XmlEditorWindow *open(Workbench &wb, const QString &file)
    {
        // The cast gives null both when nothing was opened and when the window is of another
        // class, so callers assert the result before using it.
        auto *w = qobject_cast<XmlEditorWindow *>(wb.opener()->openDocument(file, ItemKind::XmlEditor, 0, false));
        QCoreApplication::processEvents();
        return w;
    }
    static void click(QCheckBox *box)
    {
        // Aims at the indicator near the left edge. The centre of a check box that the layout made
        // wider than its label can lie outside the part that takes clicks.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCoreApplication::processEvents();
    }
    static QTreeWidgetItem *nameItem(XmlEditorWindow *w, const QString &name)
    {
        // Without the recursive flag only top-level items are searched; a name that is missing
        // gives null.
        const auto items = w->nameTree->findItems(name, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.first();
    }
    static void clickName(XmlEditorWindow *w, const QString &name)
    {
        QTreeWidgetItem *item = nameItem(w, name);
        // ASSERT_NE leaves only this helper, which is why it returns void. The calling test goes
        // on after the failure and reports its own checks as well.
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Scrolling has to come before the rectangle is asked for: visualItemRect() is in viewport
        // coordinates, and a row out of sight would put the click outside the viewport.
        w->nameTree->scrollToItem(item);
        const QRect r = w->nameTree->visualItemRect(item);
        QTest::mouseClick(w->nameTree->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }
    // Walks depth first, each parent before its children, into one flat list. A position in the
    // list thus stands for a place in the tree: [1] is the first child of the top node.
    static QStringList captions(const QAbstractItemModel *m, const QModelIndex &parent = {})
    {
        QStringList out;
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            out << i.data().toString();
            out << captions(m, i);
        }
        return out;
    }
    QString copyOf(const QString &source, const QString &name)
    {
        const QString target = path(name);
        QFile::copy(source, target);
        // QFile::copy() carries over the permissions of the source, and the files under /usr/share
        // are read-only for ordinary users. The editor could not save the copy without this.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
};

// Gives the count as xmllint prints it, without the line end. When the program fails or runs
// longer than a minute the text may be empty, which toInt() turns into 0, so callers that compare
// with a filled tree fail instead of passing.
QString xmllintCount(const QString &file, const QString &expr)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expr, file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST_F(XmlEditorTest, OpensFromTheTreeWithTheFileAsHighlightedText)
{
    const QString file = makeFile("data/catalog.xml", testsupport::readAll(testsupport::fixture("xml/escaping.xml")));
    Workbench wb(iniPath());
    wb.addNode(file, ItemKind::XmlEditor);
    // Return on the tree node takes the user's way in; the window is then looked up as the active
    // one, since no pointer to it is handed back here.
    wb.pressOnTree(Qt::Key_Return);
    auto *w = qobject_cast<XmlEditorWindow *>(wb.w->mdiArea()->activeSubWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->childType, ctXmlEditor);
    EXPECT_EQ(w->kind, ItemKind::XmlEditor);
    EXPECT_EQ(w->windowTitle(), "catalog.xml  (" + file + ")");
    // Shown with the file's last line end, so the caret reaches the line after it.
    EXPECT_EQ(w->textEdit->text().toUtf8(), testsupport::readAll(file));
    ASSERT_NE(w->textEdit->lexer(), nullptr);
    EXPECT_STREQ(w->textEdit->lexer()->language(), "XML");
    EXPECT_FALSE(w->textEdit->isModified());
    // The panel is there from the start; the trees wait for a check box.
    EXPECT_TRUE(w->treePanel->isVisible());
    EXPECT_EQ(w->elementModel->nodeCount(), 0);

    // What the window offers the main window's menus: the Edit items only
    // while the text can carry them out.
    CommandSet set;
    // Emptied first because code 35 is expected to be off here, and on further down once the
    // clipboard holds text.
    QGuiApplication::clipboard()->clear();
    // The same set is passed to each getCommands() call, so the window must switch codes off as
    // well as on: 31 is off at first, on after the cut and off again after the undo.
    w->getCommands(set);
    for (int code : {1, 2, 4, 5, 6, 7, 13, 39})
        EXPECT_TRUE(set.test(size_t(code))) << code;
    for (int code : {12, 14, 15, 16, 18, 19, 31, 32, 33, 34, 35, 37, 38, 40, 41, 42, 92, 101, 102, 103})
        EXPECT_FALSE(set.test(size_t(code))) << code;
    QGuiApplication::clipboard()->setText(QStringLiteral("<b/>"));
    w->textEdit->selectAll();
    // Cutting everything leaves an empty text with one step to undo and no selection, which is the
    // state the next two loops describe.
    w->textEdit->cut();
    w->getCommands(set);
    for (int code : {31, 35})
        EXPECT_TRUE(set.test(size_t(code))) << code;
    for (int code : {32, 33, 34, 39})
        EXPECT_FALSE(set.test(size_t(code))) << code;
    // Takes back the only change, so the text is whole again and the undo history is at its start;
    // selecting it all then brings back the codes that need a selection.
    w->textEdit->undo();
    w->textEdit->selectAll();
    w->getCommands(set);
    for (int code : {32, 33, 34, 35, 39})
        EXPECT_TRUE(set.test(size_t(code))) << code;
    EXPECT_FALSE(set.test(31)) << "nothing left to undo";
    // The clipboard belongs to the application and not to the fixture, so its text would still be
    // there for the tests that follow.
    QGuiApplication::clipboard()->clear();
}

// Flips one check box at a time and compares the tree after each build: 8 nodes with attributes,
// the same 8 with unescaped texts, then 6 once the attribute nodes "id" and "note" are gone.
TEST_F(XmlEditorTest, CheckBoxesRebuildFromTheFileWithEscapingAndAttributes)
{
    const QString file = makeFile("catalog.xml", testsupport::readAll(testsupport::fixture("xml/escaping.xml")));
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);

    click(w->attributesCheck); // attributes on, unescaped off
    // Attribute nodes stand before the child elements of their element: "id" and "note" come right
    // after "entry" and before its two "name" children.
    EXPECT_EQ(captions(w->elementModel), (QStringList{"catalog", "title = a &amp; b", "entry = Text here", "id = e1",
                                                      "note = x = y", "name = first", "name = second &#38; third",
                                                      "empty"}));
    EXPECT_TRUE(w->elementTree->isExpanded(w->elementModel->index(0, 0)));
    click(w->unescapedCheck); // both on
    // In the flat list [1] is "title" and [6] the second "name", the two captions whose stored
    // text holds a reference.
    EXPECT_EQ(captions(w->elementModel)[1], "title = a & b");
    EXPECT_EQ(captions(w->elementModel)[6], "name = second & third");
    click(w->attributesCheck); // attributes off again
    EXPECT_EQ(w->elementModel->nodeCount(), 6);

    // The names, sorted, in both lists.
    QStringList listed;
    for (int i = 0; i < w->nameList->count(); ++i)
        listed << w->nameList->item(i)->text();
    // "name" is listed once though two elements bear it, and the root "catalog" is not listed at
    // all.
    EXPECT_EQ(listed, (QStringList{"empty", "entry", "name", "title"}));
    EXPECT_EQ(w->nameTree->topLevelItemCount(), 4);

    // Picking "name" selects both of its elements and hands the keyboard to the tree.
    clickName(w, "name");
    // selectedIndexes() counts one index for each row and column; the tree shows one column, so 2
    // means two rows.
    EXPECT_EQ(w->elementTree->selectionModel()->selectedIndexes().size(), 2);
    EXPECT_TRUE(w->elementTree->hasFocus());
    // The tree is the file on disk, not the unsaved text.
    w->textEdit->setText("<other/>");
    click(w->unescapedCheck);
    EXPECT_EQ(w->elementModel->nodeCount(), 6);
    // Clears the mark left by setText(), since closing a window with changes asks whether to save
    // them.
    w->textEdit->setModified(false);
}

// The file is overwritten beneath an open window that already shows a good tree. Each click on a
// check box reads it again, must fail with one message, and must leave names and nodes alone.
TEST_F(XmlEditorTest, BrokenFilesLeaveTheTreesAsTheyWereAndSayWhere)
{
    const QString file = makeFile("catalog.xml", testsupport::readAll(testsupport::fixture("xml/escaping.xml")));
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    click(w->attributesCheck);
    const QStringList before = captions(w->elementModel);
    ASSERT_EQ(before.size(), 8);

    for (const char *broken : {"xml/no_root.xml", "xml/truncated.xml"}) {
        testsupport::writeAll(file, testsupport::readAll(testsupport::fixture(broken)));
        // Cleared in each round, so that the count of 1 covers this click alone and not the
        // message of the round before.
        DialogService::clearMessages();
        // The first round switches unescaped on and the second switches it off again, so both
        // states of the check box are tried with a file that can't be read.
        click(w->unescapedCheck);
        ASSERT_EQ(DialogService::messages().size(), 1) << broken;
        EXPECT_TRUE(DialogService::messages().first().contains(QRegularExpression("line \\d+, column \\d+: ")))
            << DialogService::messages().first().toStdString();
        EXPECT_EQ(w->nameList->count(), 4) << broken;
        EXPECT_EQ(w->elementModel->nodeCount(), 8) << broken;
    }
    // Compares the texts and not just their number: a tree rebuilt with unescaped texts would also
    // have 8 nodes, but with "title = a & b".
    EXPECT_EQ(captions(w->elementModel), before);
}

TEST_F(XmlEditorTest, RealRegistriesGiveXmllintsCountsAndNameSelections)
{
    const QString vk = QStringLiteral("/usr/share/vulkan/registry/vk.xml");
    const QString mime = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    if (!QFileInfo::exists(vk) || !QFileInfo::exists(mime) || QStandardPaths::findExecutable("xmllint").isEmpty())
        GTEST_SKIP() << "needs libvulkan-dev, shared-mime-info and libxml2-utils (scripts/install-deps.sh)";
    Workbench wb(iniPath());
    {
        XmlEditorWindow *w = open(wb, vk);
        ASSERT_NE(w, nullptr);
        click(w->attributesCheck);
        // The second expression counts the attributes of the elements below the root. The root's
        // own attributes are left out because they get no node in the tree.
        EXPECT_EQ(w->elementModel->nodeCount(), xmllintCount(vk, "count(//*)").toInt()
                                                    + xmllintCount(vk, "count(/*//*/@*)").toInt());
        // Unlike the node count, this number and the three below are written out and not asked of
        // xmllint, so they depend on the element names in the installed registry.
        EXPECT_EQ(w->nameList->count(), 31);
        // The items are sorted by name, but each keeps under UserRole the number of its name in
        // the order the reader met it, counted from 0.
        EXPECT_EQ(nameItem(w, "comment")->data(0, Qt::UserRole).toInt(), 0);
        EXPECT_EQ(nameItem(w, "platforms")->data(0, Qt::UserRole).toInt(), 1);
        EXPECT_EQ(nameItem(w, "platform")->data(0, Qt::UserRole).toInt(), 2);
        // The first node is at the top.
        EXPECT_EQ(w->elementTree->indexAt(QPoint(5, 2)), w->elementModel->index(0, 0));
        w->close();
    }
    XmlEditorWindow *w = open(wb, mime);
    ASSERT_NE(w, nullptr);
    // Either check box starts a build. With only this one on there are no attribute nodes, so the
    // elements alone make up the count.
    click(w->unescapedCheck);
    EXPECT_EQ(w->elementModel->nodeCount(), xmllintCount(mime, "count(//*)").toInt());
    clickName(w, "glob");
    // local-name() is needed because the file declares a default namespace, and in XPath a plain
    // //glob matches only elements in no namespace.
    EXPECT_EQ(w->elementTree->selectionModel()->selectedIndexes().size(),
              xmllintCount(mime, "count(//*[local-name()=\"glob\"])").toInt());
}

TEST_F(XmlEditorTest, SavingWritesOnlyTheEditAndKeepsABackup)
{
    const QString source = QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml");
    if (!QFileInfo::exists(source) || QStandardPaths::findExecutable("xmllint").isEmpty())
        GTEST_SKIP() << "needs shared-mime-info and libxml2-utils";
    // Works on a copy, as saving changes the file and puts a backup beside it.
    const QString file = copyOf(source, "mime.xml");
    const QByteArray original = testsupport::readAll(file);
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);

    // Typed into the text: a new comment after the root's start tag.
    const QByteArray anchor = "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">";
    // indexOf() gives -1 for a missing anchor, which makes this one less than the anchor's length.
    // The assertion below then stops the test before anything is typed in the wrong place.
    const qsizetype at = original.indexOf(anchor) + anchor.size();
    ASSERT_GT(at, anchor.size());
    // Scintilla positions count bytes, not characters, so the offset found in the file's bytes can
    // be used for the caret as it is.
    w->textEdit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at));
    w->textEdit->setFocus();
    QTest::keyClicks(w->textEdit, "<!-- Ä & edit -->");
    ASSERT_TRUE(w->textEdit->isModified());

    sendChildCommand(w, ccSave, 0, wb.w.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->textEdit->isModified());
    QByteArray expected = original;
    // The expected file is the original with the typed bytes put in at the same offset. The
    // comment has 17 characters but 18 bytes, since "Ä" takes two in UTF-8.
    expected.insert(at, QString::fromUtf8("<!-- Ä & edit -->").toUtf8());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full when they
    // differ.
    EXPECT_TRUE(testsupport::readAll(file) == expected);
    EXPECT_TRUE(testsupport::readAll(path("mime.xml.bak")) == original);
    // Exit code 0 means that xmllint found the file well formed; a bare "&" is allowed inside a
    // comment.
    EXPECT_EQ(QProcess::execute("xmllint", {"--noout", file}), 0);
}

TEST_F(XmlEditorTest, FilesThatShareTheirBaseNameKeepABackupEach)
{
    // If the backup replaced the extension, all three would share led.bak, which is itself one of
    // the edited files. Adding ".bak" to the whole name gives led.xml.bak, led.xsl.bak and
    // led.bak.bak.
    const QStringList names = {"led.xml", "led.xsl", "led.bak"};
    for (const QString &name : names)
        makeFile(name, "<r>" + name.toUtf8() + "</r>\n");
    Workbench wb(iniPath());
    for (const QString &name : names) {
        XmlEditorWindow *w = open(wb, path(name));
        ASSERT_NE(w, nullptr) << name.toStdString();
        // The UL suffix selects the overload that takes a number; a plain 0 would fit the one
        // taking a pointer just as well and not compile.
        w->textEdit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        w->textEdit->insert("<!-- edited -->");
        sendChildCommand(w, ccSave, 0, wb.w.get());
        QCoreApplication::processEvents();
    }
    // Checked only after all three saves, so that a later save that overwrote an earlier file or
    // backup shows up.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(testsupport::readAll(path(name)), "<!-- edited --><r>" + name.toUtf8() + "</r>\n");
        EXPECT_EQ(testsupport::readAll(path(name + ".bak")), "<r>" + name.toUtf8() + "</r>\n");
    }
}

TEST_F(XmlEditorTest, EditCommandsActOnTheTextAndClosingAsksAboutChanges)
{
    const QString file = makeFile("catalog.xml", "<r>abc</r>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    // Captures w by reference, so after the file is opened again further down the same helper
    // sends to the new window.
    const auto send = [&](int code) {
        sendChildCommand(w, code, 0, wb.w.get());
        QCoreApplication::processEvents();
    };
    send(ccSelectAll);
    EXPECT_EQ(w->textEdit->selectedText(), "<r>abc</r>\n");
    send(ccCopy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<r>abc</r>\n");
    send(ccCut);
    EXPECT_EQ(w->textEdit->text(), "");
    send(ccUndo);
    EXPECT_EQ(w->textEdit->text(), "<r>abc</r>\n");
    // Redo repeats the cut and leaves the text empty while the clipboard still holds the line, so
    // the two pastes that follow give exactly two copies.
    send(ccRedo);
    EXPECT_EQ(w->textEdit->text(), "");
    send(ccPaste);
    send(ccPaste);
    EXPECT_EQ(w->textEdit->text(), "<r>abc</r>\n<r>abc</r>\n");
    // Commands that do nothing here stay silent.
    DialogService::clearMessages();
    send(ccPrintPreview);
    send(ccExport);
    send(ccReloadSettings);
    EXPECT_TRUE(DialogService::messages().isEmpty());

    // Cancel keeps the window, No closes it without writing.
    QPointer<XmlEditorWindow> guard(w);
    // The answer has to be queued before the command is sent, because the question is put and
    // answered while the command runs.
    DialogService::queueAnswer(mrCancel);
    send(ccClose);
    ASSERT_TRUE(guard);
    ASSERT_EQ(DialogService::shown().size(), 1u);
    EXPECT_EQ(DialogService::shown().back().text, "Save the changes to " + file + "?");
    DialogService::queueAnswer(mrNo);
    send(ccClose);
    // Delivers pending deleteLater() requests at once, which processEvents() need not do. Without
    // it the guard could still be set although the window has closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    // The editor held the line twice when it was closed, so a single line shows that No wrote
    // nothing.
    EXPECT_EQ(testsupport::readAll(file), "<r>abc</r>\n");

    // Yes saves before closing.
    w = open(wb, file);
    guard = w;
    // The added comment has no line end of its own, yet the file checked below ends with one:
    // saving completes the last line.
    w->textEdit->append("<!-- x -->");
    DialogService::queueAnswer(mrYes);
    send(ccClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(testsupport::readAll(file), "<r>abc</r>\n<!-- x -->\n");
}

TEST_F(XmlEditorTest, F5SavesAndTheTreePanelIsKeptInTheSettings)
{
    const QString file = makeFile("catalog.xml", "<r>abc</r>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    w->textEdit->append("<!-- y -->");
    // Sent to the name list and not to the text, so the key must work wherever the focus is within
    // the window.
    QTest::keyClick(w->nameList, Qt::Key_F5);
    EXPECT_FALSE(w->textEdit->isModified());
    EXPECT_EQ(testsupport::readAll(file), "<r>abc</r>\n<!-- y -->\n");

    sendChildCommand(w, ccTreePanelWidth, 260, wb.w.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(w->treePanelWidth(), 260);
    // Checked beside treePanelWidth() because the reported width and the real size of the first
    // pane are two things that must agree.
    EXPECT_EQ(w->treeSplitter->sizes().value(0), 260);
    {
        IniFile ini(iniPath());
        w->writeWindowState(ini, "Opened Files", 3);
        // The window's number is the end of the key: number 3 stores its width as edtw3 and its
        // visibility as edtv3, so several windows can share one section.
        EXPECT_EQ(ini.readInteger("Opened Files", "edtw3", 0), 260);
        EXPECT_TRUE(ini.readBool("Opened Files", "edtv3", false));
        // Puts in a width other than the current one, so that reading the state back must really
        // move the splitter from 260 to 150.
        ini.writeInteger("Opened Files", "edtw3", 150);
        bool maximized = false;
        w->readWindowState(ini, "Opened Files", 3, maximized);
    }
    EXPECT_EQ(w->treePanelWidth(), 150);
    EXPECT_EQ(w->treeSplitter->sizes().value(0), 150);
}

TEST_F(XmlEditorTest, TheElementPanelShowsWholeCaptions)
{
    const QString file = makeFile("long.xml", "<catalogue><entry>" + QByteArray(60, 'x')
                                                  + "</entry><entry>short</entry></catalogue>\n");
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    // The checks below want the caption of 68 characters ("entry = " and 60 times "x") to fit into
    // half the splitter, which takes a window of this width.
    w->resize(1000, 600);
    QTest::keyClick(w->textEdit, Qt::Key_F5); // the panel, at its first width
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->treePanelVisible());
    click(w->attributesCheck);
    QCoreApplication::processEvents();
    QTreeView *tree = w->elementTree;
    const QModelIndex entry = tree->model()->index(0, 0, tree->model()->index(0, 0));
    ASSERT_TRUE(entry.data().toString().startsWith("entry = xxx"));
    // The caption's column holds the whole caption ...
    const int captionEnd = tree->indentation() + tree->fontMetrics().horizontalAdvance(entry.data().toString());
    EXPECT_GE(tree->header()->sectionSize(0), captionEnd);
    // ... and the panel opened wide enough to show it, within half the window.
    EXPECT_GE(w->treeSplitter->sizes().value(0), captionEnd);
    EXPECT_LE(w->treeSplitter->sizes().value(0), w->treeSplitter->width() / 2);

    // A width the user set is kept.
    sendChildCommand(w, ccTreePanelWidth, 150, wb.w.get());
    // Builds the tree again while the long caption is still there. A panel that was fitted to its
    // captions on each build would grow past 150 here.
    click(w->attributesCheck);
    EXPECT_EQ(w->treeSplitter->sizes().value(0), 150);
}

// The tree is new after each build: its top rows start at the left edge, even
// when the last tree was scrolled sideways to read a long caption.
TEST_F(XmlEditorTest, TheElementTreeOpensScrolledFullyLeft)
{
    // Deep and wide: twenty levels below each type, and a long text at the bottom.
    QByteArray xml = "<mime-info>";
    for (int type = 0; type < 4; ++type) {
        xml += "<mime-type type=\"application/x-" + QByteArray::number(type) + "\">";
        for (int level = 0; level < 20; ++level)
            xml += "<sub-class-of" + QByteArray::number(level) + ">";
        xml += "<comment>" + QByteArray(120, 'w') + "</comment>";
        // Closes the levels in reverse order, 19 down to 0, so that the elements nest properly.
        for (int level = 19; level >= 0; --level)
            xml += "</sub-class-of" + QByteArray::number(level) + ">";
        xml += "</mime-type>";
    }
    xml += "</mime-info>\n";
    const QString file = makeFile("deep.xml", xml);
    Workbench wb(iniPath());
    XmlEditorWindow *w = open(wb, file);
    ASSERT_NE(w, nullptr);
    w->resize(900, 600);
    QTreeView *tree = w->elementTree;
    QScrollBar *bar = tree->horizontalScrollBar();
    // Returns nothing because the ASSERT macros inside need a void function; a failed one ends
    // this check but not the test.
    const auto expectTopRowsFromTheLeft = [&](const char *when) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        // With nothing to scroll the bar stands at 0 whatever the window does, and the next check
        // would prove nothing.
        ASSERT_GT(bar->maximum(), 0) << "the fixture must need a scroll bar";
        EXPECT_EQ(bar->value(), 0);
        const QModelIndex top = tree->model()->index(0, 0);
        ASSERT_EQ(top.data().toString(), "mime-info");
        const QModelIndex first = tree->model()->index(0, 0, top);
        EXPECT_TRUE(first.data().toString().startsWith("mime-type"));
        // visualRect() is relative to the viewport, so a view scrolled to the right gives rows a
        // negative left edge.
        EXPECT_GE(tree->visualRect(top).left(), 0);
        EXPECT_GE(tree->visualRect(first).left(), 0);
    };

    click(w->attributesCheck);
    expectTopRowsFromTheLeft("first build");

    // The user reads a long caption further right, then builds again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // Makes sure that the view really was scrolled before the next build has to bring it back.
    ASSERT_GT(bar->value(), 0);
    click(w->unescapedCheck);
    expectTopRowsFromTheLeft("built again");
    // A single page and not the far end, followed by a build without attributes, so the return to
    // the left is also tried from a point partway and with a tree of another shape.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    click(w->attributesCheck);
    expectTopRowsFromTheLeft("built without attributes");
}

} // namespace

