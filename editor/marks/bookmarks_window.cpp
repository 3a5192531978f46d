/*
 * Keeps a list of ten numbered bookmarks for a project, shows it in a small tool window and
 * matches it with the marks in the open editors. The list in entries is read from the project file
 * when the main file opens and written back when it closes. In between, other editors of the same
 * language take their marks from it on opening, report line changes to it and hand their marks
 * back on closing. Kinds without a project language keep their bookmarks per document instead. The
 * two install functions at the end connect all this to the menu, the main window and the editor
 * tools.
 */
#include "editor/marks/bookmarks_window.h"

#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "editor/keys/editor_menu.h"
#include "editor/marks/document_bookmark_keeper.h"
#include "editor/window/text_marks.h"
#include "editor/marks/special_marks_window.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window_dispatch.h"

namespace zorvo {

namespace {

// One window per language (JAL, MatLab, Python).
std::array<QPointer<ProjectBookmarksWindow>, 4> &languageWindows()
{
    // Indexed by bookmarkLanguageOf, so a language number must stay below 4; slot 0 means no
    // language and stays empty. A QPointer turns null by itself when its window is deleted along
    // with its parent.
    static std::array<QPointer<ProjectBookmarksWindow>, 4> windows;
    return windows;
}

bool isProjectKind(ItemKind kind)
{
    return bookmarkLanguageOf(kind) != 0;
}

QRect bookmarksScreenOf(const QRect &frame)
{
    // A stored position may lie on a screen that is no longer connected; the primary screen then
    // takes over, and a fixed size if there is none.
    QScreen *s = QGuiApplication::screenAt(frame.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void caretOf(const CodeEditorWindow *editor, int &line, int &column)
{
    int l = 0, c = 0;
    editor->textEdit->getCursorPosition(&l, &c);
    line = l + 1;
    column = c + 1;
}

} // namespace

int bookmarkLanguageOf(ItemKind kind)
{
    return int(projectLanguageOf(kind));
}

ProjectBookmarksWindow *bookmarkWindowFor(ItemKind kind)
{
    const int language = bookmarkLanguageOf(kind);
    // Null means either a kind without a project language or a language whose window is not open,
    // so callers test the result.
    return language ? languageWindows()[size_t(language)].data() : nullptr;
}

ProjectBookmarksWindow::ProjectBookmarksWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_bookmarks"));
    setWindowTitle(QStringLiteral("BookMarks"));
    resize(220, 240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bookmarkTree = new QTreeWidget(this);
    bookmarkTree->setObjectName(QStringLiteral("tree_bookmarks"));
    bookmarkTree->setHeaderHidden(true);
    bookmarkTree->setRootIsDecorated(false);
    bookmarkTree->setItemsExpandable(true);
    bookmarkTree->setExpandsOnDoubleClick(false);
    bookmarkTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(bookmarkTree);

    m_root = new QTreeWidgetItem(bookmarkTree);
    // A row's place under the root is its bookmark number. row() and gotoRow() rely on this, so
    // the ten rows must keep their order and the root must get no other children.
    for (int n = 0; n < 10; ++n) {
        auto *item = new QTreeWidgetItem(m_root);
        item->setText(0, QStringLiteral("-"));
        item->setIcon(0, TextMarks::image(n));
    }
    m_root->setExpanded(true);

    // The tree's mouse events arrive at its viewport, so the filter has to sit there.
    bookmarkTree->viewport()->installEventFilter(this);
    // Opens the list again if the root has been collapsed.
    connect(bookmarkTree, &QTreeWidget::itemDoubleClicked, this, [this] { m_root->setExpanded(true); });
}

QTreeWidgetItem *ProjectBookmarksWindow::row(int n) const
{
    // Null for a number outside the rows, which refreshRow then ignores.
    return n >= 0 && n < m_root->childCount() ? m_root->child(n) : nullptr;
}

void ProjectBookmarksWindow::refreshRow(int n)
{
    if (QTreeWidgetItem *r = row(n))
        r->setText(0, entries.rowText(n));
}

void ProjectBookmarksWindow::initBookmarkWindow(CodeEditorWindow *owner)
{
    bookmarksOwner = owner;
    const ItemKind kind = owner->kind;
    int rootImage = 13;
    // Names just the kinds of main files, since openEditorBookmarks opens this window for a main
    // file.
    switch (kind) {
    case ItemKind::JalMain:
        setWindowTitle(QStringLiteral("JAL Bookmarks"));
        rootImage = 15;
        break;
    case ItemKind::MatLabMain:
        setWindowTitle(QStringLiteral("MatLab Bookmarks"));
        rootImage = 19;
        break;
    case ItemKind::PythonMain:
        setWindowTitle(QStringLiteral("Python Bookmarks"));
        rootImage = 18;
        break;
    default:
        setWindowTitle(QStringLiteral("unknown Bookmarks"));
        break;
    }
    m_root->setText(0, storedFileBaseName(owner->fileName));
    m_root->setIcon(0, TextMarks::image(rootImage));

    const IniFile ini(projectFileOf(owner->fileName));
    // A project without stored values starts with the window hidden and at its present position.
    const bool visible = ini.readBool(kBookmarksSection, QStringLiteral("formvis"), false);
    const QPoint stored(ini.readInteger(kBookmarksSection, QStringLiteral("left"), x()),
                        ini.readInteger(kBookmarksSection, QStringLiteral("top"), y()));

    entries.read(ini);
    for (int n = 0; n < 10; ++n) {
        refreshRow(n);
        const BookmarkEntry &e = entries.entries[size_t(n)];
        if (!e.isSet())
            continue;
        // Sets the marks in files that were open before the project's main file. Files opened
        // later get theirs from restoreBookmarks.
        if (CodeEditorWindow *editor = CodeEditorWindow::editorShowing(e.file))
            editor->marks().setBookmark(n, e.line, e.column);
    }
    m_root->setExpanded(true);
    // Placed once shown, when the frame has its final size.
    setVisible(visible);
    const QRect frame(stored, frameGeometry().size());
    move(keepOnScreen(frame, bookmarksScreenOf(frame)));
    if (visible)
        raise();
}

bool ProjectBookmarksWindow::saveBookmarkWindow(QString *error)
{
    // Without an owner there is no project file to write to; this returns false and leaves error
    // untouched.
    if (!bookmarksOwner)
        return false;
    for (int n = 0; n < 10; ++n) {
        BookmarkEntry &e = entries.entries[size_t(n)];
        if (e.file.isEmpty())
            continue;
        // For an open file the editor's marks count, not the list: the entry takes the present
        // line and column, or is emptied when the mark is gone. Entries of files that are not open
        // stay as they are.
        if (CodeEditorWindow *editor = CodeEditorWindow::editorShowing(e.file)) {
            int line = 0, column = 0;
            if (editor->marks().bookmark(n, &line, &column))
                e = BookmarkEntry{column, line, e.file};
            else
                e = BookmarkEntry{};
        }
    }
    const QString file = projectFileOf(bookmarksOwner->fileName);
    // The project file's folder may not exist yet, and the ini file could not be written without
    // it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    IniFile ini(file);
    entries.write(ini, isVisible(), pos());
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void ProjectBookmarksWindow::updateBookmark(int n, int line, CodeEditorWindow *editor)
{
    if (!editor)
        return;
    // No column is passed here; saveBookmarkWindow or collectBookmarks takes it from the editor
    // later.
    entries.update(n, line, editor->fileName);
    refreshRow(n);
}

void ProjectBookmarksWindow::restoreBookmarks(CodeEditorWindow *editor)
{
    for (int n = 0; n < 10; ++n) {
        const BookmarkEntry &e = entries.entries[size_t(n)];
        // The list covers the files of the whole project, so only the entries of this editor's
        // file are set.
        if (e.isSet() && sameDocumentPath(e.file, editor->fileName))
            editor->marks().setBookmark(n, e.line, e.column);
    }
}

void ProjectBookmarksWindow::collectBookmarks(CodeEditorWindow *editor)
{
    for (int n = 0; n < 10; ++n) {
        int line = 0, column = 0;
        // A number this editor does not hold is left alone, because its entry may belong to
        // another file.
        if (editor->marks().bookmark(n, &line, &column)) {
            entries.entries[size_t(n)] = BookmarkEntry{column, line, editor->fileName};
            refreshRow(n);
        }
    }
}

void ProjectBookmarksWindow::followEditor(CodeEditorWindow *editor, int linesAdded)
{
    if (!editor)
        return;
    // A bookmark still on its line, or moved by the lines added above it, is
    // found there; the others in one pass over the lines.
    const TextMarks &marks = editor->marks();
    // Bit n stands for bookmark n, so one call of bookmarkLines can look for all that are still
    // missing.
    unsigned sought = 0;
    for (int n = 0; n < 10; ++n) {
        BookmarkEntry &e = entries.entries[size_t(n)];
        if (!e.isSet() || !sameDocumentPath(e.file, editor->fileName) || marks.bookmarkOnLine(n, e.line))
            continue;
        if (linesAdded != 0 && marks.bookmarkOnLine(n, e.line + linesAdded)) {
            // The column stays as the list has it until the main program closes.
            e.line += linesAdded;
            refreshRow(n);
        } else {
            sought |= 1u << n;
        }
    }
    if (!sought)
        return;
    const auto lines = marks.bookmarkLines(sought);
    for (int n = 0; n < 10; ++n) {
        BookmarkEntry &e = entries.entries[size_t(n)];
        const int line = lines[size_t(n)];
        if (!(sought & (1u << n)) || line == 0 || line == e.line)
            continue;
        e.line = line;
        refreshRow(n);
    }
}

void ProjectBookmarksWindow::gotoRow(QTreeWidgetItem *item)
{
    // The root has no parent item, so a click on it ends here.
    if (!item || item->parent() != m_root || !bookmarksOwner)
        return;
    const int n = m_root->indexOfChild(item);
    if (n < 0 || !entries.entries[size_t(n)].isSet())
        return;
    // The jump goes through the main window because the bookmark's file need not be the owner's.
    // The command numbers must follow one another: row 3 sends ccGotoBookmark0 + 3.
    sendChildCommand(ChildWindow::mainForm(), ccGotoBookmark0 + n, 0, bookmarksOwner.data());
}

bool ProjectBookmarksWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bookmarkTree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = bookmarkTree->itemAt(m->position().toPoint());
        // A click below the rows counts for the current row. The event still goes on to the tree,
        // which needs it for its own handling.
        if (!item)
            item = bookmarkTree->currentItem();
        gotoRow(item);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

ProjectBookmarksWindow *openBookmarkWindow(CodeEditorWindow *mainEditor)
{
    const int language = bookmarkLanguageOf(mainEditor->kind);
    if (!language)
        return nullptr;
    // A reference into the array, so the new window is stored in its slot at once. A window
    // already open for the language is used again and loaded with this editor's project.
    QPointer<ProjectBookmarksWindow> &w = languageWindows()[size_t(language)];
    if (!w)
        w = new ProjectBookmarksWindow(mainEditor);
    w->initBookmarkWindow(mainEditor);
    return w;
}

void closeBookmarkWindow(CodeEditorWindow *mainEditor)
{
    ProjectBookmarksWindow *w = bookmarkWindowFor(mainEditor->kind);
    // Another main file of the same language may own the window now; closing this one must then
    // leave it open.
    if (!w || w->bookmarksOwner != mainEditor)
        return;
    // Saved before the deletion, because the window's position and visibility are written too.
    w->saveBookmarkWindow();
    languageWindows()[size_t(bookmarkLanguageOf(mainEditor->kind))] = nullptr;
    delete w;
}

void loadEditorBookmarks(CodeEditorWindow *editor)
{
    // Reads the project file that belongs to this document itself, not the list of a project
    // window.
    const IniFile ini(projectFileOf(editor->fileName));
    for (const DocumentBookmark &b : readDocumentBookmarks(ini))
        editor->marks().setBookmark(b.number, b.line, b.column);
}

void saveEditorBookmarks(CodeEditorWindow *editor)
{
    // The close writes them now: a write still waiting has nothing left to do.
    if (auto *keeper = editor->findChild<DocumentBookmarkKeeper *>())
        keeper->stop();
    writeEditorBookmarks(editor);
}

void openEditorBookmarks(CodeEditorWindow *editor)
{
    if (!isProjectKind(editor->kind)) {
        loadEditorBookmarks(editor);
        // From now on a change is written soon, not only at the close.
        DocumentBookmarkKeeper::of(editor);
        return;
    }
    // The project's list follows the bookmarks as lines come and go: a
    // bookmark moves only when lines are added or removed, so an edit within
    // a line costs the list nothing. The editor tells of a change just
    // before it is made; the list looks once the change is done (one look
    // for a burst of changes), when the number of lines changed or a
    // deletion took a line end away.
    struct Burst {
        // True from the first change of a burst until the queued look has run; linesBefore holds
        // the line count from the start of that time.
        bool pending = false;
        bool lineEndDeleted = false;
        int linesBefore = 0;
    };
    // The property keeps a second call for the same editor from connecting again, which would
    // handle a change twice.
    if (!editor->property("followsProjectBookmarks").toBool()) {
        editor->setProperty("followsProjectBookmarks", true);
        // Shared by the handler and the queued look, so it lasts as long as either of them needs
        // it.
        auto burst = std::make_shared<Burst>();
        QObject::connect(
            editor->textEdit, &QsciScintillaBase::SCN_MODIFIED, editor,
            [editor, burst](int position, int type, const char *, int length, int, int, int, int, int, int) {
                using B = QsciScintillaBase;
                const int change = B::SC_MOD_BEFOREINSERT | B::SC_MOD_BEFOREDELETE | B::SC_MOD_INSERTTEXT
                                   | B::SC_MOD_DELETETEXT;
                if (!(type & change))
                    return;
                QsciScintilla *text = editor->textEdit;
                // The first notification of a change comes before the text is altered, so lines()
                // still gives the old count. Later changes find pending set and do not queue
                // another look.
                if (!burst->pending) {
                    *burst = Burst{true, false, text->lines()};
                    // Queued, so it runs once control is back in the event loop. With the editor
                    // as context it is dropped if the editor is destroyed first.
                    QMetaObject::invokeMethod(
                        editor,
                        [editor, burst] {
                            // Cleared before the look, so a change made from here on starts a
                            // burst of its own.
                            burst->pending = false;
                            const int added = editor->textEdit->lines() - burst->linesBefore;
                            // Replacing one whole line by another gives added == 0, yet a bookmark
                            // may have moved; lineEndDeleted makes the list look in that case too.
                            if (!burst->lineEndDeleted && added == 0)
                                return;
                            if (ProjectBookmarksWindow *w = bookmarkWindowFor(editor->kind))
                                w->followEditor(editor, added);
                        },
                        Qt::QueuedConnection);
                }
                // Asked while the text is still there: start and end on different lines mean that
                // a line end goes. Once true, it stays true for the rest of the burst.
                if ((type & B::SC_MOD_BEFOREDELETE) && length > 0 && !burst->lineEndDeleted)
                    burst->lineEndDeleted = text->SendScintilla(B::SCI_LINEFROMPOSITION, position)
                                            != text->SendScintilla(B::SCI_LINEFROMPOSITION, position + length);
            });
    }
    // The order in which files open does not matter: a main file's window marks the editors
    // already open, and another file takes its marks from a window that exists.
    if (editor->isMainFile) {
        openBookmarkWindow(editor);
    } else if (ProjectBookmarksWindow *w = bookmarkWindowFor(editor->kind)) {
        w->restoreBookmarks(editor);
    }
}

void closeEditorBookmarks(CodeEditorWindow *editor)
{
    if (!isProjectKind(editor->kind)) {
        saveEditorBookmarks(editor);
    } else if (editor->isMainFile) {
        closeBookmarkWindow(editor);
    } else if (ProjectBookmarksWindow *w = bookmarkWindowFor(editor->kind)) {
        // Handed over while the editor still exists, since saveBookmarkWindow can ask open editors
        // only.
        w->collectBookmarks(editor);
    }
}

void showBookmarksFor(CodeEditorWindow *editor)
{
    // Does nothing when the project's window is not open.
    if (ProjectBookmarksWindow *w = bookmarkWindowFor(editor->kind)) {
        w->show();
        w->raise();
    }
}

void installProjectBookmarks()
{
    // Setting this hook is what lets createEditorMenu enable "Show Bookmarks".
    editorMenuHooks().showBookmarks = showBookmarksFor;
    ShellRelays::bookmarkFile = [](ItemKind kind, int n) -> QString {
        ProjectBookmarksWindow *w = bookmarkWindowFor(kind);
        if (!w || n < 0 || n > 9)
            return {};
        const QString file = w->entries.entries[size_t(n)].file;
        // A file that is gone (and not open unsaved) opens nothing.
        if (file.isEmpty() || (!QFileInfo::exists(file) && !CodeEditorWindow::editorShowing(file)))
            return {};
        return file;
    };
    ShellRelays::clearBookmark = [](ChildWindow *window, int n) {
        // The main window passes its child windows of whatever type; those that are not code
        // editors are ignored here and in the two relays below.
        if (auto *e = qobject_cast<CodeEditorWindow *>(window))
            e->marks().clearBookmark(n);
    };
    ShellRelays::recordBookmark = [](ChildWindow *sender, int n, int line) {
        auto *e = qobject_cast<CodeEditorWindow *>(sender);
        if (!e)
            return;
        if (ProjectBookmarksWindow *w = bookmarkWindowFor(e->kind))
            w->updateBookmark(n, line, e);
    };
    ShellRelays::gotoBookmark = [](ChildWindow *window, int n) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(window))
            e->gotoBookmark(n);
    };
}

void installCodeEditorMarks()
{
    // Fills the table through which the editor windows reach these functions. It must run before
    // an editor opens, or that editor's bookmarks are not loaded through it.
    CodeEditorTools &tools = codeEditorTools();
    tools.openBookmarks = openEditorBookmarks;
    tools.closeBookmarks = closeEditorBookmarks;
    tools.openDocLinks = openEditorSpecialMarks;
    tools.closeDocLinks = closeEditorSpecialMarks;
    tools.keepsProjectBookmarks = [](ItemKind kind) { return bookmarkLanguageOf(kind) != 0; };
    tools.projectBookmarksOpen = [](ItemKind kind) { return bookmarkWindowFor(kind) != nullptr; };
}

} // namespace zorvo
