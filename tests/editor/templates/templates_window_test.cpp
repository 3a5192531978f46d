// Code templates: the list format, the page layout as numbers, the window
// with one page per language, and insertion into the code editor.
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/highlight/highlighter_settings.h"
#include "editor/templates/template_insertion.h"
#include "editor/templates/template_list.h"
#include "editor/templates/templates_window.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window.h"
#include "shell/main_window/menu_names.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::writeAll;

namespace {

// Checks code templates from list parsing up to typing in a real editor. The plain functions get
// string lists and a fixed six pixels a character, so their results can be worked out by hand. The
// Templates fixture then opens JAL editors in a temporary folder, swaps in test templates and
// drives insertion and the templates window. Settings path, highlighter templates, dialog hooks
// and main window pointer are shared state, so set-up and tear-down must stay paired.
const QStringList EightLines = {"|descriptionLoop", "forever loop", "end loop", "", "-",
                                "|descriptionIf", "if x then", "end if"};

int sixPixels(const QString &s)
{
    return 6 * int(s.size());
}

std::vector<TemplateEntry::Type> types(const QList<TemplateEntry> &entries)
{
    std::vector<TemplateEntry::Type> out;
    for (const TemplateEntry &e : entries)
        out.push_back(e.type);
    return out;
}

} // namespace

TEST(TemplateList, EntriesAndBodies)
{
    const QList<TemplateEntry> entries = parseTemplateEntries(EightLines);
    EXPECT_EQ(types(entries), std::vector<TemplateEntry::Type>({TemplateEntry::Template, TemplateEntry::Separator,
                                                                 TemplateEntry::Template}));
    EXPECT_EQ(entries[0].caption, "Loop");
    EXPECT_EQ(entries[0].lineIndex, 0);
    EXPECT_EQ(entries[2].caption, "If");
    EXPECT_EQ(entries[2].lineIndex, 5);
    EXPECT_EQ(templateBody(EightLines, 0), QStringList({"forever loop", "end loop"}));
    EXPECT_EQ(templateBody(EightLines, 5), QStringList({"if x then", "end if"}));
    EXPECT_EQ(templateInsertionText(templateBody(EightLines, 0), 0, "\n"), "forever loop\nend loop\n");
    // The first line gets no indent because the caret already stands at that column; each later
    // line gets eight spaces, the empty one included.
    EXPECT_EQ(templateInsertionText({"a", "", "b"}, 8, "\r\n"), "a\r\n        \r\n        b\r\n");

    // Inner empty lines stay; lines before the first template belong to none;
    // "|DESCRIPTION" in any case; a "|" line ends a body and breaks the column.
    const QStringList other = {"junk", "|DESCRIPTIONa b", "x", "", "y", "", "|", "|descriptionZ", "z"};
    const QList<TemplateEntry> e2 = parseTemplateEntries(other);
    EXPECT_EQ(types(e2), std::vector<TemplateEntry::Type>({TemplateEntry::Template, TemplateEntry::ColumnBreak,
                                                            TemplateEntry::Template}));
    EXPECT_EQ(e2[0].caption, "a b");
    EXPECT_EQ(templateBody(other, 1), QStringList({"x", "", "y"}));
    EXPECT_TRUE(templateBody(other, 0).isEmpty());
    EXPECT_TRUE(templateBody(other, 99).isEmpty());
}

TEST(TemplateList, LayoutNumbers)
{
    // Loop 24 + 4, If 16, "-" 10: one column of 28 over three rows.
    TemplatePageLayout l = layoutTemplatePage(parseTemplateEntries(EightLines), sixPixels, 0, 0);
    EXPECT_EQ(l.columnWidths, QList<int>({28}));
    EXPECT_EQ(l.contentHeight, 4 + 3 * 16);
    EXPECT_EQ(l.clientWidth, 100);       // 28 + 4 + 10 is below 50
    EXPECT_EQ(l.clientHeight, 52 + 30);
    l = layoutTemplatePage(parseTemplateEntries(EightLines), sixPixels, 200, 120);
    EXPECT_EQ(l.clientWidth, 200);
    EXPECT_EQ(l.clientHeight, 120);

    // The break goes in before the If header, so the first column keeps Loop and "-" at 28, while
    // the second holds a caption of 40 * 6 + 4 = 244, cut to 120.
    QStringList twoColumns = EightLines;
    twoColumns.insert(5, "|");
    twoColumns << "|description" + QString(40, 'w');
    l = layoutTemplatePage(parseTemplateEntries(twoColumns), sixPixels, 0, 0);
    EXPECT_EQ(l.columnWidths, QList<int>({28, 120}));  // the wide caption is capped
    EXPECT_EQ(l.clientWidth, 28 + 4 + 120 + 4 + 10);

    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << "|descriptionT" + QString::number(i) << "body" << "|";
    l = layoutTemplatePage(parseTemplateEntries(many), sixPixels, 0, 0);
    // A break after the last template still opens a column, so 150 breaks make 151.
    EXPECT_EQ(l.columnWidths.size(), 151);

    // The leading break leaves an empty first column. With no template on the page the height is
    // 300, not the 50 that one row would give by the sum above (4 + 16 + 30).
    l = layoutTemplatePage(parseTemplateEntries({"|", "-", "|", "-"}), sixPixels, 0, 0);
    EXPECT_EQ(l.columnWidths.size(), 3);
    EXPECT_EQ(l.clientHeight, 300);

    // 120 pixels hold 20 characters of six: a short caption is padded with spaces to that width, a
    // long one is cut to it.
    EXPECT_EQ(fitTemplateCaption("ab", 120, sixPixels), "ab" + QString(18, ' '));
    EXPECT_EQ(fitTemplateCaption(QString(50, 'x'), 120, sixPixels), QString(20, 'x'));
    EXPECT_EQ(fitTemplateCaption("x", 0, sixPixels), "");
}

namespace {

struct Templates : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    QList<QPointer<CodeEditorWindow>> windows;
    HighlighterSettings *touched = nullptr;
    // The templates that the settings in touched had before jal() replaced them. The optional
    // keeps "none set" apart from an empty list, so tear-down restores exactly what was there.
    std::optional<QStringList> savedTemplates;
    QString savedIni;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        savedIni = settingsPath;
        settingsPath = dir.path() + "/t.ini";
        DocumentConverters::reset();
        LanguageServices::reset();
    }
    void TearDown() override
    {
        // Must run while settingsPath still names the temporary file, because destroying the
        // window stores its position. A test that deleted the window itself relies on
        // templatesWindow() being null by now, which delete accepts.
        delete templatesWindow();
        // The tests' lambda holds a raw editor pointer, which would dangle once the editors below
        // are deleted.
        TemplatesWindow::activeChild() = nullptr;
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        if (touched)
            touched->Templates = savedTemplates;
        settingsPath = savedIni;
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
    }
    // Opens t.jal and gives its highlighter the test templates. The kind is set before openFile,
    // and highlighterData is read only after it. The original templates are saved on the first
    // call alone; a later save would record the replaced list.
    CodeEditorWindow *jal(const QByteArray &text, const QStringList &templates)
    {
        writeAll(dir.path() + "/t.jal", text);
        auto *w = new CodeEditorWindow;
        windows << w;
        w->kind = ItemKind::JalSource;
        w->openFile(dir.path() + "/t.jal");
        EXPECT_TRUE(w->highlighterData);
        if (!touched) {
            touched = w->highlighterData;
            savedTemplates = touched->Templates;
        }
        w->highlighterData->Templates = templates;
        return w;
    }
};

} // namespace

TEST_F(Templates, InsertionIndentsAndUndoesInOneStep)
{
    CodeEditorWindow *w = jal("\n", EightLines);
    EXPECT_TRUE(insertTemplate(w, 0));
    EXPECT_EQ(w->textEdit->text(), "forever loop\nend loop\n\n");

    w->textEdit->setText("        x\n");
    w->textEdit->setCursorPosition(0, 8); // column 9
    EXPECT_TRUE(insertTemplate(w, 5));
    // The first line uses the eight spaces already there, the second repeats them, and the final
    // line break pushes x to the start of its own line.
    EXPECT_EQ(w->textEdit->text(), "        if x then\n        end if\nx\n");
    w->textEdit->undo();
    EXPECT_EQ(w->textEdit->text(), "        x\n");

    // A placeholder in the body is selected; a read-only editor takes nothing.
    w->highlighterData->Templates = QStringList{"|descriptionP", "if 'cond' then", "end if"};
    w->textEdit->setText("");
    insertTemplate(w, 0);
    EXPECT_EQ(w->textEdit->selectedText(), "'cond'");
    w->textEdit->setReadOnly(true);
    EXPECT_FALSE(insertTemplate(w, 0));
}

TEST_F(Templates, WindowPagesButtonsAndClick)
{
    CodeEditorWindow *w = jal("\n", EightLines);
    TemplatesWindow::activeChild() = [w] { return w; };
    showTemplates(w->highlighterData, true);
    TemplatesWindow *t = templatesWindow();
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->windowTitle(), "Templates");
    ASSERT_EQ(t->pages->count(), 1);
    const QList<QToolButton *> buttons = t->pages->widget(0)->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->text().startsWith("Loop"));

    buttons[0]->click();
    QApplication::processEvents(); // the command is posted
    EXPECT_EQ(w->textEdit->text(), "forever loop\nend loop\n\n");

    // A language without templates: the window is hidden.
    HighlighterSettings none;
    showTemplates(&none, true);
    EXPECT_FALSE(t->isVisible());

    // Edited templates rebuild the page.
    w->highlighterData->Templates = QStringList{"|descriptionOnly", "x"};
    showTemplates(w->highlighterData, true);
    refreshTemplatesPage(w->highlighterData);
    ASSERT_EQ(t->pages->count(), 1);
    // A count of one also proves that the two old buttons are gone, not merely joined by the new
    // one.
    EXPECT_EQ(t->pages->widget(0)->findChildren<QToolButton *>().size(), 1);
    EXPECT_TRUE(t->isVisible());

    // The position is kept in the settings file.
    t->move(150, 160);
    // Destruction writes the position, so the file is read only afterwards; the default of 0 would
    // expose a missing key.
    delete t;
    const IniFile ini(settingsPath);
    EXPECT_EQ(ini.readInteger("Templates form", "left", 0), 150);
    EXPECT_EQ(ini.readInteger("Templates form", "top", 0), 160);
}

TEST_F(Templates, AButtonLeavesTheKeyboardWithTheEditorAndTheCloseBoxUnticksTheMenuItem)
{
    MainWindow mainWindow(dir.path() + "/main.ini");
    CodeEditorWindow *w = jal("\n", EightLines);
    TemplatesWindow::activeChild() = [w] { return w; };
    w->show();
    QAction *item = mainWindow.menuItem(QLatin1String(MenuNames::showTemplatesAction));
    ASSERT_TRUE(item);
    item->setChecked(true);
    showTemplates(w->highlighterData, true);
    TemplatesWindow *t = templatesWindow();
    ASSERT_TRUE(t && t->isVisible());

    // A click on a button would have a window manager activate the
    // templates window; it takes no keyboard, and after the insertion the
    // typed keys reach the editor.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        GTEST_SKIP() << "the window cannot be activated here";
    t->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w);
    const QList<QToolButton *> buttons = t->pages->widget(0)->findChildren<QToolButton *>();
    for (QToolButton *b : buttons)
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    // Unlike click() in the test above, this sends a mouse press and release, so a button that
    // took the focus would fail the checks below.
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w);
    EXPECT_EQ(QApplication::focusWidget(), w->textEdit);
    ASSERT_TRUE(QGuiApplication::focusWindow());
    // The key goes to the focused window, not straight to the editor, so it lands where real
    // typing would. The caret stands after the inserted text, which puts z before the original
    // line break.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Z);
    EXPECT_EQ(w->textEdit->text(), "forever loop\nend loop\nz\n");

    // Hidden by the program, the item keeps its tick; the close box takes it away.
    setTemplatesVisible(false);
    EXPECT_TRUE(item->isChecked());
    setTemplatesVisible(true);
    // close() takes the same path as the close box. It may only hide the window, since t is still
    // queried below.
    t->close();
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(item->isChecked());
}
