/*
 * Shows the doc links of an owning editor as rows of a tool window and keeps three places in step:
 * the DocLinkList, the tree rows and the marks inside the open editors. Opening an owner reads its
 * links from [Special Marks] of its project file; another file of the project gets its marks
 * placed from the rows when it opens. Closing writes the lines the editors hold back to that
 * project file. The row text is data as well as display, since line and file are read back from
 * it. Clicks go out through the main window, and the shell reaches the windows through the relays
 * set at the end.
 */
#include "editor/marks/special_marks_window.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/keys/editor_menu.h"
#include "editor/marks/project_bookmarks.h"
#include "editor/window/text_marks.h"
#include "editor/window/code_editor_window.h"
#include "platform/ini_file.h"
#include "platform/ini_range.h"
#include "shell/data/shared_services.h"
#include "shell/main_window/main_window_dispatch.h"
#include "shell/data/item_kinds.h"

namespace zorvo {

namespace {

// The item data that holds a row's mark number (50 to 59), so a row is found by its mark whatever
// its position.
constexpr int MarkRole = Qt::UserRole + 1;

bool writesLinks(ItemKind kind)
{
    return projectLanguageOf(kind) != ProjectLanguage::None;
}

// The open main program of a source's language (kinds 4, 27, 52 and the
// main kinds themselves).
CodeEditorWindow *mainProgramOf(ItemKind kind)
{
    if (!writesLinks(kind))
        return nullptr;
    const ItemKind mainKind = mainKindOf(kind);
    for (CodeEditorWindow *e : CodeEditorWindow::openEditors())
        if (e->isMainFile && e->kind == mainKind)
            return e;
    return nullptr;
}

QRect specialMarksScreenOf(const QRect &frame)
{
    // There is no screen at the centre when the stored position lies outside all of them, as after
    // a monitor was unplugged. The primary screen stands in, and a fixed area if there is none
    // either.
    QScreen *s = QGuiApplication::screenAt(frame.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

bool ownsSpecialMarks(ItemKind kind)
{
    return isMainProgramKind(kind) || isTiCalculatorKind(kind) || isWindowsScriptKind(kind);
}

SpecialMarksWindow *specialMarksFor(CodeEditorWindow *editor)
{
    if (!editor)
        return nullptr;
    // An editor's own window comes first. Otherwise the open main program of its language is
    // asked, which may have no window either, so callers must expect nullptr.
    if (editor->specialMarksForm)
        return editor->specialMarksForm;
    CodeEditorWindow *main = mainProgramOf(editor->kind);
    return main ? main->specialMarksForm.data() : nullptr;
}

// The owner is also the Qt parent, so the window is destroyed with it at the latest. The Tool flag
// still makes it a window of its own instead of a child inside the editor.
SpecialMarksWindow::SpecialMarksWindow(CodeEditorWindow *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
    , specialMarksOwner(owner)
{
    setObjectName(QStringLiteral("specialMarksWindow"));
    setWindowTitle(QStringLiteral("Special Marks"));
    resize(260, 200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    markTree = new QTreeWidget(this);
    markTree->setObjectName(QStringLiteral("tree_bookmarks"));
    markTree->setHeaderHidden(true);
    markTree->setRootIsDecorated(false);
    // The root shows no arrow, so a double click that collapsed it would leave the user no arrow
    // to open it again.
    markTree->setExpandsOnDoubleClick(false);
    markTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette p = markTree->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 160));
    markTree->setPalette(p);
    layout->addWidget(markTree);

    m_root = new QTreeWidgetItem(markTree);
    m_root->setIcon(0, TextMarks::image(15));
    m_root->setText(0, owner ? storedFileBaseName(owner->fileName) : QString());
    m_root->setExpanded(true);
    // An item view gets its mouse events on its viewport; a filter on the tree itself would miss
    // the clicks.
    markTree->viewport()->installEventFilter(this);
}

QString SpecialMarksWindow::projectFile() const
{
    return specialMarksOwner ? projectFileOf(specialMarksOwner->fileName) : QString();
}

QTreeWidgetItem *SpecialMarksWindow::rowItem(int row) const
{
    // Rows count from 1, so the 0 that findMarkRow returns for "none" gives nullptr here and
    // rowItem(findMarkRow(mark)) needs only one check.
    return row >= 1 && row <= m_root->childCount() ? m_root->child(row - 1) : nullptr;
}

QTreeWidgetItem *SpecialMarksWindow::addRowItem(const DocLinkRow &row)
{
    auto *item = new QTreeWidgetItem(m_root);
    item->setText(0, row.text());
    item->setIcon(0, TextMarks::image(14));
    item->setData(0, MarkRole, row.mark);
    m_root->setExpanded(true);
    return item;
}

void SpecialMarksWindow::loadSpecialMarks()
{
    CodeEditorWindow *owner = specialMarksOwner;
    if (!owner)
        return;
    const IniFile ini(projectFile());
    const bool visible = ini.readBool(kSpecialMarksSection, QStringLiteral("formvis"), false);
    // The present position is the default, so a project file without these keys does not send the
    // window to a corner.
    const QPoint stored(ini.readInteger(kSpecialMarksSection, QStringLiteral("left"), x()),
                        ini.readInteger(kSpecialMarksSection, QStringLiteral("top"), y()));
    resize(readIntegerInRange(ini, kSpecialMarksSection, QStringLiteral("width"), width(), 80), height());

    for (int mark = DocLinkList::First; mark <= DocLinkList::Last; ++mark) {
        int line = 0;
        QString file;
        if (!DocLinkList::parseValue(ini.readString(kSpecialMarksSection, DocLinkList::key(mark), QString()), line,
                                     file))
            continue;
        // The stored number is the diagram's link number: it is kept.
        if (!links.take(mark))
            continue;
        // A link into the owner's own file can be placed in its text at once, and its row takes
        // the owner's present file name instead of the stored spelling. A link into another file
        // gets just a row here; restoreFileSpecialMarks places it when that file opens.
        if (sameDocumentPath(file, owner->fileName)) {
            owner->docLinkLine = line;
            links.addRow(mark, line, owner->fileName);
            markTree->setCurrentItem(addRowItem(links.rows().back()));
            // Link numbers run from 1 to 10: mark 50 is link 1 and mark 59 is link 10.
            lastSpecialMarkNumber = mark - 49;
            owner->marks().placeDocLink(mark, line);
        } else {
            links.addRow(mark, line, file);
            addRowItem(links.rows().back());
        }
    }
    setVisible(visible);
    // The stored corner is joined with the present frame size to pick the screen, so a position
    // saved on a screen that is gone is pulled back to where part of the window shows.
    const QRect frame(stored, frameGeometry().size());
    move(keepOnScreen(frame, specialMarksScreenOf(frame)));
}

// Stores the links of one editor only, in the owner's project file and not in the editor's own. A
// null editor, a missing owner or a kind without a project language is nothing to do and counts as
// success; false comes only from a failed update of the file.
bool SpecialMarksWindow::saveSpecialMarks(CodeEditorWindow *editor, QString *error)
{
    if (!editor || !specialMarksOwner || !writesLinks(editor->kind))
        return true;
    const QString file = projectFile();
    IniFile ini(file);
    bool changed = false;
    // Visibility, position and width belong to the main program: saving another file of the
    // project leaves these keys as they are.
    if (editor == specialMarksOwner && editor->isMainFile) {
        ini.writeBool(kSpecialMarksSection, QStringLiteral("formvis"), isVisible());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("left"), pos().x());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("top"), pos().y());
        ini.writeInteger(kSpecialMarksSection, QStringLiteral("width"), width());
        changed = true;
    }
    for (int mark : editor->marks().docLinks()) {
        // A mark in the text is stored only if the list records this very file for it, so the key
        // of a link into another file is not overwritten.
        if (!sameDocumentPath(links.fileOf(mark), editor->fileName))
            continue;
        // The line is asked of the editor, because the row still shows the one it was last given.
        const int line = editor->marks().docLinkLine(mark);
        ini.writeString(kSpecialMarksSection, DocLinkList::key(mark),
                        QString::number(line) + QLatin1Char(',') + editor->fileName);
        changed = true;
        // The row follows, so that opening the file again finds the line.
        if (QTreeWidgetItem *item = rowItem(findMarkRow(mark)))
            item->setText(0, DocLinkRow{mark, line, links.fileOf(mark)}.text());
    }
    if (!changed)
        return true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!ini.updateFile()) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

void SpecialMarksWindow::restoreFileSpecialMarks(CodeEditorWindow *editor)
{
    if (!editor)
        return;
    for (int mark = DocLinkList::First; mark <= DocLinkList::Last; ++mark) {
        if (!sameDocumentPath(links.fileOf(mark), editor->fileName))
            continue;
        // The line comes from the row text, which saveSpecialMarks brings up to date, so a file
        // closed and opened again under the same main program gets its links at the lines last
        // saved. With several links in one file, docLinkLine ends as the line of the highest
        // number.
        if (QTreeWidgetItem *item = rowItem(findMarkRow(mark))) {
            editor->docLinkLine = DocLinkList::lineOfRowText(item->text(0));
            editor->marks().placeDocLink(mark, editor->docLinkLine);
        }
    }
}

int SpecialMarksWindow::allocSpecialMark()
{
    return links.allocate();
}

int SpecialMarksWindow::addSpecialMark(int line, CodeEditorWindow *editor)
{
    if (!editor)
        return 0;
    const int mark = allocSpecialMark();
    if (mark == 0)
        return 0; // all ten are taken: no eleventh link
    lastSpecialMarkNumber = mark - 49;
    links.addRow(mark, line, editor->fileName);
    markTree->setCurrentItem(addRowItem(links.rows().back()));
    // Sent last, so that a lookup of the mark during the command already finds its number, file
    // and row. The project file is not written here; the link reaches it through saveSpecialMarks.
    sendChildCommand(editor, ccSetSpecialMark, mark, this);
    return mark;
}

int SpecialMarksWindow::findMarkRow(int mark) const
{
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->data(0, MarkRole).toInt() == mark)
            return i + 1;
    return 0;
}

// Only highlights the row and notes its link number; activateMark also goes to the link, as a
// click would.
void SpecialMarksWindow::selectMark(int mark)
{
    QTreeWidgetItem *item = rowItem(findMarkRow(mark));
    if (!item)
        return;
    markTree->setCurrentItem(item);
    lastSpecialMarkNumber = mark - 49;
}

void SpecialMarksWindow::activateMark(int mark)
{
    QTreeWidgetItem *item = rowItem(findMarkRow(mark));
    if (!item)
        return;
    markTree->setCurrentItem(item);
    clickRow(item);
}

void SpecialMarksWindow::removeMark(int mark)
{
    const int row = findMarkRow(mark);
    if (row == 0)
        return;
    // Deleting the item takes it out of the tree, and the rows below move up by one. The list then
    // drops its row and frees the number, which the next addSpecialMark may hand out again.
    delete rowItem(row);
    links.remove(mark);
    // The key goes at once, before any document is saved.
    const QString file = projectFile();
    // Without a project file there is no key to drop, and none is created for it. The name is
    // empty once the owner is gone.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    IniFile ini(file);
    // A link added since the last save has no key yet, and the file is then left untouched.
    if (!ini.valueExists(kSpecialMarksSection, DocLinkList::key(mark)))
        return;
    ini.deleteKey(kSpecialMarksSection, DocLinkList::key(mark));
    ini.updateFile();
}

void SpecialMarksWindow::clickRow(QTreeWidgetItem *item)
{
    // The root has no parent item, so a click on it ends here as well.
    if (!item || item->parent() != m_root || !specialMarksOwner)
        return;
    const int mark = item->data(0, MarkRole).toInt();
    if (mark <= 0)
        return;
    const QString file = DocLinkList::fileOfRowText(item->text(0));
    // A link whose file is gone keeps its row and opens nothing.
    if (!QFileInfo::exists(file) && !CodeEditorWindow::editorShowing(file))
        return;
    // The command carries only the mark number; the file travels in the owner's requestFile, which
    // must therefore be set before the command is sent.
    specialMarksOwner->requestFile = file;
    sendChildCommand(ChildWindow::mainForm(), ccGotoSpecialMark, mark, specialMarksOwner.data());
}

bool SpecialMarksWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == markTree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *m = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *item = markTree->itemAt(m->position().toPoint());
        // A release on the empty area below the rows counts as a click on the current row.
        if (!item)
            item = markTree->currentItem();
        clickRow(item);
    }
    // The event is passed on, so the tree still does its own handling of the release.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void openEditorSpecialMarks(CodeEditorWindow *editor)
{
    if (ownsSpecialMarks(editor->kind)) {
        if (!editor->specialMarksForm)
            editor->specialMarksForm = new SpecialMarksWindow(editor);
        editor->specialMarksForm->loadSpecialMarks();
    } else if (SpecialMarksWindow *w = specialMarksFor(editor)) {
        w->restoreFileSpecialMarks(editor);
    }
}

// Must run while the editor still holds its marks, as the lines to store are read from them.
void closeEditorSpecialMarks(CodeEditorWindow *editor)
{
    if (!writesLinks(editor->kind))
        return;
    SpecialMarksWindow *w = specialMarksFor(editor);
    if (!w)
        return;
    w->saveSpecialMarks(editor);
    // A main program that closes before the other files of its project
    // stores their links too: afterwards there is no window to take them.
    if (editor->isMainFile && w->specialMarksOwner == editor)
        for (CodeEditorWindow *other : CodeEditorWindow::openEditors())
            if (other != editor && other->kind != editor->kind && mainProgramOf(other->kind) == editor)
                w->saveSpecialMarks(other);
}

void gotoMarkLine(CodeEditorWindow *editor, int mark)
{
    const int line = editor ? editor->marks().docLinkLine(mark) : 0;
    if (line <= 0)
        return;
    editor->lastCaretLine = 0;
    editor->gotoLineNr(line);
}

void toggleSpecialMarksWindow(CodeEditorWindow *editor)
{
    // Only the editor's own window is toggled: a file that shares the window of its main program
    // changes nothing here.
    SpecialMarksWindow *w = editor->specialMarksForm;
    if (!w)
        return;
    if (w->isVisible()) {
        w->hide();
    } else {
        w->show();
        w->raise();
    }
}

// Call this before the shell uses the relays. They know editors only as ChildWindow, so each one
// casts first; a window of another type gives a null pointer and the relay does nothing, or
// answers false for hasMarkList.
void installSpecialMarks()
{
    editorMenuHooks().testLinkerMarks = toggleSpecialMarksWindow;
    ShellRelays::hasMarkList = [](ChildWindow *mainEditor) {
        auto *e = qobject_cast<CodeEditorWindow *>(mainEditor);
        return e && e->specialMarksForm;
    };
    ShellRelays::addMark = [](ChildWindow *mainEditor, ChildWindow *sender, int line) {
        auto *e = qobject_cast<CodeEditorWindow *>(mainEditor);
        auto *s = qobject_cast<CodeEditorWindow *>(sender);
        if (e && s && e->specialMarksForm)
            e->specialMarksForm->addSpecialMark(line, s);
    };
    ShellRelays::selectMark = [](ChildWindow *mainEditor, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(mainEditor); e && e->specialMarksForm)
            e->specialMarksForm->selectMark(mark);
    };
    // The sending window is not needed, since the mark number alone identifies the link within the
    // main program's window.
    ShellRelays::removeMark = [](ChildWindow *mainEditor, ChildWindow *, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(mainEditor); e && e->specialMarksForm)
            e->specialMarksForm->removeMark(mark);
    };
    ShellRelays::activateMark = [](ChildWindow *sourceEditor, int mark) {
        if (auto *e = qobject_cast<CodeEditorWindow *>(sourceEditor); e && e->specialMarksForm)
            e->specialMarksForm->activateMark(mark);
    };
    ShellRelays::gotoMark = [](ChildWindow *window, int mark) {
        gotoMarkLine(qobject_cast<CodeEditorWindow *>(window), mark);
    };
}

} // namespace zorvo
