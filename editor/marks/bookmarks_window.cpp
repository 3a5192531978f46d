#include "editor/marks/bookmarks_window.h"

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
#include "editor/window/text_marks.h"
#include "editor/marks/special_marks_window.h"
#include "editor/window/code_editor_tools.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window_dispatch.h"

namespace {

// One window per language (JAL, MatLab, Python).
std::array<QPointer<ProjectBookmarksWindow>, 4> &languageWindows()
{
    static std::array<QPointer<ProjectBookmarksWindow>, 4> windows;
    return windows;
}

bool isProjectKind(ItemKind kind)
{
    return BookmarkLanguageOf(kind) != 0;
}

QRect bookmarksScreenOf(const QRect &frame)
{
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

int BookmarkLanguageOf(ItemKind kind)
{
    return int(projectLanguageOf(kind));
}

ProjectBookmarksWindow *BookmarkWindowFor(ItemKind kind)
{
    const int language = BookmarkLanguageOf(kind);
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
    for (int n = 0; n < 10; ++n) {
        auto *item = new QTreeWidgetItem(m_root);
        item->setText(0, QStringLiteral("-"));
        item->setIcon(0, TextMarks::image(n));
    }
    m_root->setExpanded(true);

    bookmarkTree->viewport()->installEventFilter(this);
    connect(bookmarkTree, &QTreeWidget::itemDoubleClicked, this, [this] { m_root->setExpanded(true); });
}

QTreeWidgetItem *ProjectBookmarksWindow::row(int n) const
{
    return n >= 0 && n < m_root->childCount() ? m_root->child(n) : nullptr;
}

void ProjectBookmarksWindow::refreshRow(int n)
{
    if (QTreeWidgetItem *r = row(n))
        r->setText(0, Entries.rowText(n));
}

void ProjectBookmarksWindow::InitBookmarkWindow(CodeEditorWindow *owner)
{
    BookmarksOwner = owner;
    const ItemKind kind = owner->Kind;
    int rootImage = 13;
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
    m_root->setText(0, StoredFileBaseName(owner->FileName));
    m_root->setIcon(0, TextMarks::image(rootImage));

    const IniFile ini(ProjectFileName(owner->FileName));
    const bool visible = ini.readBool(kBookmarksSection, QStringLiteral("formvis"), false);
    const QPoint stored(ini.readInteger(kBookmarksSection, QStringLiteral("left"), x()),
                        ini.readInteger(kBookmarksSection, QStringLiteral("top"), y()));

    Entries.read(ini);
    for (int n = 0; n < 10; ++n) {
        refreshRow(n);
        const BookmarkEntry &e = Entries.entries[size_t(n)];
        if (!e.isSet())
            continue;
        if (CodeEditorWindow *editor = CodeEditorWindow::EditorShowing(e.file))
            editor->Marks().setBookmark(n, e.line, e.column);
    }
    m_root->setExpanded(true);
    // Placed once shown, when the frame has its final size.
    setVisible(visible);
    const QRect frame(stored, frameGeometry().size());
    move(KeepOnScreen(frame, bookmarksScreenOf(frame)));
    if (visible)
        raise();
}

bool ProjectBookmarksWindow::SaveBookmarkWindow(QString *error)
{
    if (!BookmarksOwner)
        return false;
    for (int n = 0; n < 10; ++n) {
        BookmarkEntry &e = Entries.entries[size_t(n)];
        if (e.file.isEmpty())
            continue;
        if (CodeEditorWindow *editor = CodeEditorWindow::EditorShowing(e.file)) {
            int line = 0, column = 0;
            if (editor->Marks().bookmark(n, &line, &column))
                e = BookmarkEntry{column, line, e.file};
            else
                e = BookmarkEntry{};
        }
    }
    const QString file = ProjectFileName(BookmarksOwner->FileName);
    QDir().mkpath(QFileInfo(file).absolutePath());
    IniFile ini(file);
    Entries.write(ini, isVisible(), pos());
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void ProjectBookmarksWindow::UpdateBookmark(int n, int line, CodeEditorWindow *editor)
{
    if (!editor)
        return;
    Entries.update(n, line, editor->FileName);
    refreshRow(n);
}

void ProjectBookmarksWindow::RestoreBookmarks(CodeEditorWindow *editor)
{
    for (int n = 0; n < 10; ++n) {
        const BookmarkEntry &e = Entries.entries[size_t(n)];
        if (e.isSet() && SameDocumentPath(e.file, editor->FileName))
            editor->Marks().setBookmark(n, e.line, e.column);
    }
}

void ProjectBookmarksWindow::CollectBookmarks(CodeEditorWindow *editor)
{
    for (int n = 0; n < 10; ++n) {
        int line = 0, column = 0;
        if (editor->Marks().bookmark(n, &line, &column)) {
            Entries.entries[size_t(n)] = BookmarkEntry{column, line, editor->FileName};
            refreshRow(n);
        }
    }
}

void ProjectBookmarksWindow::GotoRow(QTreeWidgetItem *item)
{
    if (!item || item->parent() != m_root || !BookmarksOwner)
        return;
    const int n = m_root->indexOfChild(item);
    if (n < 0 || !Entries.entries[size_t(n)].isSet())
        return;
    sendChildCommand(ChildWindow::mainForm(), ccGotoBookmark0 + n, 0, BookmarksOwner.data());
}

bool ProjectBookmarksWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bookmarkTree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = bookmarkTree->itemAt(m->position().toPoint());
        if (!item)
            item = bookmarkTree->currentItem();
        GotoRow(item);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

ProjectBookmarksWindow *OpenBookmarkWindow(CodeEditorWindow *mainEditor)
{
    const int language = BookmarkLanguageOf(mainEditor->Kind);
    if (!language)
        return nullptr;
    QPointer<ProjectBookmarksWindow> &w = languageWindows()[size_t(language)];
    if (!w)
        w = new ProjectBookmarksWindow(mainEditor);
    w->InitBookmarkWindow(mainEditor);
    return w;
}

void CloseBookmarkWindow(CodeEditorWindow *mainEditor)
{
    ProjectBookmarksWindow *w = BookmarkWindowFor(mainEditor->Kind);
    if (!w || w->BookmarksOwner != mainEditor)
        return;
    w->SaveBookmarkWindow();
    languageWindows()[size_t(BookmarkLanguageOf(mainEditor->Kind))] = nullptr;
    delete w;
}

void LoadEditorBookmarks(CodeEditorWindow *editor)
{
    const IniFile ini(ProjectFileName(editor->FileName));
    for (const DocumentBookmark &b : ReadDocumentBookmarks(ini))
        editor->Marks().setBookmark(b.number, b.line, b.column);
}

void SaveEditorBookmarks(CodeEditorWindow *editor)
{
    QList<DocumentBookmark> set;
    for (int n = 0; n < 10; ++n) {
        DocumentBookmark b;
        b.number = n;
        if (editor->Marks().bookmark(n, &b.line, &b.column))
            set << b;
    }
    // No empty project files beside documents that never had a bookmark,
    // and no folder made again that has gone away meanwhile.
    const QFileInfo file(ProjectFileName(editor->FileName));
    if (!file.absoluteDir().exists())
        return;
    IniFile ini(file.filePath());
    if (set.isEmpty() && !ini.sectionExists(kBookmarksSection))
        return;
    WriteDocumentBookmarks(ini, set);
    ini.updateFile();
}

void OpenEditorBookmarks(CodeEditorWindow *editor)
{
    if (!isProjectKind(editor->Kind)) {
        LoadEditorBookmarks(editor);
    } else if (editor->IsMainFile) {
        OpenBookmarkWindow(editor);
    } else if (ProjectBookmarksWindow *w = BookmarkWindowFor(editor->Kind)) {
        w->RestoreBookmarks(editor);
    }
}

void CloseEditorBookmarks(CodeEditorWindow *editor)
{
    if (!isProjectKind(editor->Kind)) {
        SaveEditorBookmarks(editor);
    } else if (editor->IsMainFile) {
        CloseBookmarkWindow(editor);
    } else if (ProjectBookmarksWindow *w = BookmarkWindowFor(editor->Kind)) {
        w->CollectBookmarks(editor);
    }
}

void ShowBookmarksFor(CodeEditorWindow *editor)
{
    if (ProjectBookmarksWindow *w = BookmarkWindowFor(editor->Kind)) {
        w->show();
        w->raise();
    }
}

void InstallProjectBookmarks()
{
    editorMenuHooks().showBookmarks = ShowBookmarksFor;
    ShellRelays::bookmarkFile = [](ItemKind kind, int n) -> QString {
        ProjectBookmarksWindow *w = BookmarkWindowFor(kind);
        if (!w || n < 0 || n > 9)
            return {};
        const QString file = w->Entries.entries[size_t(n)].file;
        // A file that is gone (and not open unsaved) opens nothing.
        if (file.isEmpty() || (!QFileInfo::exists(file) && !CodeEditorWindow::EditorShowing(file)))
            return {};
        return file;
    };
    ShellRelays::clearBookmark = [](ChildWindow *window, int n) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(window))
            e->Marks().clearBookmark(n);
    };
    ShellRelays::recordBookmark = [](ChildWindow *sender, int n, int line) {
        auto *e = qobject_cast<CodeEditorWindow *>(sender);
        if (!e)
            return;
        if (ProjectBookmarksWindow *w = BookmarkWindowFor(e->Kind))
            w->UpdateBookmark(n, line, e);
    };
    ShellRelays::gotoBookmark = [](ChildWindow *window, int n) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(window))
            e->GotoBookmark(n);
    };
}

void InstallCodeEditorMarks()
{
    CodeEditorTools &tools = codeEditorTools();
    tools.openBookmarks = OpenEditorBookmarks;
    tools.closeBookmarks = CloseEditorBookmarks;
    tools.openDocLinks = OpenEditorSpecialMarks;
    tools.closeDocLinks = CloseEditorSpecialMarks;
    tools.keepsProjectBookmarks = [](int kind) { return BookmarkLanguageOf(kind) != 0; };
    tools.projectBookmarksOpen = [](int kind) { return BookmarkWindowFor(kind) != nullptr; };
}
