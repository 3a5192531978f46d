// The code editor's pop-up menu (order, captions, enabling by kind and
// state) and the window's commands 37 (insert a file) and 46 (select the
// word at a column).
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include "editor/document_converters.h"
#include "editor/keys/editor_menu.h"
#include "editor/keys/keyboard_macros.h"
#include "editor/window/code_editor_window.h"
#include "platform/dialog_service.h"
#include "shell/data/shared_services.h"
#include "tests/common/test_support.h"
#include "tests/editor/fake_main_window.h"

using namespace zorvo;

using editortest::FakeMain;
using testsupport::writeAll;

namespace {

// Runs real editor windows on files written to a temporary directory and checks the pop-up menu
// and two window commands by their effect on the text, the selection and a fake main window. The
// fixture resets the state shared by the whole process before each test, since hooks, dialogs and
// the main window are reached through static functions. A test opens a document, sets the hooks
// and the editor's state, and only then builds the menu or sends the command. Hooks stand in for
// the outside tools and the file chooser.
struct EditorMenu : ::testing::Test
{
    QTemporaryDir dir;
    FakeMain main;
    // The enabling test deletes its windows itself. A QPointer turns null when that happens, so
    // TearDown does not delete a window twice.
    QList<QPointer<CodeEditorWindow>> windows;

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable directory.
        ASSERT_TRUE(dir.isValid());
        DialogService::resetTestHooks();
        DialogService::setTestMode(true);
        ChildWindow::setMainWindow(&main);
        settingsDir = dir.path() + "/";
        DocumentConverters::reset();
        LanguageServices::reset();
        editorMenuHooks() = EditorMenuHooks{};
    }
    void TearDown() override
    {
        // The windows go first, while the main window and the dialog test mode they were opened
        // with are still in place.
        for (const QPointer<CodeEditorWindow> &w : windows)
            if (w)
                delete w.data();
        // The hooks set by the insert test call path() on this fixture, so they must be dropped
        // before it is destroyed.
        editorMenuHooks() = EditorMenuHooks{};
        ChildWindow::setMainWindow(nullptr);
        DialogService::resetTestHooks();
    }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    CodeEditorWindow *open(const QString &name, const QByteArray &bytes, ItemKind kind)
    {
        writeAll(path(name), bytes);
        auto *w = new CodeEditorWindow;
        windows << w;
        // The kind is set before the load, so that openFile already finds it.
        w->kind = kind;
        w->openFile(path(name));
        return w;
    }
};

bool in(ItemKind kind, std::initializer_list<ItemKind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

TEST_F(EditorMenu, ItemsOrderCaptionsAndEnabling)
{
    const auto noop = [](CodeEditorWindow *) {};
    EditorMenuHooks &h = editorMenuHooks();
    // With each tool hook filled, the kind alone decides about the tool items in the table below.
    // The empty hooks get their own check at the end.
    h.showBookmarks = h.testLinkerMarks = h.analyseStack = h.view2kBorders = h.uploadLibraryOverview = noop;
    // Text on the clipboard leaves read-only as the one reason for Paste to be off.
    QApplication::clipboard()->setText("clip");

    // One list serves every kind and state: items that do not apply are disabled, not left out. A
    // "-" stands for a separator.
    const QStringList captions = {"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "De&lete", "-",
                                  "Change into Comment", "Back into Code", "Execute Selected", "-",
                                  "Select &All", "Print &Selection", "-", "Show Bookmarks", "Test LINKER marks",
                                  "Analyse Stack", "View 2k Borders", "(Upload Libs2)", "-", "Editor Settings",
                                  "Pack all sources in zip-file"};
    using K = ItemKind;
    // The assembler file is in none of the kind lists below, so it checks the off side of each of
    // them.
    const struct { ItemKind kind; const char *name; } kinds[] = {
        {K::JalMain, "a.jal"},  {K::JalSource, "b.jal"}, {K::BatchFile, "c.bat"},  {K::PythonSource, "d.py"},
        {K::TiBasic, "e.txt"},  {K::PicAssembler, "f.asm"}, {K::MatLabMain, "g.m"}};
    // The read-only state with a selection separates Copy, which stays on, from Cut, Paste and
    // Delete, which go off.
    const struct { bool selection, readOnly, undo; } states[] = {
        {false, false, false}, {true, false, true}, {true, true, false}};

    for (const auto &k : kinds) {
        for (const auto &s : states) {
            SCOPED_TRACE(std::to_string(int(k.kind)) + " sel " + std::to_string(s.selection) + " ro "
                         + std::to_string(s.readOnly) + " undo " + std::to_string(s.undo));
            CodeEditorWindow *w = open(k.name, "one two\nthree\n", k.kind);
            // The edit gives Undo a step to take back, and it must come before the editor turns
            // read-only. In the other states Undo has to be off, so loading a file must not count
            // as a step.
            if (s.undo)
                w->textEdit->insert("x");
            if (s.selection)
                w->textEdit->setSelection(0, 0, 0, 3);
            w->textEdit->setReadOnly(s.readOnly);
            std::unique_ptr<QMenu> menu(createEditorMenu(w));
            QStringList got;
            for (QAction *a : menu->actions())
                got << (a->isSeparator() ? "-" : a->text());
            ASSERT_EQ(got, captions);

            const bool sel = s.selection, wr = !s.readOnly;
            const std::map<QString, bool> expected = {
                {"undoAction", s.undo},
                {"redoAction", false},
                {"cutAction", sel && wr},
                {"copyAction", sel},
                {"pasteAction", wr},
                // Items that would do nothing without a selection (or
                // without a comment sign in the language) stay off.
                {"deleteAction", sel && wr},
                // The comment items are always on (the caret's line without a selection).
                {"changeIntoCommentAction", true},
                {"backIntoCodeAction", true},
                {"executeSelectedAction",
                 sel && in(k.kind, {K::BatchFile, K::TiBasic, K::TiBzc, K::VbScript, K::JScript, K::XteqTweaking})},
                {"selectAllAction", true},
                {"printSelectionAction", sel && k.kind != K::BatchFile},
                {"showBookmarksAction",
                 in(k.kind, {K::JalMain, K::JalSource, K::PythonSource, K::TiBasic, K::MatLabSource, K::TiBzc,
                             K::VbScript, K::JScript, K::XteqTweaking, K::MatLabMain, K::PythonMain})},
                {"testLinkerMarksAction", true},
                {"analyseStackAction", in(k.kind, {K::JalMain, K::JalSource})},
                {"view2kBordersAction", in(k.kind, {K::JalMain, K::JalSource})},
                {"uploadLibs2Action", k.kind == K::JalSource},
                {"editorSettingsAction", true},
                {"packAllSourcesAction", true},
            };
            for (QAction *a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                // Checked first because at() throws for an unknown name. An item that is absent
                // was already caught by the comparison of captions.
                ASSERT_TRUE(expected.count(a->objectName())) << a->objectName().toStdString();
                EXPECT_EQ(a->isEnabled(), expected.at(a->objectName())) << a->objectName().toStdString();
            }
            delete w;
        }
    }

    // Tools that are not there keep their items off; packing is the editor's own.
    editorMenuHooks() = EditorMenuHooks{};
    // JalSource is the one kind that has all five tool items on when the hooks are set, so here
    // only the empty hooks can turn them off.
    CodeEditorWindow *w = open("h.jal", "x\n", ItemKind::JalSource);
    std::unique_ptr<QMenu> menu(createEditorMenu(w));
    for (const char *name : {"showBookmarksAction", "testLinkerMarksAction", "analyseStackAction", "view2kBordersAction", "uploadLibs2Action"})
        EXPECT_FALSE(menu->findChild<QAction *>(name)->isEnabled()) << name;
    EXPECT_TRUE(menu->findChild<QAction *>("packAllSourcesAction")->isEnabled());
}

TEST_F(EditorMenu, MenuItemsAct)
{
    CodeEditorWindow *w = open("a.py", "a = 1\nb = 2\n", ItemKind::PythonSource);
    // The selection ends at column 0 of the second line and holds none of its characters, so only
    // the first line gets the comment sign.
    w->textEdit->setSelection(0, 0, 1, 0);
    std::unique_ptr<QMenu> menu(createEditorMenu(w));
    menu->findChild<QAction *>("changeIntoCommentAction")->trigger();
    EXPECT_EQ(w->textEdit->text(), "#a = 1\nb = 2\n");

    // Without a selection both work on the caret's line.
    w->textEdit->setCursorPosition(1, 2);
    std::unique_ptr<QMenu> again(createEditorMenu(w));
    again->findChild<QAction *>("changeIntoCommentAction")->trigger();
    EXPECT_EQ(w->textEdit->text(), "#a = 1\n#b = 2\n");
    w->textEdit->setCursorPosition(0, 3);
    std::unique_ptr<QMenu> back(createEditorMenu(w));
    back->findChild<QAction *>("backIntoCodeAction")->trigger();
    EXPECT_EQ(w->textEdit->text(), "a = 1\n#b = 2\n");

    CodeEditorWindow *j = open("s.jal", "x\n", ItemKind::JalSource);
    editorMenuHooks().analyseStack = [](CodeEditorWindow *f) { openWithExtension(f, ".stack"); };
    std::unique_ptr<QMenu> jm(createEditorMenu(j));
    // Opening the windows may have left entries in the record, and the count below must cover the
    // trigger alone.
    main.got.clear();
    main.requestFiles.clear();
    jm->findChild<QAction *>("analyseStackAction")->trigger();
    ASSERT_EQ(main.count(ccOpenByExtension), 1);
    EXPECT_EQ(main.requestFiles.last(), path("s.stack"));
}

TEST_F(EditorMenu, InsertAFile)
{
    CodeEditorWindow *w = open("doc.jal", "first\nlast\n", ItemKind::JalSource);
    // The byte E9 followed by a line end is not valid UTF-8, so the é expected below shows that
    // the file was read as Windows-1252.
    writeAll(path("ins.txt"), "caf\xe9\nline two\n"); // Windows-1252
    QString startFolder, shownFilter;
    editorMenuHooks().chooseInsertFile = [&](CodeEditorWindow *, const QString &folder, const QString &filter) {
        startFolder = folder;
        shownFilter = filter;
        return path("ins.txt");
    };
    w->textEdit->setSelection(0, 0, 0, 5); // "first" is replaced
    sendChildCommand(w, ccInsertFile, 0, &main);
    EXPECT_EQ(startFolder, dir.path());
    EXPECT_TRUE(shownFilter.startsWith("All Files (*)"));
    // The empty line is right: the inserted file ends with its own line end, and the one after
    // "first" was not part of the selection.
    EXPECT_EQ(w->textEdit->text(), QString::fromUtf8("caf\u00e9\nline two\n\nlast\n"));

    // Unreadable: a message, the text unchanged.
    const QString before = w->textEdit->text();
    editorMenuHooks().chooseInsertFile = [&](CodeEditorWindow *, const QString &, const QString &) {
        return path("missing.txt");
    };
    DialogService::clearMessages();
    sendChildCommand(w, ccInsertFile, 0, &main);
    EXPECT_EQ(w->textEdit->text(), before);
    ASSERT_EQ(DialogService::messages().size(), 1);
    EXPECT_TRUE(DialogService::messages().first().startsWith("Cannot read " + path("missing.txt")));

    // A read-only editor takes nothing.
    w->textEdit->setReadOnly(true);
    // The chooser names a readable file again, so only the read-only state can keep the text
    // unchanged.
    editorMenuHooks().chooseInsertFile = [&](CodeEditorWindow *, const QString &, const QString &) {
        return path("ins.txt");
    };
    sendChildCommand(w, ccInsertFile, 0, &main);
    EXPECT_EQ(w->textEdit->text(), before);
}

TEST_F(EditorMenu, SelectWordAtColumn)
{
    CodeEditorWindow *w = open("w.jal", "x\n  foo bar_baz qux\n", ItemKind::JalSource);
    w->textEdit->setCursorPosition(1, 0);
    // The number is a column in the caret's line, which is why the caret was put on the second
    // line. Column 7 lies within "bar_baz" whether counted from 0 or 1, and the underscore must
    // count as part of the word.
    sendChildCommand(w, ccSelectWordAtLine, 7, &main);
    EXPECT_EQ(w->textEdit->selectedText(), "bar_baz");
    // The line has 17 characters. A column past its end must not carry the selection over the line
    // end.
    sendChildCommand(w, ccSelectWordAtLine, 99, &main);
    EXPECT_FALSE(w->textEdit->selectedText().contains('\n'));
}

TEST_F(EditorMenu, RightClickOpensTheMenu)
{
    CodeEditorWindow *w = open("r.jal", "x\n", ItemKind::JalSource);
    // The signal stands in for a real right click. The handler has to return with the menu still
    // open, or the checks below would not be reached.
    emit w->textEdit->customContextMenuRequested(QPoint(5, 5));
    QMenu *menu = w->findChild<QMenu *>("Editor_menu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().first()->text(), "&Undo");
    menu->close();
}
